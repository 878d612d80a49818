#pragma once

#include "platform/locale/TextPicker.h"

namespace quill::SettingsWindowTexts {

// The required-update screen.
inline constexpr BilingualText updateRequiredTitle{u"需要更新", u"Update Required"};
inline constexpr BilingualText updateRequiredMessage{u"此版本已不再支持转换。请更新后继续使用。",
                                                     u"This version no longer supports conversion. Update to continue."};
inline constexpr BilingualText updateApp{u"更新应用", u"Update App"};

// The first-run guide's sheet, as a screen reader names it.
inline constexpr BilingualText guideName{u"首次设置", u"Setup Guide"};

// The sidebar's list, as a screen reader names it.
inline constexpr BilingualText sidebarSections{u"设置分区", u"Settings sections"};

// The sidebar's update marker and version footer.
inline constexpr BilingualText updateAvailable{u"有可用更新", u"Update available"};
inline constexpr BilingualText currentVersionTooltip{u"当前版本", u"Current version"};
inline constexpr BilingualText openOverviewToUpdateTooltip{u"打开概览以更新应用", u"Open Overview to update the app"};
// "%1 (%2)": version and build.
inline constexpr BilingualText versionAccessibleName{u"版本 %1 (%2)", u"Version %1 (%2)"};
inline constexpr BilingualText updateAvailableAccessibleSuffix{u"，有可用更新", u", update available"};

// A section whose page this build does not have yet.
inline constexpr BilingualText pageUnavailable{u"此页面暂不可用。", u"This page is not available yet."};

} // namespace quill::SettingsWindowTexts
