#pragma once

#include "app/packs/model/LanguagePackDetailModel.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace quill {

class PackEmptyState;
class ToggleSwitch;
class WordListRows;

// The word list of one pack, shown as a sheet from its card: the title with
// the number of rows, "Done", the search field over the rows (or the view
// for a pack without rows, or for a search without results) and the pack's
// enable switch. Copy (Ctrl+C) copies the selected row's output.
class MacLanguagePackDetailView final : public QWidget {
public:
    static constexpr QSize kMinimumSize{620, 560};

    MacLanguagePackDetailView(LexiconCatalogItem item, LexiconPackStore packs, MacCopy copy,
                              QWidget *parent = nullptr);

    LanguagePackDetailModel &model() const { return *m_model; }

protected:
    // Typing goes to the search field from the moment the sheet opens.
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    LanguagePackDetailModel *m_model;
    QLabel *m_count;
    QLineEdit *m_search;
    QStackedWidget *m_body;
    PackEmptyState *m_notDownloaded;
    PackEmptyState *m_noResults;
    QListView *m_list;
    WordListRows *m_rows;
    ToggleSwitch *m_switch;
};

} // namespace quill
