#pragma once

#include "app/packs/model/LanguagePacksPageModel.h"
#include "app/shell/kit/SettingsPage.h"
#include "app/shell/kit/Sheet.h"

#include <QHash>
#include <QPointer>

class QLabel;

namespace quill {

class AnnouncedLabel;
class BrandCard;
class PackCardView;
class PackGridLayout;
class SymbolView;

// The language-pack page: the catalogue's cards in a grid, "Catalog
// unavailable" when the catalogue is empty, and the store's message below.
// Each time the page is shown it asks the store for the catalogue again.
// "View Word List" opens the pack's word list as a sheet over the window.
class LanguagePacksSettingsView final : public SettingsPage {
public:
    // The store and the pack store's services outlive the page.
    LanguagePacksSettingsView(QuillvaneAccountStore &store, LexiconPackStore packs, MacCopy copy,
                              QWidget *parent = nullptr);

    LanguagePacksPageModel &model() const { return *m_model; }
    // The open word-list sheet, if any.
    Sheet *sheet() const { return m_sheet; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Shows the model as it stands: the cards in the catalogue's order (a
    // card is kept while its pack stays in the catalogue), the empty card and
    // the message line.
    void refresh();
    PackCardView *cardFor(const LexiconCatalogItem &item);
    void presentSheet();

    LanguagePacksPageModel *m_model;
    QWidget *m_grid;
    PackGridLayout *m_gridLayout;
    QHash<QString, PackCardView *> m_cards;
    BrandCard *m_emptyCard;
    QWidget *m_messageLine;
    SymbolView *m_messageSymbol;
    AnnouncedLabel *m_messageText;
    QPointer<Sheet> m_sheet;
};

} // namespace quill
