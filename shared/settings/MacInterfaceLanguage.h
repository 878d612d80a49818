#pragma once

#include "platform/enums/EnumTable.h"
#include "platform/prefs/PreferenceSuite.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace quill {

// The settings application's interface language. Only the application
// writes it, into its own standard preferences; the input method reads its
// own, where nothing writes it, so it follows the system.
enum class MacInterfaceLanguage { system, english, simplifiedChinese };

inline constexpr EnumTable<MacInterfaceLanguage, 3> kMacInterfaceLanguageCases{{
    {MacInterfaceLanguage::system, u"system"},
    {MacInterfaceLanguage::english, u"english"},
    {MacInterfaceLanguage::simplifiedChinese, u"simplifiedChinese"},
}};
constexpr const auto &enumCases(MacInterfaceLanguage) { return kMacInterfaceLanguageCases; }

inline const QString kInterfaceLanguageKey = QStringLiteral("mac_interface_language");

// The stored preference as a language: "english" and "simplifiedChinese"
// name theirs, anything else ("system", "Chinese", "", absent) follows the
// system.
MacInterfaceLanguage interfaceLanguageFromStored(QStringView raw);

// The program's own choice, read afresh from its standard preferences.
MacInterfaceLanguage storedInterfaceLanguage(PreferenceSuites &suites);

// The one rule that picks between a text's two forms: the chosen language,
// or for `system` Chinese exactly when the first preferred language starts
// with "zh" (Traditional variants included; only the first entry counts).
bool choosesChinese(MacInterfaceLanguage language, const QStringList &preferredLanguages);

} // namespace quill
