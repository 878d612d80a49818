/*
 * Shows the page model as a grid of cards, a card for the empty catalogue and a message line. The
 * cards' callbacks go to the model, its changed signal runs refresh, and refresh brings the
 * widgets in line with it. Selecting a pack in the model opens the word-list sheet; closing the
 * sheet clears the selection. Cards are held by pack id, so a refresh reuses the widget of a pack
 * that is still listed.
 */
#include "LanguagePacksSettingsView.h"

#include "app/packs/MacLanguagePackDetailView.h"
#include "app/packs/PackCardView.h"
#include "app/packs/PackGridLayout.h"
#include "app/packs/model/LanguagePackTexts.h"
#include "app/shell/kit/BrandCard.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/Sheet.h"
#include "app/shell/kit/SymbolView.h"
#include "app/shell/kit/TextStyles.h"
#include "app/shell/kit/ThemeForeground.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace quill {

// Members are initialised in the order the header declares them, so m_grid has to stay declared
// before m_gridLayout, which is built on it.
LanguagePacksSettingsView::LanguagePacksSettingsView(QuillvaneAccountStore &store, LexiconPackStore packs, MacCopy copy,
                                                     QWidget *parent)
    : SettingsPage(copy.text(LanguagePackTexts::pageTitle), copy.text(LanguagePackTexts::pageSubtitle), parent),
      m_model(new LanguagePacksPageModel(store, std::move(packs), copy, this)),
      m_grid(new QWidget),
      m_gridLayout(new PackGridLayout(m_grid)),
      m_emptyCard(new BrandCard(18)),
      m_messageLine(new QWidget),
      m_messageSymbol(new SymbolView(QStringLiteral("wifi.slash"), 12, BrandColor::textTertiary)),
      m_messageText(makeAnnouncement({}, TextStyles::systemFont(11.5), BrandColor::textTertiary,
                                     AnnouncedLabel::Announce::asShown))
{
    setObjectName(QStringLiteral("languagePacksPage"));
    m_grid->setObjectName(QStringLiteral("packGrid"));

    m_emptyCard->setObjectName(QStringLiteral("catalogUnavailableCard"));
    m_emptyCard->addContent(makeLabel(copy.text(LanguagePackTexts::catalogUnavailable), TextStyles::systemFont(12.5),
                                      BrandColor::textTertiary));

    m_messageLine->setObjectName(QStringLiteral("packMessageLine"));
    m_messageText->setObjectName(QStringLiteral("packMessageText"));
    auto *message = new QHBoxLayout(m_messageLine);
    message->setContentsMargins(0, 12, 0, 0);
    message->setSpacing(6);
    message->addWidget(m_messageSymbol, 0, Qt::AlignTop);
    message->addWidget(m_messageText, 1);

    addGroup(m_grid);
    addGroup(m_emptyCard);
    addGroup(m_messageLine);

    connect(m_model, &LanguagePacksPageModel::changed, this, &LanguagePacksSettingsView::refresh);
    connect(m_model, &LanguagePacksPageModel::selectedPackChanged, this, [this] {
        if (m_model->selectedPack())
            presentSheet();
        else
            refresh(); // what the sheet switched shows on its card
    });
    // The signals report later changes only, so the first state is shown by hand.
    refresh();
}

void LanguagePacksSettingsView::showEvent(QShowEvent *event)
{
    SettingsPage::showEvent(event);
    // Every time the page comes into view, not when the window is restored.
    if (!event->spontaneous())
        m_model->refreshCatalogTask();
}

PackCardView *LanguagePacksSettingsView::cardFor(const LexiconCatalogItem &item)
{
    if (PackCardView *existing = m_cards.value(item.packId))
        return existing;
    auto *card = new PackCardView(m_model->copy());
    // The item belongs to the caller's list, which is gone by the time a callback runs, so the id
    // is copied.
    const QString packId = item.packId;
    card->onToggle = [this, packId](bool enabled) { m_model->setPackEnabled(packId, enabled); };
    // This callback and the next read the item from the card at the click, so they pass on what
    // the latest setCard stored, not the item the card was created for.
    card->onViewWordList = [this, card] { m_model->setSelectedPack(card->card().item); };
    card->onAction = [this, card] { m_model->startPackAction(card->card().item); };
    m_cards.insert(packId, card);
    return card;
}

void LanguagePacksSettingsView::refresh()
{
    const QList<PackCard> cards = m_model->cards();

    // The grid in the catalogue's order; cards of packs no longer listed go.
    QHash<QString, PackCardView *> kept;
    // takeAt hands over the layout's item, not the widget: deleting it empties the grid while the
    // cards live on for reuse.
    while (QLayoutItem *item = m_gridLayout->takeAt(0))
        delete item;
    for (const PackCard &card : cards) {
        // One card per pack: a row the service repeats shows once.
        if (kept.contains(card.item.packId))
            continue;
        PackCardView *view = cardFor(card.item);
        view->setCard(card);
        m_gridLayout->addWidget(view);
        kept.insert(card.item.packId, view);
    }
    // With cards for a and b and a catalogue of b and c, cardFor has added c to m_cards by now,
    // kept holds b and c, and a goes. The deletion is deferred because the refresh may have been
    // set off by a callback of that very card, which must be able to return.
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
        if (!kept.contains(it.key()))
            it.value()->deleteLater();
    }
    // Dropped cards have to leave the hash too, or cardFor would later return a pointer to a
    // deleted widget.
    m_cards = kept;
    m_gridLayout->invalidate();

    m_grid->setVisible(!cards.isEmpty());
    m_emptyCard->setVisible(m_model->isCatalogEmpty());

    const std::optional<PackMessage> message = m_model->message();
    if (message) {
        const ThemeColor color = message->isError ? ThemeColor(BrandColor::danger) : ThemeColor(BrandColor::textTertiary);
        // Symbol and colour are set for both kinds because the line is reused: a plain message
        // after an error has to get its own look back.
        m_messageSymbol->setSystemImage(message->isError ? QStringLiteral("exclamationmark.triangle.fill")
                                                         : QStringLiteral("wifi.slash"));
        m_messageSymbol->setColor(color);
        m_messageText->setMessage(message->text);
        setThemeForeground(m_messageText, color);
    }
    // Shown after its text is set: the screen reader announces it as it shows.
    m_messageLine->setVisible(message.has_value());
}

void LanguagePacksSettingsView::presentSheet()
{
    // One sheet at a time: a selection made while it is open does not open another. The QPointer
    // turns null when the sheet is destroyed, which lets the next one open.
    if (m_sheet)
        return;
    // The selection is dereferenced unchecked; the caller has tested that there is one.
    auto *content = new MacLanguagePackDetailView(*m_model->selectedPack(), m_model->packs(), m_model->copy());
    const QString name = m_model->copy().text(LanguagePackTexts::wordListSheet).arg(content->model().title());
    m_sheet = Sheet::present(this, content, name, MacLanguagePackDetailView::kMinimumSize);
    // However the sheet is closed, finished clears the selection, so the model does not go on
    // holding a pack whose sheet is gone.
    connect(m_sheet, &QDialog::finished, this, [this] { m_model->setSelectedPack(std::nullopt); });
}

} // namespace quill
