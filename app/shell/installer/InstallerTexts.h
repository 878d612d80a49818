#pragma once

#include "platform/locale/TextPicker.h"

namespace quill::InstallerTexts {

// Shown in place of the installer's own error, in the language of the
// moment it failed; "%1" is one of the reasons below.
inline constexpr BilingualText installFailed{u"安装未完成：%1请重试。", u"Installation could not be completed: %1 Try again."};
inline constexpr BilingualText uninstallFailed{u"卸载未完成：%1请重试。", u"Uninstall could not be completed: %1 Try again."};
// What failed, by the installer's error.
inline constexpr BilingualText registrationFailedReason{u"IBus 未能注册输入法。",
                                                        u"IBus could not register the input method."};
inline constexpr BilingualText enablingFailedReason{u"更新后未能重新启用输入源。",
                                                    u"The input source could not be enabled again after the update."};
inline constexpr BilingualText selectionFailedReason{u"更新后未能重新选中 Quillvane。",
                                                     u"Quillvane could not be selected again after the update."};
inline constexpr BilingualText disableFailedReason{
    u"未能从输入源中移除 Quillvane。请先切换到其他输入源。",
    u"Quillvane could not be taken out of the input sources. Switch to another input source first."};
inline constexpr BilingualText capsLockCleanupFailedReason{u"未能恢复键盘的 Caps Lock 选项。",
                                                           u"The keyboard’s Caps Lock options could not be given back."};
inline constexpr BilingualText bundleMissingReason{u"本应用没有附带输入法。",
                                                   u"This copy of Quillvane carries no input method."};
inline constexpr BilingualText invalidBundleReason{u"本应用附带的输入法无法安装。",
                                                   u"The input method this copy of Quillvane carries cannot be installed."};
inline constexpr BilingualText sourceNotFoundReason{u"IBus 注册后没有列出输入法。",
                                                    u"IBus did not list the input method after registering it."};
inline constexpr BilingualText registrationHiddenReason{
    u"IBus 读取的是管理员的注册缓存，其中没有 Quillvane，需由管理员移除该缓存。",
    u"IBus reads an administrator’s registry cache that does not list Quillvane; an administrator has to remove it."};
inline constexpr BilingualText unusableLocationReason{u"无法从此位置注册输入法。",
                                                      u"The input method cannot be registered from this location."};
inline constexpr BilingualText fileOperationFailedReason{u"有文件无法写入或移除。", u"A file could not be written or removed."};
// The work under way, on the button that started it and in the status.
inline constexpr BilingualText installing{u"正在安装…", u"Installing…"};
inline constexpr BilingualText uninstalling{u"正在卸载…", u"Uninstalling…"};
// What the input method still needs (InputMethodStep), by where it stands:
// the same on the pages and in the guide.
inline constexpr BilingualText installTitle{u"安装并启用输入法", u"Install and Enable the Input Method"};
inline constexpr BilingualText installDetail{
    u"安装输入法组件，然后在“设置 › 键盘 › 输入源”中添加 Quillvane。",
    u"Install the input method, then add Quillvane under Settings › Keyboard › Input Sources."};
inline constexpr BilingualText addInIbusPreferencesDetail{
    u"安装输入法组件，然后在“IBus 首选项”中选择“输入法 › 添加”，在“其他”中选中 Quillvane。",
    u"Install the input method, then in IBus Preferences choose Input Method › Add and pick Quillvane under Other."};
inline constexpr BilingualText installInputMethod{u"安装输入法", u"Install Input Method"};
inline constexpr BilingualText enableTitle{u"启用输入法", u"Enable the Input Method"};
inline constexpr BilingualText enableDetail{
    u"Quillvane 已安装。在“设置 › 键盘 › 输入源”中按“+”，在“其他”中添加 Quillvane。",
    u"Quillvane is installed. Add it under Settings › Keyboard › Input Sources: “+”, then Other."};
inline constexpr BilingualText enableDetailIbus{
    u"Quillvane 已安装。在“IBus 首选项”中选择“输入法 › 添加”，在“其他”中选中 Quillvane。",
    u"Quillvane is installed. In IBus Preferences choose Input Method › Add and pick Quillvane under Other."};
inline constexpr BilingualText enableInSettings{u"在设置中启用", u"Enable in Settings"};
inline constexpr BilingualText enableInIbusPreferences{u"在 IBus 首选项中添加", u"Add in IBus Preferences"};
inline constexpr BilingualText openIbusPreferences{u"打开 IBus 首选项", u"Open IBus Preferences"};
inline constexpr BilingualText ibusNotRunningTitle{u"IBus 没有运行", u"IBus Is Not Running"};
inline constexpr BilingualText ibusNotRunningDetail{
    u"Quillvane 已安装，但 IBus 没有运行，任何应用都无法使用它。启动 IBus 后即可继续。",
    u"Quillvane is installed, but IBus is not running, so no application can reach it. Start IBus to go on."};
inline constexpr BilingualText startIbus{u"启动 IBus", u"Start IBus"};
// IBus's own command (ibus-daemon -drx) replaces a daemon once it answers
// again; one that stays stuck goes with the session.
inline constexpr BilingualText ibusNotAnsweringTitle{u"IBus 没有响应", u"IBus Is Not Responding"};
inline constexpr BilingualText ibusNotAnsweringDetail{
    u"Quillvane 已安装，但 IBus 在运行却没有响应，任何应用都无法使用它。请重新启动 IBus；若仍无响应，请注销后重新登录。",
    u"Quillvane is installed, but IBus is running without responding, so no application can reach it. Restart IBus; "
    u"if it still does not respond, log out and back in."};
inline constexpr BilingualText restartIbus{u"重新启动 IBus", u"Restart IBus"};
// Over the command that starts IBus, or replaces one that does not respond,
// for a terminal: it stands beside both Start and Restart.
inline constexpr BilingualText ibusCommandInTerminal{u"也可以在终端中运行此命令：", u"Or run this command in a terminal:"};
inline constexpr BilingualText copyCommand{u"复制", u"Copy"};
inline constexpr BilingualText repairTitle{u"修复输入法", u"Repair the Input Method"};
inline constexpr BilingualText repairDetail{
    u"Quillvane 已安装，但 IBus 没有列出它。修复安装即可重新注册。",
    u"Quillvane is installed, but IBus does not list it. Repair the installation to register it again."};
inline constexpr BilingualText repairInstallation{u"修复安装", u"Repair Installation"};
inline constexpr BilingualText updateTitle{u"更新输入法", u"Update the Input Method"};
inline constexpr BilingualText updateDetail{u"本应用附带了另一版本的输入法。更新后即可继续。",
                                            u"This app carries another version of the input method. Update it to go on."};
inline constexpr BilingualText updateInputMethod{u"更新输入法", u"Update Input Method"};
inline constexpr BilingualText sourceMissingTitle{u"输入法组件缺失", u"Input Method Missing"};
inline constexpr BilingualText sourceMissingDetail{u"本应用没有附带可安装的输入法。",
                                                   u"This copy of Quillvane carries no input method to install."};
inline constexpr BilingualText openInputMethodSettings{u"查看输入法设置", u"Open Input Method Settings"};
// Where a button's program does not start.
inline constexpr BilingualText keyboardSettingsNotOpened{
    u"无法打开“设置”。请从桌面的菜单中打开“设置 › 键盘 › 输入源”。",
    u"Settings could not be opened. Open Settings › Keyboard › Input Sources from your desktop’s menu."};
inline constexpr BilingualText ibusPreferencesNotOpened{
    u"无法打开“IBus 首选项”（ibus-setup）。请从桌面的菜单中打开它，或安装 ibus 软件包。",
    u"IBus Preferences (ibus-setup) could not be opened. Open it from your desktop’s menu, or install the ibus package."};
// Said once after Start IBus, when the daemon it started runs.
inline constexpr BilingualText ibusStarted{u"IBus 已启动。", u"IBus started."};
inline constexpr BilingualText ibusNotStarted{
    u"无法启动 IBus（ibus-daemon）。请安装 ibus 软件包，或在终端中启动它。",
    u"IBus (ibus-daemon) could not be started. Install the ibus package, or start it in a terminal."};
// Follows a number of credits; the same for every count.
inline constexpr BilingualText creditsUnit{u" 积分", u" credits"};

} // namespace quill::InstallerTexts
