#pragma once

#include "app/packs/model/MacLanguagePackPreview.h"
#include "app/shell/model/MacCopy.h"
#include "shared/resources/lexicon/LexiconCatalogItem.h"
#include "shared/resources/lexicon/LexiconPackStore.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>

namespace quill {

// The word-list sheet of one pack: its rows as stored on this machine, the
// search over them and the pack's enable switch. The rows are rebuilt from
// the stored packs at every read, so a pack removed while the sheet is open
// shows as not downloaded. Main thread.
class LanguagePackDetailModel final : public QObject {
    Q_OBJECT

public:
    using Row = MacLanguagePackPreview::Row;

    // What the sheet shows below the search field.
    enum class Content {
        notDownloaded, // the pack has no rows
        noResults,     // it has rows, none matches the search
        list,
    };

    // One evaluation of the sheet: every row, the rows the search keeps and
    // what shows below the search field.
    struct Listing {
        QList<Row> all;
        QList<Row> shown;
        Content content = Content::notDownloaded;
    };

    LanguagePackDetailModel(LexiconCatalogItem item, LexiconPackStore packs, MacCopy copy,
                            QLocale locale = QLocale(), QObject *parent = nullptr);

    const LexiconCatalogItem &item() const { return m_item; }
    const MacCopy &copy() const { return m_copy; }

    QString title() const;
    // "Word list preview · <all rows> items", whatever the search.
    QString countText() const;
    QString countText(qsizetype rowCount) const;
    QList<Row> rows() const;

    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QList<Row> filteredRows() const { return listing().shown; }
    Content content() const { return listing().content; }
    Listing listing() const;
    // The search as typed, for the "no results" view.
    QString noResultsTitle() const;

    bool isPackEnabled() const;
    void setPackEnabled(bool enabled);
    int languagePackRevision() const { return m_revision; }

signals:
    void changed();

private:
    LexiconCatalogItem m_item;
    LexiconPackStore m_packs;
    MacCopy m_copy;
    QLocale m_locale;
    QString m_searchText;
    int m_revision = 0;
};

} // namespace quill
