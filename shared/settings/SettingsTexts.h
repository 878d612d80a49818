#pragma once

#include "platform/locale/TextPicker.h"

namespace quill::SettingsTexts {

// The key's expiry; %1 is the relative moment without a final period
// ("in 6 days", "2 hr. ago", "6天后").
inline constexpr BilingualText keyExpired{u"此 Key 已于%1过期", u"This key expired %1."};
inline constexpr BilingualText keyExpiresSoon{u"此 Key %1到期，建议尽快更换", u"This key expires %1. Replace it soon."};
inline constexpr BilingualText keyExpires{u"此 Key 约%1到期", u"This key expires %1."};

// A check that passed, with an own key the keyring would not store: on the
// account page and on the overview.
inline constexpr BilingualText ownKeyNotStored{
    u"连接正常，但 API Key 未能保存到密钥环。请解锁密钥环；如果还没有默认密钥环，请先创建一个，然后再次点击“检查连接”。",
    u"The connection works, but the API key could not be saved in the keyring. Unlock the keyring, or create a "
    u"default keyring if there is none, then press Check Connection again."};

// A check that passed, with a keyring that locked while the connection was
// saved and kept part of it: on the account page.
inline constexpr BilingualText ownKeyStoredInPart{
    u"连接正常，但保存时密钥环被锁定，只保存了其中一部分：设置中仍是之前的服务地址和模型。请解锁密钥环，然后再次点击“检查连接”保存其余部分。",
    u"The connection works, but the keyring locked while it was being saved, and only part of it was stored: the "
    u"settings still hold the earlier service address and model. Unlock the keyring, then press Check Connection "
    u"again to store the rest."};

// The locale that writes relative moments in the interface language.
inline constexpr BilingualText relativeDateLocale{u"zh_CN", u"en_US"};

} // namespace quill::SettingsTexts
