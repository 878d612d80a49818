/*
 * Turns one language pack into a flat list of rows and narrows such a list by a search text. The
 * store overload of rows loads the packs and passes them to the list overload, which picks the
 * pack by id and appends replacements, glossary entries and phrases in that order. filteredRows
 * takes a finished list and keeps its order. Nothing is stored between calls.
 */
#include "MacLanguagePackPreview.h"

#include "platform/text/Text.h"

#include <algorithm>

namespace quill::MacLanguagePackPreview {

namespace {

// Surrogates move above U+E000...U+FFFF so that code units compare in
// code-point order.
char16_t codePointOrderKey(char16_t unit)
{
    // U+E000 becomes 0xD800 and U+FFFF becomes 0xF7FF, while the surrogates 0xD800 to 0xDFFF
    // become 0xF800 to 0xFFFF, so the two ranges swap places without overlapping.
    if (unit >= 0xE000)
        return char16_t(unit - 0x800);
    if (unit >= 0xD800)
        return char16_t(unit + 0x2000);
    return unit;
}

// What a glossary entry shows as typed: its first written form that differs
// from the preferred term other than by case, else the term itself.
QString entryInput(const LexiconSyncPack::Entry &entry)
{
    QStringList candidates = entry.surface;
    if (entry.aliases)
        candidates += *entry.aliases;
    // Surface forms are tried before aliases: with preferred "Qt", surface "QT" and alias "cute",
    // the row shows "cute".
    for (const QString &candidate : std::as_const(candidates)) {
        if (candidate.compare(entry.preferred, Qt::CaseInsensitive) != 0)
            return candidate;
    }
    return entry.preferred;
}

} // namespace

bool codePointLess(const QString &a, const QString &b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        // The first differing unit decides; when one text is a prefix of the other, the shorter
        // one comes first.
        if (x != y)
            return codePointOrderKey(x) < codePointOrderKey(y);
    }
    return a.size() < b.size();
}

QList<Row> rows(const QList<LexiconSyncPack> &packs, const QString &packId)
{
    const auto pack =
        std::find_if(packs.begin(), packs.end(), [&](const LexiconSyncPack &candidate) { return candidate.packId == packId; });
    if (pack == packs.end())
        return {};
    const LexiconSyncPack::Payload &payload = pack->payload;

    QList<Row> result;
    if (payload.localExact) {
        for (auto language = payload.localExact->cbegin(); language != payload.localExact->cend(); ++language) {
            QStringList typed = language.value().keys();
            std::sort(typed.begin(), typed.end(), codePointLess);
            // Both values go into one arg call, so a typed text that itself contains "%1" is not
            // substituted again.
            for (const QString &input : std::as_const(typed))
                result.append(Row{QStringLiteral("local-%1-%2").arg(language.key(), input), input,
                                  language.value().value(input)});
        }
    }
    for (qsizetype i = 0; i < payload.entries.size(); ++i) {
        const LexiconSyncPack::Entry &entry = payload.entries.at(i);
        // The index keeps row ids distinct even if two entries carry the same id.
        result.append(Row{QStringLiteral("entry-%1-%2").arg(QString::number(i), entry.id), entryInput(entry), entry.preferred});
    }
    for (qsizetype i = 0; i < payload.phrases.size(); ++i) {
        const LexiconSyncPack::Phrase &phrase = payload.phrases.at(i);
        // "Phrase" is row data, the same in both interface languages.
        const QString input = phrase.trigger ? QStringLiteral("/") + *phrase.trigger : QStringLiteral("Phrase");
        result.append(Row{QStringLiteral("phrase-%1-%2").arg(QString::number(i), phrase.id), input, phrase.text});
    }
    return result;
}

QList<Row> rows(const LexiconPackStore &store, const QString &packId)
{
    return rows(store.loadSyncedPacks(), packId);
}

QList<Row> filteredRows(const QList<Row> &rows, const QString &searchText, const QLocale &locale)
{
    const QString query = text::trimmingWhitespaceAndNewlines(searchText);
    if (query.isEmpty())
        return rows;
    const QString needle = locale.toLower(query);
    QList<Row> matching;
    for (const Row &row : rows) {
        if (locale.toLower(row.input).contains(needle) || locale.toLower(row.output).contains(needle))
            matching.append(row);
    }
    return matching;
}

} // namespace quill::MacLanguagePackPreview
