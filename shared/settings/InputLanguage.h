#pragma once

#include "platform/enums/EnumTable.h"

#include <QList>
#include <QString>
#include <QStringList>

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

inline constexpr EnumTable<InputLanguage, 13> kInputLanguageCases{{
    {InputLanguage::english, u"english"},
    {InputLanguage::chinese, u"chinese"},
    {InputLanguage::japanese, u"japanese"},
    {InputLanguage::hindi, u"hindi"},
    {InputLanguage::arabic, u"arabic"},
    {InputLanguage::french, u"french"},
    {InputLanguage::spanish, u"spanish"},
    {InputLanguage::portuguese, u"portuguese"},
    {InputLanguage::german, u"german"},
    {InputLanguage::italian, u"italian"},
    {InputLanguage::vietnamese, u"vietnamese"},
    {InputLanguage::russian, u"russian"},
    {InputLanguage::greek, u"greek"},
}};
constexpr const auto &enumCases(InputLanguage) { return kInputLanguageCases; }

// Every case in declaration order.
inline const QList<InputLanguage> &allInputLanguages()
{
    return allCases<InputLanguage>();
}

// English first, then every other language once, in input order.
QList<InputLanguage> normalizedEnabledLanguages(const QList<InputLanguage> &languages);
// The raw values of the normalised languages: the identifiers the settings
// store and the configuration document and language packs use.
QStringList enabledLanguageIds(const QList<InputLanguage> &languages);

// The name the language is listed under, in the interface language: the
// configuration document's name, else the built-in one.
QString displayName(InputLanguage language, const SettingsContext &context);
// A sample conversion (typed input, converted output); none for English.
std::optional<std::pair<QString, QString>> exampleInput(InputLanguage language, const SettingsContext &context);
// The document's languages of one picker group, else the fallback.
QList<InputLanguage> inputLanguages(const QString &inGroup, const QList<InputLanguage> &fallback,
                                    const SettingsContext &context);

enum class JapaneseOutputStyle { natural, kana };

inline constexpr EnumTable<JapaneseOutputStyle, 2> kJapaneseOutputStyleCases{{
    {JapaneseOutputStyle::natural, u"natural"},
    {JapaneseOutputStyle::kana, u"kana"},
}};
constexpr const auto &enumCases(JapaneseOutputStyle) { return kJapaneseOutputStyleCases; }

} // namespace quill
