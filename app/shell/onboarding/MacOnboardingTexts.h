#pragma once

#include "app/shell/installer/InstallerTexts.h"
#include "platform/locale/TextPicker.h"
#include "shared/account/store/AccountTexts.h"
#include "shared/settings/SettingsTexts.h"

// The texts of the first-run flow: its frame, the four pages and the setup
// checklist. Places are named as a Linux desktop names them: GNOME's
// Settings › Keyboard › Input Sources, IBus Preferences elsewhere (Input
// Method › Add › Other, as IBus's own tool names them), this computer.
namespace quill::MacOnboardingTexts {

// ---- frame ----
inline constexpr BilingualText productName{u"Quillvane", u"Quillvane"};
// "%1" is the page's number, "%2" the number of pages: the guide's own pages,
// not the setup steps the overview counts.
inline constexpr BilingualText stepCounter{u"第 %1 页，共 %2 页", u"Page %1 of %2"};
// The guide as a screen reader names it on a page, as an assistant's window
// takes its page's title: "%1" the guide's name, "%2" the page's title.
inline constexpr BilingualText guideOnPage{u"%1：%2", u"%1: %2"};
inline constexpr BilingualText back{u"返回", u"Back"};
inline constexpr BilingualText setUpLater{u"稍后设置", u"Set Up Later"};
inline constexpr BilingualText startSetup{u"开始设置", u"Start Setup"};
inline constexpr BilingualText continueSetup{u"继续", u"Continue"};
inline constexpr BilingualText finishSetup{u"完成设置", u"Finish Setup"};

// ---- welcome ----
inline constexpr BilingualText tagline{u"AI 转换键盘：输入拼音、罗马字或不带重音的文字，一键写成目标文字。",
                                       u"The AI conversion keyboard: type Pinyin, Romaji, or unaccented text and "
                                       u"turn it into the intended writing in place."};
inline constexpr BilingualText convertTitle{u"转换", u"Convert"};
inline constexpr BilingualText convertDetail{
    u"把拼音、罗马字和混合语言转换成目标文字。",
    u"Transform Pinyin, Romaji, and mixed-language input into the intended writing."};
inline constexpr BilingualText polishTitle{u"润色", u"Polish"};
inline constexpr BilingualText polishDetail{u"改善选中文字的表达，同时保留原意。",
                                            u"Rewrite selected text while preserving its meaning."};
inline constexpr BilingualText explainTitle{u"解释", u"Explain"};
inline constexpr BilingualText explainDetail{u"解释选中文字，不替换原文。",
                                             u"Explain selected text without replacing the original."};
inline constexpr BilingualText scopeNote{u"转换处理当前段落；润色和解释处理你选择的文字。",
                                         u"Convert processes the current paragraph; Polish and Explain process "
                                         u"selected text."};
inline constexpr BilingualText usageDataTitle{u"共享产品使用数据", u"Share product usage data"};
inline constexpr BilingualText usageDataDetail{
    u"产品使用数据不包含你的输入、输出、邮箱、剪贴板内容或凭据。",
    u"Product usage data does not include your input, output, email, clipboard contents, or credentials."};

// ---- setup ----
inline constexpr BilingualText setupTitle{u"完成必要设置", u"Complete Required Setup"};
inline constexpr BilingualText setupSubtitle{u"Quillvane 会显示当前还需要完成的设置。",
                                             u"Quillvane shows the next setup item that is still required."};
inline constexpr BilingualText readyTitle{u"必要设置已完成", u"Required setup is complete"};
inline constexpr BilingualText readyDetail{u"输入法和 AI 服务已可使用。", u"The input method and AI service are ready."};

inline constexpr BilingualText consentTitle{u"允许 AI 文本处理", u"Allow AI Text Processing"};
inline constexpr BilingualText consentDetail{
    u"转换会发送当前段落；润色和解释会发送你选择的文字。",
    u"Convert sends the current paragraph; Polish and Explain send selected text."};
inline constexpr BilingualText consentAction{u"允许", u"Allow"};
inline constexpr BilingualText openKeyboardSettings{u"打开键盘设置", u"Open Keyboard Settings"};
inline constexpr BilingualText accountTitle{u"登录 Quillvane", u"Sign In to Quillvane"};
inline constexpr BilingualText accountDetail{u"登录后可获得账号访问凭证。",
                                             u"Sign in to obtain account access on this computer."};
inline constexpr BilingualText accountAction{u"登录", u"Sign In"};
inline constexpr const BilingualText &useOwnKeyInstead = AccountTexts::useOwnKeyInstead;
inline constexpr BilingualText creditsTitle{u"检查积分状态", u"Check Credit Status"};
inline constexpr BilingualText creditsDetail{u"正在读取当前账号的积分状态。",
                                             u"Reading the current account credit status."};
inline constexpr BilingualText openAccount{u"打开账号与积分", u"Open Account & Credits"};
inline constexpr BilingualText serviceTitle{u"连接 AI 服务", u"Connect AI Service"};
inline constexpr BilingualText serviceDetail{u"当前电脑尚未取得可用的 AI 服务凭证。",
                                             u"This computer has not obtained a usable AI service credential."};
inline constexpr BilingualText connectionTitle{u"连接自带 API Key", u"Connect Your API Key"};
inline constexpr BilingualText connectionDetail{
    u"填写服务地址、模型和 API Key，并完成连接测试。",
    u"Enter the service URL, model, and API key, then test the connection."};
// A button's reason as it is read with it: "%1" the card's title, "%2" its detail.
inline constexpr BilingualText reasonThenDetail{u"%1。%2", u"%1. %2"};
inline constexpr BilingualText openConnection{u"打开连接设置", u"Open Connection Settings"};
// Everything is entered and the check passed, but the keyring would not
// store the key: the check, once the keyring takes it, is what is left.
inline constexpr const BilingualText &keyNotStoredDetail = SettingsTexts::ownKeyNotStored;
inline constexpr BilingualText checkConnection{u"检查连接", u"Check Connection"};

inline constexpr BilingualText updateRequiredTitle{u"需要更新", u"Update Required"};
inline constexpr BilingualText updateRequiredDetail{u"更新后继续设置。", u"Update before continuing setup."};
inline constexpr BilingualText updateApp{u"更新应用", u"Update App"};
inline constexpr BilingualText networkAccessTitle{u"需要网络访问", u"Network Access Required"};
inline constexpr BilingualText networkAccessDetail{u"在设置中允许输入法访问网络。",
                                                   u"Allow the input method to access the network in Settings."};
inline constexpr BilingualText outOfCreditsTitle{u"积分已用完", u"Out of Credits"};
inline constexpr BilingualText outOfCreditsDetail{u"获取积分后继续设置。", u"Add credits before continuing setup."};
inline constexpr BilingualText connectionFailedTitle{u"连接失败", u"Connection Failed"};
inline constexpr BilingualText connectionFailedDetail{u"检查服务地址、模型和 API Key。",
                                                      u"Check the service URL, model, and API key."};

// ---- shortcuts ----
inline constexpr BilingualText shortcutsTitle{u"选择快捷键", u"Choose Shortcuts"};
inline constexpr BilingualText shortcutsSubtitle{
    u"至少保留一种转换快捷键。Alt+Caps Lock 或 Alt+Shift+Return 打开操作菜单。",
    u"Keep at least one Convert shortcut enabled. Alt+Caps Lock or Alt+Shift+Return opens the action menu."};
// Where the Caps key does not convert (a desktop that does not apply GNOME's
// keyboard options), the page promises nothing of it: with Alt+Return on it
// has no Convert shortcut to offer, and says so in place of the switches;
// with Alt+Return off it offers only that.
inline constexpr BilingualText shortcutsSubtitleHere{
    u"在此桌面上 Caps Lock 键照常锁定大写，因此由 Alt+Return 转换并保持开启，没有可选择的转换快捷键。"
    u"Alt+Shift+Return 打开操作菜单。",
    u"On this desktop Caps Lock keeps locking capitals, so Alt+Return converts and stays on: there is no Convert "
    u"shortcut to choose. Alt+Shift+Return opens the action menu."};
inline constexpr BilingualText shortcutsSubtitleTurnOnAltReturn{
    u"在此桌面上 Caps Lock 键照常锁定大写，只有 Alt+Return 能转换：请在下方开启它。Alt+Shift+Return 打开操作菜单。",
    u"On this desktop Caps Lock keeps locking capitals, so only Alt+Return can convert: turn it on below. "
    u"Alt+Shift+Return opens the action menu."};
inline constexpr BilingualText convertSection{u"转换当前段落", u"Convert Current Paragraph"};
inline constexpr BilingualText capsLockTitle{u"Caps Lock 键", u"Caps Lock"};
inline constexpr BilingualText capsLockDetail{u"短按转换当前段落；Alt+Caps Lock 打开操作菜单。",
                                              u"Press once to convert; Alt+Caps Lock opens the action menu."};
inline constexpr BilingualText optionReturnTitle{u"Alt+Return", u"Alt+Return"};
inline constexpr BilingualText optionReturnDetail{u"按 Alt+Return 转换；按 Alt+Shift+Return 打开操作菜单。",
                                                  u"Alt+Return converts; Alt+Shift+Return opens the action menu."};
inline constexpr BilingualText actionMenuSection{u"操作菜单", u"Action Menu"};
inline constexpr BilingualText actionMenuTitle{u"转换、润色和解释", u"Convert, Polish, and Explain"};
inline constexpr BilingualText actionMenuDetail{u"使用 Alt+Caps Lock 或 Alt+Shift+Return 打开。",
                                                u"Open with Alt+Caps Lock or Alt+Shift+Return."};
inline constexpr BilingualText actionMenuDetailHere{u"使用 Alt+Shift+Return 打开。", u"Open with Alt+Shift+Return."};

// ---- practice ----
inline constexpr BilingualText practiceTitle{u"试用 Quillvane", u"Try Quillvane"};
// The practice field, as a screen reader names it.
inline constexpr BilingualText practiceField{u"练习输入框", u"Practice field"};
// "%1" names the Convert keys that are switched on (practiceKeysBoth: both).
inline constexpr BilingualText practiceSubtitle{u"切换到 Quillvane 输入法，在下方文本框中输入，然后按 %1。",
                                                u"Switch to the Quillvane input method, type in the field below, then "
                                                u"press %1."};
inline constexpr BilingualText practiceKeysBoth{u"%1 或 %2", u"%1 or %2"};
// Both Convert keys switched off (a stored state the shortcuts page never leaves).
inline constexpr BilingualText practiceSubtitleNoKey{
    u"切换到 Quillvane 输入法，在下方文本框中输入，然后使用你选择的转换快捷键。",
    u"Switch to the Quillvane input method, type in the field below, then use your selected Convert shortcut."};
// Only Caps Lock switched on, on a desktop where the Caps key does not convert.
inline constexpr BilingualText practiceSubtitleTurnOnAltReturn{
    u"此桌面上 Caps Lock 键不会转换。请在快捷键中开启 Alt+Return，然后在下方文本框中输入并按 Alt+Return。",
    u"Caps Lock does not convert on this desktop. Turn on Alt+Return under Shortcuts, type in the field below, then "
    u"press Alt+Return."};
inline constexpr BilingualText practiceCompleted{u"转换已完成", u"Conversion completed"};
inline constexpr BilingualText practiceWaiting{u"等待转换结果", u"Waiting for a converted result"};
// How the last action in the practice field ended, as the input method told
// it, where it did not convert.
inline constexpr BilingualText practiceUnchanged{u"已转换：文字没有变化", u"Converted: the text stayed the same"};
inline constexpr BilingualText practiceNothingConverted{u"没有转换任何文字", u"Nothing was converted"};
inline constexpr BilingualText practiceBusy{u"未转换：上一次转换仍在进行", u"Not converted: the last conversion is still running"};
inline constexpr BilingualText practiceNotReplaced{u"转换失败：文字未替换", u"Conversion failed: text was not replaced"};
inline constexpr BilingualText practiceNetworkUnavailable{u"转换失败：网络不可用", u"Conversion failed: network unavailable"};
inline constexpr BilingualText practiceAIServiceError{u"转换失败：AI 服务错误", u"Conversion failed: AI service error"};
inline constexpr BilingualText practiceSetupRequired{u"转换失败：需要完成设置", u"Conversion failed: setup required"};
inline constexpr BilingualText practiceUpdateRequired{u"转换失败：需要更新", u"Conversion failed: update required"};
inline constexpr BilingualText practiceConsentDeclined{u"未转换：未允许 AI 文本处理",
                                                       u"Not converted: AI text processing was not allowed"};
// In place of waiting, where this window's field cannot reach IBus. The
// step lets the user finish after trying another application; IBus itself
// runs by then (else the flow is back at setup, whose card starts it).
inline constexpr BilingualText practiceNoIbus{
    u"本窗口打开时 IBus 没有运行，在这里输入的内容不会到达 Quillvane。请在其他应用中试用 Quillvane，然后按“完成设置”；"
    u"或重新打开 Quillvane，在这里试用。",
    u"This window opened while IBus was not running, so nothing typed here reaches Quillvane. Try Quillvane in "
    u"another application, then press Finish Setup; or open Quillvane again to try it here."};
inline constexpr BilingualText practiceIbusSilent{
    u"本窗口打开时 IBus 没有响应，在这里输入的内容不会到达 Quillvane。请在其他应用中试用 Quillvane，然后按“完成设置”；"
    u"或重新打开 Quillvane，在这里试用。",
    u"This window opened while IBus was not responding, so nothing typed here reaches Quillvane. Try Quillvane in "
    u"another application, then press Finish Setup; or open Quillvane again to try it here."};
// "%1": the input-method module the window was started with.
inline constexpr BilingualText practiceOtherModule{
    u"本窗口使用输入法模块“%1”（QT_IM_MODULE），它不连接 IBus。请在其他应用中试用 Quillvane，然后按“完成设置”；"
    u"或用 QT_IM_MODULE=ibus 重新打开 Quillvane。",
    u"This window uses the input-method module “%1” (QT_IM_MODULE), which does not reach IBus. Try Quillvane in "
    u"another application, then press Finish Setup; or open Quillvane again with QT_IM_MODULE=ibus."};
// The window's field reaches IBus, but another input source is active: how
// to switch to Quillvane, on GNOME and on any other desktop (IBus's panel).
inline constexpr BilingualText practiceOtherSourceGnome{
    u"Quillvane 现在不是当前输入法，在这里输入的内容不会到达它。请按 Super+空格键（或在顶栏的输入法菜单中）切换到 Quillvane。",
    u"Quillvane is not the active input source now, so nothing typed here reaches it. Switch to Quillvane with "
    u"Super+Space (or in the input-source menu of the top bar)."};
// IBus's own shortcut switches wherever IBus runs; a desktop without a panel
// (openbox alone) shows no menu.
inline constexpr BilingualText practiceOtherSourceIbus{
    u"Quillvane 现在不是当前输入法，在这里输入的内容不会到达它。请按 IBus 的快捷键 Super+空格键切换到 Quillvane"
    u"（面板上有键盘图标时，也可在 IBus 菜单中选择）。",
    u"Quillvane is not the active input source now, so nothing typed here reaches it. Switch to Quillvane with "
    u"Super+Space, IBus's shortcut (or in the IBus menu, where a panel shows its keyboard icon)."};
inline constexpr BilingualText practiceHint{u"操作菜单：Alt+Caps Lock 或 Alt+Shift+Return。",
                                            u"Action menu: Alt+Caps Lock or Alt+Shift+Return."};
inline constexpr BilingualText practiceHintByReturn{u"操作菜单：Alt+Shift+Return。", u"Action menu: Alt+Shift+Return."};

} // namespace quill::MacOnboardingTexts
