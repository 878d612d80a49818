#pragma once

#include "platform/locale/TextPicker.h"

namespace quill::SettingsTexts {

// The key's expiry; %1 is the relative moment without a final period
// ("in 6 days", "2 hr. ago", "6天后").
inline constexpr BilingualText keyExpired{u"此 Key 已于%1过期", u"This key expired %1."};
inline constexpr BilingualText keyExpiresSoon{u"此 Key %1到期，建议尽快更换", u"This key expires %1. Replace it soon."};
inline constexpr BilingualText keyExpires{u"此 Key 约%1到期", u"This key expires %1."};

// The locale that writes relative moments in the interface language.
inline constexpr BilingualText relativeDateLocale{u"zh_CN", u"en_US"};

} // namespace quill::SettingsTexts
