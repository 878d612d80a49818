#pragma once

#include "platform/locale/TextPicker.h"

namespace quill::InstallerTexts {

// Shown in place of the installer's own error, in the language of the moment it failed.
inline constexpr BilingualText installFailed{u"安装未完成，请重试。", u"Installation could not be completed. Try again."};
inline constexpr BilingualText uninstallFailed{u"卸载未完成，请重试。", u"Uninstall could not be completed. Try again."};
// The work under way, on the button that started it and in the status.
inline constexpr BilingualText installing{u"正在安装…", u"Installing…"};
inline constexpr BilingualText uninstalling{u"正在卸载…", u"Uninstalling…"};
// Follows a number of credits; the same for every count.
inline constexpr BilingualText creditsUnit{u" 积分", u" credits"};

} // namespace quill::InstallerTexts
