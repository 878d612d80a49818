#pragma once

#include "platform/locale/TextPicker.h"

namespace quill::AccountTexts {

// The account store's own messages; the sign-in code's expiry is the
// control-plane client's text (ControlPlaneTexts).
inline constexpr BilingualText signInFirst{u"请先登录。", u"Sign in first."};
inline constexpr BilingualText signedOut{u"已退出登录并移除本地访问凭证。", u"Signed out and removed local access credentials."};
inline constexpr BilingualText revocationFailed{
    u"本地访问凭证已移除，但服务端会话未能撤销。",
    u"Local access credentials were removed, but the server session could not be revoked."};
inline constexpr BilingualText accountDeleted{u"账号已删除。", u"Your account was deleted."};
inline constexpr BilingualText deletionNotConfirmed{
    u"本地访问凭证已移除，但服务端尚未确认账号删除。请重新登录后重试。",
    u"Local access credentials were removed, but account deletion was not confirmed. Sign in again to retry."};
// A sign-in under way, wherever it was started: the button's title while the
// code is requested and while the browser's confirmation is awaited, and the
// code to confirm ("%1").
inline constexpr BilingualText openingSignIn{u"正在打开登录…", u"Opening sign-in…"};
inline constexpr BilingualText waitingForBrowser{u"正在等待浏览器确认…", u"Waiting for browser confirmation…"};
inline constexpr BilingualText codeLine{u"在浏览器中登录后确认代码 %1", u"After signing in, confirm code %1 in your browser"};
// Told when the waiting button is pressed: what it waits for ("%1": the
// code) and how to go on, since nothing can start before the code expires.
inline constexpr BilingualText waitingForBrowserHelp{
    u"正在等待你在「登录」打开的浏览器页面中确认代码 %1，确认后这里会自动完成登录。如果该页面已关闭，"
    u"登录会在代码过期后结束，之后可以再次点按「登录」或改用自带 API Key。",
    u"Waiting for you to confirm code %1 in the browser page Sign In opened; the sign-in then finishes here by "
    u"itself. If that page is closed, the sign-in ends once the code expires; then press Sign In again or use "
    u"your own API key."};
// The own-key road beside a sign-in, wherever a sign-in is offered.
inline constexpr BilingualText useOwnKeyInstead{u"改用自带 API Key", u"Use your own API key instead"};
inline constexpr BilingualText catalogUnavailable{u"在线目录暂不可用，当前显示内置语言包。",
                                                  u"Online catalog unavailable. Showing built-in packs."};

} // namespace quill::AccountTexts
