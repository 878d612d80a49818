#pragma once

#include "platform/enums/EnumTable.h"
#include "platform/locale/TextPicker.h"

#include <QList>
#include <QString>

namespace quill {

// The pages of the settings window, in sidebar order.
enum class MacSettingsSection { overview, inputMethod, conversion, languagePacks, replacementDebug, account, privacy };

inline constexpr EnumTable<MacSettingsSection, 7> kMacSettingsSectionCases{{
    {MacSettingsSection::overview, u"overview"},
    {MacSettingsSection::inputMethod, u"inputMethod"},
    {MacSettingsSection::conversion, u"conversion"},
    {MacSettingsSection::languagePacks, u"languagePacks"},
    {MacSettingsSection::replacementDebug, u"replacementDebug"},
    {MacSettingsSection::account, u"account"},
    {MacSettingsSection::privacy, u"privacy"},
}};
constexpr const auto &enumCases(MacSettingsSection) { return kMacSettingsSectionCases; }

// The sections the sidebar lists: all but the replacement diagnostics, which
// no control of the window opens.
const QList<MacSettingsSection> &sidebarSections();

// The page's title in both languages.
BilingualText sectionTitle(MacSettingsSection section);

// The symbol the sidebar shows beside the title.
QString sectionSystemImage(MacSettingsSection section);

} // namespace quill
