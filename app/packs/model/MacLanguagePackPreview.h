#pragma once

#include "shared/resources/lexicon/LexiconPackStore.h"
#include "shared/resources/lexicon/LexiconSyncPack.h"

#include <QList>
#include <QLocale>
#include <QString>

namespace quill::MacLanguagePackPreview {

// One line of a pack's word list: what the user types or triggers, and what
// the pack produces.
struct Row {
    QString id; // unique within one pack's rows
    QString input;
    QString output;
    bool operator==(const Row &) const = default;
};

// The word list of the pack `packId` among `packs`: its exact replacements
// (grouped by language, each language sorted by typed text in code-point
// order), then its glossary entries, then its phrases, each in stored order.
// No such pack gives no rows.
QList<Row> rows(const QList<LexiconSyncPack> &packs, const QString &packId);
// The same over the packs stored on this machine.
QList<Row> rows(const LexiconPackStore &store, const QString &packId);

// The rows whose input or output contains the search text, trimmed and
// compared without regard to case in `locale`; all rows for a blank search.
QList<Row> filteredRows(const QList<Row> &rows, const QString &searchText, const QLocale &locale);

// Orders texts by their Unicode scalars (UTF-16 order differs for text past
// U+FFFF against U+E000...U+FFFF).
bool codePointLess(const QString &a, const QString &b);

} // namespace quill::MacLanguagePackPreview
