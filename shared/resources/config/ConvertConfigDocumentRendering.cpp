// Rendering of the convert prompt from the document: the user message and
// the configuration part of the system prompt.
#include "shared/resources/config/ConvertConfigDocument.h"

#include "platform/text/Text.h"

namespace quill {

namespace {

// Turns the document's settings into prompt text and changes nothing in the document. A template
// render normalizes the language ids, settles the primary language and returns a compact profile's
// text if one fits. Otherwise it collects list lines, rules and examples per language through
// `findLanguage` and `promptSetId`, then hands them to `substitutePlaceholders`. English is
// special throughout: it is always the first id, and its rules and examples come from
// `englishBase`, not from a prompt set.
const QString kEnglish = QStringLiteral("english");

// The result points into `document.languages`, so it holds only while that list is unchanged. Ids
// are compared exactly, case included, and the first of several rows with one id wins.
const ConvertConfigDocument::Language *findLanguage(const ConvertConfigDocument &document, const QString &id)
{
    for (const ConvertConfigDocument::Language &row : document.languages) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

// The compact profile ignores the order of `enabledExactly` and repeats in
// it: same count, and every entry present.
bool compactProfileMatches(const ConvertConfigDocument::CompactProfile::When &when, const QStringList &ids,
                           const QString &primary)
{
    // The count check keeps out extra languages: english, chinese, japanese against a profile of
    // english, chinese stops here on 3 against 2, though the loop would find both entries.
    if (primary != when.primary || ids.size() != when.enabledExactly.size())
        return false;
    for (const QString &id : when.enabledExactly) {
        if (!ids.contains(id))
            return false;
    }
    return true;
}

// The template's placeholder keys, in the order of the values passed to
// `substitutePlaceholders`.
const QString kPlaceholderKeys[] = {
    QStringLiteral("language_list"), QStringLiteral("prompt_set_list"), QStringLiteral("english_base_rules"),
    QStringLiteral("shared_invariants"), QStringLiteral("modules"),     QStringLiteral("examples"),
    QStringLiteral("context_contract"),
};
// As the array bound of `values`, this makes a list of another length fail to compile. The order
// of the values is not checked.
constexpr qsizetype kPlaceholderCount = std::size(kPlaceholderKeys);

// One pass over the template: each "{{key}}" of a known key becomes its
// value. Inserted values are not scanned again, so a prompt set whose text
// happens to contain a placeholder is copied as written. Unknown
// brace-delimited texts stay.
QString substitutePlaceholders(const QString &tmpl, const QString (&values)[kPlaceholderCount])
{
    QString out;
    out.reserve(tmpl.size() + 4096);
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = tmpl.indexOf(QLatin1String("{{"), pos);
        if (open < 0)
            break;
        qsizetype matched = -1;
        for (qsizetype k = 0; k < kPlaceholderCount; ++k) {
            const QString &key = kPlaceholderKeys[k];
            const qsizetype keyStart = open + 2;
            // `sliced` needs a position inside the text. The second call is in range only because
            // the first test has already found the whole key there, so the two must keep this
            // order.
            if (QStringView(tmpl).sliced(keyStart).startsWith(key)
                && QStringView(tmpl).sliced(keyStart + key.size()).startsWith(QLatin1String("}}"))) {
                matched = k;
                break;
            }
        }
        if (matched < 0) {
            // Copies just one brace and searches again from the next character, so "{{{modules}}"
            // keeps its first brace and still has the placeholder filled.
            out.append(QStringView(tmpl).sliced(pos, open + 1 - pos));
            pos = open + 1;
            continue;
        }
        out.append(QStringView(tmpl).sliced(pos, open - pos));
        out.append(values[matched]);
        // Skips both brace pairs and the key: "{{modules}}" found at 10 continues at 10 + 2 + 7 +
        // 2 = 21.
        pos = open + 2 + kPlaceholderKeys[matched].size() + 2;
    }
    out.append(QStringView(tmpl).sliced(pos));
    return out;
}

} // namespace

QString ConvertConfigDocument::userMessage(const QString &text, const std::optional<QString> &context) const
{
    // Without a usable context the text goes out bare, without even the target markers.
    if (!context || text::isBlank(*context))
        return text;
    const QChar lf = u'\n';
    return markers.contextOpen + lf + *context + lf + markers.contextClose + lf + markers.targetOpen + lf + text + lf
        + markers.targetClose;
}

QStringList ConvertConfigDocument::normalizedLanguageIds(const QStringList &ids)
{
    // English is seeded here and skipped in the loop, so " Chinese ", "ENGLISH", "chinese" gives
    // english, chinese.
    QStringList result{kEnglish};
    for (const QString &raw : ids) {
        const QString id = text::lowercasedRoot(text::trimmingWhitespaceAndNewlines(raw));
        if (id.isEmpty() || id == kEnglish || result.contains(id))
            continue;
        result.append(id);
    }
    return result;
}

std::optional<QString> ConvertConfigDocument::promptSetId(const QString &languageId, const QString &variant) const
{
    if (languageId == kEnglish)
        return std::nullopt;
    const Language *row = findLanguage(*this, languageId);
    if (!row)
        return std::nullopt;
    if (const auto &byVariant = row->promptSetByVariant) {
        // Tries the exact variant, then "natural": a map holding only "natural" also serves
        // "kana".
        if (const auto it = byVariant->constFind(variant); it != byVariant->constEnd())
            return *it;
        if (const auto it = byVariant->constFind(QStringLiteral("natural")); it != byVariant->constEnd())
            return *it;
        // Neither entry: the map's first (smallest key), so the choice is stable.
        if (!byVariant->isEmpty())
            return byVariant->first();
        // An empty map still counts as present, so `promptSet` is not consulted.
        return std::nullopt;
    }
    return row->promptSet;
}

QString ConvertConfigDocument::renderConvertTemplate(const QStringList &givenIds, const QString &primary,
                                                     const QString &variant, bool hasContext) const
{
    const QStringList ids = normalizedLanguageIds(givenIds);
    // `primary` is compared as given, so it must already be trimmed and lower-cased; one outside
    // the enabled ids gives way to English.
    const QString effectivePrimary = ids.contains(primary) ? primary : kEnglish;

    const CompactProfile &compact = compactProfiles.chineseEnglish;
    if (compactProfileMatches(compact.when, ids, effectivePrimary))
        return hasContext ? compact.systemWithContext : compact.systemWithoutContext;

    QStringList languageLines;
    languageLines.reserve(ids.size());
    for (const QString &id : ids) {
        const Language *row = findLanguage(*this, id);
        const QString mark = id == effectivePrimary ? QStringLiteral("PRIMARY") : QStringLiteral("ENABLED");
        // A language without a table row is still listed, under its bare id.
        languageLines.append(QStringLiteral("- [") + mark + QStringLiteral("] ") + (row ? row->promptName : id));
    }

    QStringList setIds{englishBase.id};
    QStringList modules;
    QStringList examples{text::trimmingNewlines(englishBase.examples)};
    for (const QString &id : ids) {
        if (id == kEnglish)
            continue;
        const std::optional<QString> key = promptSetId(id, variant);
        if (!key)
            continue;
        const auto set = promptSets.constFind(*key);
        // A key with no matching prompt set adds no module or examples, but the language keeps its
        // line in the list above.
        if (set == promptSets.constEnd())
            continue;
        setIds.append(set->id);
        modules.append(text::trimmingNewlines(set->rules));
        examples.append(text::trimmingNewlines(set->examples));
    }

    QStringList setLines;
    setLines.reserve(setIds.size());
    for (const QString &setId : setIds)
        setLines.append(QStringLiteral("- ") + setId);

    const QString contract =
        hasContext ? u'\n' + text::trimmingNewlines(contextContract) + u'\n' : QStringLiteral("\n");

    // Must follow the order of `kPlaceholderKeys`, since values are matched to keys by index.
    const QString values[] = {
        languageLines.join(u'\n'),
        setLines.join(u'\n'),
        text::trimmingNewlines(englishBase.rules),
        text::trimmingNewlines(sharedInvariants),
        modules.join(QStringLiteral("\n\n")),
        examples.join(QStringLiteral("\n\n")),
        contract,
    };
    const QString rendered = substitutePlaceholders(convertTemplate, values);
    // Trimming after the substitution leaves exactly one closing newline, even when the template
    // ends in a value that brings its own.
    return text::trimmingNewlines(rendered) + u'\n';
}

} // namespace quill
