#pragma once

#include "platform/locale/TextPicker.h"

namespace quill::ControlPlaneTexts {

// Raised by the sign-in flow itself, in the interface language of the moment.
inline constexpr BilingualText signInCodeExpired{u"登录码已过期，请重试。", u"The sign-in code expired. Try again."};
inline constexpr BilingualText signInDenied{u"登录请求被拒绝。", u"The sign-in request was denied."};
inline constexpr BilingualText sessionExpired{u"登录已过期，请重新登录。", u"Your session expired. Sign in again."};

} // namespace quill::ControlPlaneTexts
