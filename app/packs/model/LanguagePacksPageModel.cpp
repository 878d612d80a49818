/*
 * Feeds the language-pack page: it joins the account store's catalogue and session with the
 * locally stored packs into cards. Nothing is cached; each call to cards() evaluates the current
 * state, and changed() tells the page when to call it again. Buying and downloading run in the
 * store, whose field changes come back through the connection made in the constructor.
 */
#include "LanguagePacksPageModel.h"

#include "app/packs/model/MacLanguagePackPreview.h"
#include "app/packs/model/LanguagePackTexts.h"

namespace quill {

LanguagePacksPageModel::LanguagePacksPageModel(QuillvaneAccountStore &store, LexiconPackStore packs, MacCopy copy,
                                               QObject *parent)
    : QObject(parent), m_store(store), m_packs(std::move(packs)), m_copy(std::move(copy))
{
    // These are the store fields that cards() and message() read. If a card comes to depend on
    // another field, add its case here, or the page will not refresh when it changes.
    connect(&m_store, &QuillvaneAccountStore::fieldAssigned, this, [this](QuillvaneAccountStore::Field field) {
        using Field = QuillvaneAccountStore::Field;
        switch (field) {
        case Field::languagePackCatalog:
        case Field::languagePackMessage:
        case Field::languagePackMessageIsError:
        case Field::languagePackBusyID:
        case Field::sessionEmail:
            emit changed();
            break;
        default:
            break;
        }
    });
}

QList<PackCard> LanguagePacksPageModel::cards() const
{
    QList<PackCard> cards;
    for (const LexiconCatalogItem &item : m_store.languagePackCatalog())
        cards.append(card(item));
    return cards;
}

PackCard LanguagePacksPageModel::card(const LexiconCatalogItem &item) const
{
    const bool signedIn = m_store.sessionEmail().has_value();
    const bool synced = m_packs.isPackSynced(item.packId);

    PackCard card;
    card.item = item;
    card.symbolName = packSymbolName(item);
    card.title = localizedPackText(item.title, m_copy);
    card.priceText = packPriceText(item, m_copy);
    // Without a description in the catalogue the optional stays unset, and the card hides that
    // line.
    if (item.description)
        card.description = localizedPackText(*item.description, m_copy);
    card.kindCaption = languagePackKindCaption(item, m_copy);
    // Rows are read for stored packs alone. Passing 0 for the others makes packCountText return
    // nothing, so their cards show no count.
    card.countText = packCountText(synced ? MacLanguagePackPreview::rows(m_packs, item.packId).size() : 0, m_copy);
    // Any busy ID counts, not just this pack's, so one running acquire disables the action buttons
    // of all cards.
    card.state = packCardState(synced, item.unlocked, signedIn, m_store.languagePackBusyID().has_value());
    // A pack that is not stored is reported as off, whatever the saved switch setting says.
    card.enabled = synced && isPackEnabled(item.packId);
    card.actionTitle = packActionTitle(item, signedIn, m_copy);
    return card;
}

std::optional<PackMessage> LanguagePacksPageModel::message() const
{
    const std::optional<QString> &text = m_store.languagePackMessage();
    // An empty message is treated like a missing one, so the page shows no blank line.
    if (!text || text->isEmpty())
        return std::nullopt;
    return PackMessage{*text, m_store.languagePackMessageIsError()};
}

bool LanguagePacksPageModel::isPackEnabled(const QString &packId) const
{
    return m_packs.isPackEnabled(packId);
}

void LanguagePacksPageModel::setPackEnabled(const QString &packId, bool enabled)
{
    m_packs.setPackEnabled(packId, enabled);
    // Written first, then counted and announced, so cards() called from a changed() slot already
    // has the new switch state.
    ++m_revision;
    emit changed();
}

void LanguagePacksPageModel::startPackAction(const LexiconCatalogItem &item)
{
    // Not kept: the flow runs on by itself and reports through the store,
    // which outlives the page.
    m_store.acquireLanguagePack(item);
}

QCoro::Task<void> LanguagePacksPageModel::refreshCatalogTask()
{
    return m_store.refreshLanguagePackCatalog();
}

void LanguagePacksPageModel::setSelectedPack(std::optional<LexiconCatalogItem> item)
{
    // Passing nullopt clears the selection. The signal is sent even when the same pack is set
    // again.
    m_selectedPack = std::move(item);
    emit selectedPackChanged();
}

} // namespace quill
