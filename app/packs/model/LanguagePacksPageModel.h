#pragma once

#include "app/packs/model/LanguagePackCards.h"
#include "app/shell/model/MacCopy.h"
#include "shared/account/store/QuillvaneAccountStore.h"
#include "shared/resources/lexicon/LexiconCatalogItem.h"
#include "shared/resources/lexicon/LexiconPackStore.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace quill {

// Everything one card shows, as the page evaluates it now.
struct PackCard {
    LexiconCatalogItem item;
    QString symbolName;
    QString title;
    QString priceText;
    std::optional<QString> description;
    QString kindCaption;
    std::optional<QString> countText;
    PackCardState state;
    // Stored packs: whether conversion uses the pack.
    bool enabled = false;
    // Packs not stored: the action button's title.
    QString actionTitle;

    bool synced() const { return state.action == PackCardAction::statusRow; }
    bool operator==(const PackCard &) const = default;
};

// The store's last language-pack notice or error.
struct PackMessage {
    QString text;
    bool isError = false;
    bool operator==(const PackMessage &) const = default;
};

// The language-pack page: the catalogue the account store holds as cards,
// the store's message, the pack whose word list is open, and the enable
// switches, which write the disabled set in the shared suite (the input
// method reads it at its next lookup). The catalogue, buying and downloading
// are the store's flows; the page starts them and follows its fields.
// Main thread; the store and the pack store's services outlive the model.
class LanguagePacksPageModel final : public QObject {
    Q_OBJECT

public:
    LanguagePacksPageModel(QuillvaneAccountStore &store, LexiconPackStore packs, MacCopy copy,
                           QObject *parent = nullptr);

    const MacCopy &copy() const { return m_copy; }
    QuillvaneAccountStore &store() const { return m_store; }
    const LexiconPackStore &packs() const { return m_packs; }

    // One card per catalogue row, in the store's order.
    QList<PackCard> cards() const;
    PackCard card(const LexiconCatalogItem &item) const;
    // The catalogue is empty: the page shows "Catalog unavailable".
    bool isCatalogEmpty() const { return m_store.languagePackCatalog().isEmpty(); }
    // The message line; none when the store's message is absent or empty.
    std::optional<PackMessage> message() const;

    bool isPackEnabled(const QString &packId) const;
    // Writes the disabled set at once and counts the write, so the page
    // shows the new state without observing the suite.
    void setPackEnabled(const QString &packId, bool enabled);
    int languagePackRevision() const { return m_revision; }

    // Starts the store's acquire for this card and returns; the store's
    // fields report how it goes.
    void startPackAction(const LexiconCatalogItem &item);
    // Asks the store for the catalogue again; the page does this each time
    // it is shown.
    QCoro::Task<void> refreshCatalogTask();

    // The pack whose word-list sheet is open.
    const std::optional<LexiconCatalogItem> &selectedPack() const { return m_selectedPack; }
    void setSelectedPack(std::optional<LexiconCatalogItem> item);

signals:
    // Something the page shows changed: a store field it observes or a
    // switch it wrote.
    void changed();
    void selectedPackChanged();

private:
    QuillvaneAccountStore &m_store;
    LexiconPackStore m_packs;
    MacCopy m_copy;
    std::optional<LexiconCatalogItem> m_selectedPack;
    int m_revision = 0;
};

} // namespace quill
