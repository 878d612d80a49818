/*
 * Looks up names, samples and groups of the conversion languages and brings a list of enabled
 * languages into a fixed form. The configuration document, reached through SettingsContext, is
 * asked first for names and samples; where it has nothing usable, the table kBuiltIn answers. That
 * table is indexed by the enumeration value, which a compile-time check guards. The normalised
 * list starts with English and holds no duplicates, and enabledLanguageIds goes through it, so its
 * result has at least one entry.
 */
#include "InputLanguage.h"

#include "shared/settings/AISettings.h"
#include "shared/settings/SettingsContext.h"

#include <array>

namespace quill {
namespace {

struct BuiltInLanguage {
    InputLanguage language;
    BilingualText name;
    const char16_t *sampleInput; // null: no sample
    const char16_t *sampleOutput;
};

// Names used when the configuration document offers none, and samples used
// when it gives no example.
constexpr std::array<BuiltInLanguage, 13> kBuiltIn = {{
    {InputLanguage::english, {u"English", u"English"}, nullptr, nullptr},
    {InputLanguage::chinese, {u"中文（拼音）", u"Chinese (Pinyin)"}, u"nihao", u"你好"},
    {InputLanguage::japanese, {u"日本語（Romaji）", u"Japanese (Romaji)"}, u"arigatou", u"ありがとう"},
    {InputLanguage::hindi, {u"印地语", u"Hindi (Latin)"}, u"namaste", u"नमस्ते"},
    {InputLanguage::arabic, {u"阿拉伯语", u"Arabic (Arabizi)"}, u"marhaba", u"مرحبا"},
    {InputLanguage::french, {u"Français", u"Français"}, u"deja", u"déjà"},
    {InputLanguage::spanish, {u"Español", u"Español"}, u"como estas", u"¿cómo estás?"},
    {InputLanguage::portuguese, {u"Português", u"Português"}, u"obrigado", u"obrigado"},
    {InputLanguage::german, {u"Deutsch", u"Deutsch"}, u"grusse", u"Grüße"},
    {InputLanguage::italian, {u"Italiano", u"Italiano"}, u"perche", u"perché"},
    {InputLanguage::vietnamese, {u"Tiếng Việt", u"Tiếng Việt"}, u"khong dau", u"không dấu"},
    {InputLanguage::russian, {u"Русский (Translit)", u"Русский (Translit)"}, u"privet", u"привет"},
    {InputLanguage::greek, {u"Ελληνικά (Greeklish)", u"Ελληνικά (Greeklish)"}, u"kalimera", u"καλημέρα"},
}};

// Compares each row's language with its position. A row missing from the 13 leaves a zeroed one at
// the end, which reads as english and fails the check.
constexpr bool builtInFollowsDeclarationOrder()
{
    for (std::size_t i = 0; i < kBuiltIn.size(); ++i)
        if (static_cast<std::size_t>(kBuiltIn[i].language) != i)
            return false;
    return true;
}
static_assert(builtInFollowsDeclarationOrder(), "the table is indexed by the enumeration");

// The index is not checked at run time. A language added to the enumeration needs a row and a
// larger array here; the check above sees only the rows that exist.
const BuiltInLanguage &builtIn(InputLanguage language)
{
    return kBuiltIn[static_cast<std::size_t>(language)];
}

std::optional<ConvertConfigDocument::Language> documentEntry(InputLanguage language, const SettingsContext &context)
{
    const QString raw = rawValue(language);
    for (const ConvertConfigDocument::Language &entry : context.configStore().nonEnglishLanguages())
        if (entry.id == raw)
            return entry;
    return std::nullopt;
}

} // namespace

QList<InputLanguage> normalizedEnabledLanguages(const QList<InputLanguage> &languages)
{
    // Starting with English lets the duplicate test drop it later: French, English, French becomes
    // English, French, and an empty list becomes English alone.
    QList<InputLanguage> result = {InputLanguage::english};
    for (InputLanguage language : languages)
        if (!result.contains(language))
            result.append(language);
    return result;
}

QStringList enabledLanguageIds(const QList<InputLanguage> &languages)
{
    QStringList ids;
    for (InputLanguage language : normalizedEnabledLanguages(languages))
        ids.append(rawValue(language));
    return ids;
}

QString displayName(InputLanguage language, const SettingsContext &context)
{
    if (const auto entry = documentEntry(language, context); entry && entry->displayName) {
        // The document's names follow the interface language, as every other text does.
        if (context.texts().prefersChinese()) {
            const QString chinese = entry->displayName->value(QStringLiteral("zh"));
            if (!chinese.isEmpty())
                return chinese;
        }
        // Also reached under a Chinese interface when the Chinese name is empty, so the document's
        // English name comes before the built-in one.
        const QString english = entry->displayName->value(QStringLiteral("en"));
        if (!english.isEmpty())
            return english;
    }
    return context.texts()(builtIn(language).name);
}

std::optional<std::pair<QString, QString>> exampleInput(InputLanguage language, const SettingsContext &context)
{
    // English has null samples in the table, so without this test it could come out as a pair of
    // empty strings instead of none.
    if (language == InputLanguage::english)
        return std::nullopt;
    if (const auto entry = documentEntry(language, context); entry && entry->example)
        return std::pair(entry->example->input, entry->example->output);
    const BuiltInLanguage &fallback = builtIn(language);
    return std::pair(QString::fromUtf16(fallback.sampleInput), QString::fromUtf16(fallback.sampleOutput));
}

QList<InputLanguage> inputLanguages(const QString &inGroup, const QList<InputLanguage> &fallback,
                                    const SettingsContext &context)
{
    QList<InputLanguage> languages;
    // Keeps the document's order. An identifier the enumeration does not know is skipped, so a
    // group made up only of such entries gives the fallback.
    for (const ConvertConfigDocument::Language &entry : context.configStore().nonEnglishLanguages())
        if (entry.group == inGroup)
            if (const auto language = fromRawValue<InputLanguage>(entry.id))
                languages.append(*language);
    return languages.isEmpty() ? fallback : languages;
}

} // namespace quill
