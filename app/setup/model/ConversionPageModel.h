#pragma once

#include "app/shell/model/MacCopy.h"
#include "shared/settings/AISettings.h"
#include "shared/settings/InputLanguage.h"

#include <QList>
#include <QString>

namespace quill {

// The conversion page's rules over the window's settings value; every
// figure is computed afresh from the value it is given.
namespace ConversionPage {

// The groups of the language sections: the configuration document's
// languages of the group, else the built-in list.
enum class Group { script, tone, accent };
QList<InputLanguage> languages(Group group, const SettingsContext &context);

// The most output languages besides English.
constexpr int kMaxLanguages = 3;

int enabledLanguageCount(const AISettings &settings);
int enabledAccentLanguageCount(const AISettings &settings, const SettingsContext &context);
QList<InputLanguage> enabledNonEnglishLanguages(const AISettings &settings);

// The value after the user turned `language` on or off: English stays; a
// fourth language is refused; the preferred language follows the rules of
// the page. Returns `settings` unchanged when nothing applies.
AISettings settingLanguage(AISettings settings, InputLanguage language, bool on);

// A language that is off cannot be turned on while three are on.
bool isLanguageToggleDisabled(const AISettings &settings, InputLanguage language);
bool showsLimitNotice(const AISettings &settings);
QString counterText(const AISettings &settings, const MacCopy &copy);
QString accentGroupTitle(int enabledAccentCount, const MacCopy &copy);
// "Type ni hao → 你好"; empty for a language without an example.
QString exampleLine(InputLanguage language, const SettingsContext &context, const MacCopy &copy);

struct OptionBlocks {
    bool preferredLanguage = false;
    bool japanese = false;
    bool any() const { return preferredLanguage || japanese; }
    bool operator==(const OptionBlocks &) const = default;
};
OptionBlocks optionBlocks(const AISettings &settings);
QString optionsSubtitle(OptionBlocks blocks, const MacCopy &copy);

// The accent group opens by itself when the number of its enabled languages
// becomes a new value of 1 or more (and when the page is shown with one on).
bool opensAccentGroup(int before, int after);

} // namespace ConversionPage
} // namespace quill
