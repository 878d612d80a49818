#pragma once

#include <QString>

namespace quill {

// A text of the account store in both interface languages.
struct AccountText {
    const char16_t *chinese;
    const char16_t *english;
};

namespace AccountTexts {
inline constexpr AccountText signInFirst{u"请先登录。", u"Sign in first."};
inline constexpr AccountText signInCodeExpired{u"登录码已过期，请重试。", u"The sign-in code expired. Try again."};
inline constexpr AccountText signedOut{u"已退出登录并移除本地访问凭证。", u"Signed out and removed local access credentials."};
inline constexpr AccountText revocationFailed{
    u"本地访问凭证已移除，但服务端会话未能撤销。",
    u"Local access credentials were removed, but the server session could not be revoked."};
inline constexpr AccountText accountDeleted{u"账号已删除。", u"Your account was deleted."};
inline constexpr AccountText deletionNotConfirmed{
    u"本地访问凭证已移除，但服务端尚未确认账号删除。请重新登录后重试。",
    u"Local access credentials were removed, but account deletion was not confirmed. Sign in again to retry."};
inline constexpr AccountText catalogUnavailable{u"在线目录暂不可用，当前显示内置语言包。",
                                                u"Online catalog unavailable. Showing built-in packs."};
} // namespace AccountTexts

} // namespace quill
