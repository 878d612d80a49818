#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace quill {

struct SettingsContext;

// The conversion languages; raw values equal the case names and are the
// language identifiers of the configuration document.
enum class InputLanguage {
    english,
    chinese,
    japanese,
    hindi,
    arabic,
    french,
    spanish,
    portuguese,
    german,
    italian,
    vietnamese,
    russian,
    greek,
};

// Every case in declaration order.
const QList<InputLanguage> &allInputLanguages();
QString rawValue(InputLanguage language);
// Exactly the 13 lower-case names; anything else gives none.
std::optional<InputLanguage> inputLanguageFromRawValue(const QString &raw);

// English first, then every other language once, in input order.
QList<InputLanguage> normalizedEnabledLanguages(const QList<InputLanguage> &languages);

// The name the language is listed under: the configuration document's name
// in the system's language, else the built-in name in the interface language.
QString displayName(InputLanguage language, const SettingsContext &context);
// A sample conversion (typed input, converted output); none for English.
std::optional<std::pair<QString, QString>> exampleInput(InputLanguage language, const SettingsContext &context);
// The document's languages of one picker group, else the fallback.
QList<InputLanguage> inputLanguages(const QString &inGroup, const QList<InputLanguage> &fallback,
                                    const SettingsContext &context);

enum class JapaneseOutputStyle { natural, kana };

QString rawValue(JapaneseOutputStyle style);
std::optional<JapaneseOutputStyle> japaneseOutputStyleFromRawValue(const QString &raw);

} // namespace quill
