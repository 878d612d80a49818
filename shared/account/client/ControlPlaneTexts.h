#pragma once

#include "platform/locale/TextPicker.h"

namespace quill::ControlPlaneTexts {

// Raised by the sign-in flow itself, in the interface language of the moment.
inline constexpr BilingualText signInCodeExpired{u"登录码已过期，请重试。", u"The sign-in code expired. Try again."};
inline constexpr BilingualText signInDenied{u"登录请求被拒绝。", u"The sign-in request was denied."};
inline constexpr BilingualText sessionExpired{u"登录已过期，请重新登录。", u"Your session expired. Sign in again."};

// What a failed call tells the user when the failure is the transport's or
// ours; a server's own error text is shown as it came. "%1" is a status.
inline constexpr BilingualText timedOut{u"请求超时。", u"The request timed out."};
// Says what failed, not whose: no account service may answer at all.
inline constexpr BilingualText cannotConnect{u"无法连接到 Quillvane 服务。", u"Could not reach the Quillvane service."};
inline constexpr BilingualText connectionClosed{u"网络连接已中断。", u"The network connection was lost."};
inline constexpr BilingualText tlsFailure{u"无法与服务器建立安全连接。", u"A secure connection to the server could not be made."};
inline constexpr BilingualText responseTooLarge{u"服务器的响应过大。", u"The server's answer was too large."};
inline constexpr BilingualText refusedByPolicy{u"请求无法安全发送，已被拒绝。",
                                               u"The request was refused because it would not be sent securely."};
inline constexpr BilingualText invalidRequest{u"请求无效。", u"The request is not valid."};
inline constexpr BilingualText cancelled{u"请求已取消。", u"The request was cancelled."};
inline constexpr BilingualText requestFailed{u"请求失败。", u"The request failed."};
// A server fault (5xx) whose answer names neither a message nor a code of
// its own: what the user can do about it, never a bare status.
inline constexpr BilingualText serviceUnavailable{u"Quillvane 服务暂时不可用，请稍后重试。",
                                                  u"The Quillvane service is unavailable right now. Try again later."};
// The keyring refused to store or give back the account's credentials: what
// the user can do about it.
inline constexpr BilingualText secureStorageFailed{
    u"密钥环未能保存或读取 Quillvane 的登录凭证（错误 %1）。请解锁密钥环；如果还没有默认密钥环，请先创建一个，然后重试。",
    u"The keyring could not save or read Quillvane's sign-in credentials (error %1). Unlock the keyring, or create a "
    u"default keyring if there is none, then try again."};
inline constexpr BilingualText invalidBuild{u"应用的构建号无效。", u"The app build number is invalid."};
inline constexpr BilingualText invalidResponse{u"服务器返回了无效的响应。", u"The server returned an invalid response."};
inline constexpr BilingualText unreadableAnswer{u"无法读取服务器的响应。", u"The server's answer could not be read."};
inline constexpr BilingualText unwritableRequest{u"无法生成请求。", u"The request could not be written."};

} // namespace quill::ControlPlaneTexts
