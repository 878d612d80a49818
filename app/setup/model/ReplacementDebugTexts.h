/*
 * Gives the replacement diagnostics page its fixed words, each a Chinese and an English text set
 * at compile time. The Chinese text comes first in each pair; both halves are the same kind of
 * literal, so a swapped pair would still compile and show the wrong language. The page picks the
 * constant that fits its data, and the groups at the end follow the enums in
 * ReplacementDebugStore.h, so a status or path added there needs a pair here.
 */
#pragma once

#include "platform/locale/TextPicker.h"

namespace quill::ReplacementDebugTexts {

// The replacement diagnostics page.
inline constexpr BilingualText pageTitle{u"替换调试", u"Replacement Debug"};
inline constexpr BilingualText pageSubtitle{
    u"查看每个应用使用的替换路径、输入/输出本地历史，并为应用标识选择策略。",
    u"View each app’s replacement path, local input/output history, and choose a policy for its app ID."};
inline constexpr BilingualText recordingHeader{u"调试模式", u"Debug mode"};
inline constexpr BilingualText switchTitle{u"记录替换诊断", u"Record replacement diagnostics"};
// The English text is two literals that the compiler joins, so the space after "up" must stay. The
// limit of 100 rows is stated again in historyFooter; the two change together.
inline constexpr BilingualText switchExplanation{
    u"开启后在本机共享设置中记录应用标识、路径、结果、原因，以及输入/输出文本（最多 100 条历史，单条最长约 4000 字）。不会上传。",
    u"When on, stores app id, path, result, reason, and input/output text on this computer in the shared settings (up "
    u"to 100 history rows, ~4000 chars each). Nothing is uploaded."};
// Recording and clearing are separate acts in the store: clearReplacementDebugData removes the
// lists and leaves the flag as it was.
inline constexpr BilingualText recordingFooter{
    u"关闭后不再写入新的诊断记录；已有记录与文本仍保留，直到你清除它们。敏感内容也会被本地保存，请仅在需要排查时开启。",
    u"When off, new diagnostics are not written. Existing records and text stay until you clear them. Sensitive "
    u"content is stored locally—enable only while debugging."};
inline constexpr BilingualText policiesHeader{u"应用策略", u"App policies"};
inline constexpr BilingualText refresh{u"刷新", u"Refresh"};
inline constexpr BilingualText addPlaceholder{u"应用标识，例如 gedit", u"App ID, such as gedit"};
inline constexpr BilingualText addButton{u"添加应用", u"Add app"};
inline constexpr BilingualText emptyProfiles{
    u"还没有记录。开启调试后执行一次转换，或先添加应用标识。",
    u"No records yet. Turn on debug mode and run a conversion, or add an app ID first."};
inline constexpr BilingualText policyLabel{u"使用策略", u"Policy"};
// One text for each ReplacementDebugOverride value. The names in its enum table are separate, so
// rewording here does not touch them.
inline constexpr BilingualText overrideAutomatic{u"自动", u"Automatic"};
inline constexpr BilingualText overrideRange{u"精确范围替换", u"Exact range"};
inline constexpr BilingualText overrideCaretDelete{u"合成删除", u"Synthetic deletion"};
inline constexpr BilingualText lastPath{u"上次路径", u"Last path"};
inline constexpr BilingualText lastResult{u"上次结果", u"Last result"};
inline constexpr BilingualText verifiedSuitable{u"已确认适合", u"Verified suitable"};
// A profile's lastPath and lastStatus are optional, and one made by the store starts with neither,
// so an absent value needs words of its own.
inline constexpr BilingualText none{u"无", u"None"};
inline constexpr BilingualText notConfirmed{u"尚未确认", u"Not confirmed"};
inline constexpr BilingualText rangeVerified{u"范围已确认", u"Range verified"};
inline constexpr BilingualText syntheticVerified{u"合成已确认", u"Synthetic verified"};
inline constexpr BilingualText notWritten{u"未写入", u"Not written"};
// The profile counts failed and ambiguous results separately; this one label covers both.
inline constexpr BilingualText failedOrAmbiguous{u"失败 / 不确定", u"Failed / ambiguous"};
// The colon belongs to the text, and in English the space after it too, so a reason can follow
// directly.
inline constexpr BilingualText reasonLabel{u"原因：", u"Reason: "};
inline constexpr BilingualText policyFooter{
    u"自动使用当前内置规则。精确范围需要应用支持，失败时不会自动切换；合成删除只在光标位置和删除状态满足条件时执行。",
    u"Automatic uses the current built-in rules. Exact range requires host support and never falls back "
    u"automatically; synthetic deletion runs only when the caret and deletion state meet the safety checks."};
inline constexpr BilingualText historyHeader{u"本地历史", u"Local history"};
inline constexpr BilingualText emptyHistory{
    u"暂无本地历史。开启调试并执行转换后，这里会按时间显示输入与输出。",
    u"No local history yet. After debug mode is on and you convert text, input and output appear here newest first."};
inline constexpr BilingualText noText{u"（无文本）", u"(no text)"};
inline constexpr BilingualText expandTooltip{u"展开或收起", u"Expand or collapse"};
inline constexpr BilingualText historyFooter{
    u"历史仅保存在本机，最多 100 条。展开可查看完整输入/输出；清除诊断会一并删除。",
    u"History stays on this computer (max 100). Expand a row for full input/output. Clear diagnostics deletes it."};
// clearReplacementDebugData removes the profile list along with the history, so the chosen
// policies go too.
inline constexpr BilingualText clearButton{u"清除诊断记录", u"Clear diagnostics"};
inline constexpr BilingualText inputLabel{u"输入", u"Input"};
inline constexpr BilingualText outputLabel{u"输出", u"Output"};
inline constexpr BilingualText inLabel{u"入", u"In"};
inline constexpr BilingualText outLabel{u"出", u"Out"};
// An event's input and output are optional strings: absentText is for no value, emptyString for a
// value of length zero.
inline constexpr BilingualText absentText{u"（无）", u"(none)"};
inline constexpr BilingualText emptyString{u"（空字符串）", u"(empty string)"};
inline constexpr BilingualText emptyPreview{u"（空）", u"(empty)"};

// One text for each of the six ReplacementDebugStatus values. "Sent" says outright that nothing
// was read back, which keeps it apart from "Verified".
inline constexpr BilingualText statusPending{u"进行中", u"Pending"};
inline constexpr BilingualText statusVerified{u"已验证", u"Verified"};
inline constexpr BilingualText statusSent{u"已发送，未读回", u"Sent, not read back"};
inline constexpr BilingualText statusFailed{u"失败", u"Failed"};
inline constexpr BilingualText statusAmbiguous{u"状态不确定", u"Ambiguous"};
inline constexpr BilingualText statusNotWritten{u"未写入", u"Not written"};

inline constexpr BilingualText pathRange{u"精确范围", u"Exact range"};
inline constexpr BilingualText pathCaretDelete{u"合成删除", u"Synthetic deletion"};
// Worded like statusNotWritten and the counter label notWritten, but kept apart so that a path, a
// status and a count can be reworded alone.
inline constexpr BilingualText pathNotWritten{u"未写入", u"Not written"};

} // namespace quill::ReplacementDebugTexts
