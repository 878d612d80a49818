#pragma once

#include "platform/locale/TextPicker.h"

namespace quill::InstallerTexts {

// Shown in place of the installer's own error, in the language of the moment it failed.
inline constexpr BilingualText installFailed{u"安装未完成，请重试。", u"Installation could not be completed. Try again."};
inline constexpr BilingualText uninstallFailed{u"卸载未完成，请重试。", u"Uninstall could not be completed. Try again."};
// The work under way, on the button that started it and in the status.
inline constexpr BilingualText installing{u"正在安装…", u"Installing…"};
inline constexpr BilingualText uninstalling{u"正在卸载…", u"Uninstalling…"};
// The setup steps where the desktop adds input sources in IBus Preferences,
// and where IBus does not run: the same on the pages and in the guide.
inline constexpr BilingualText addInIbusPreferencesDetail{
    u"安装输入法组件，然后在“IBus 首选项”中选择“输入法 › 添加”，在“其他”中选中 Quillvane。",
    u"Install the input method, then in IBus Preferences choose Input Method › Add and pick Quillvane under Other."};
inline constexpr BilingualText openIbusPreferences{u"打开 IBus 首选项", u"Open IBus Preferences"};
inline constexpr BilingualText ibusNotRunningDetail{
    u"Quillvane 已安装，但 IBus 没有运行，任何应用都无法使用它。启动 IBus 后即可继续。",
    u"Quillvane is installed, but IBus is not running, so no application can reach it. Start IBus to go on."};
inline constexpr BilingualText startIbus{u"启动 IBus", u"Start IBus"};
// Follows a number of credits; the same for every count.
inline constexpr BilingualText creditsUnit{u" 积分", u" credits"};

} // namespace quill::InstallerTexts
