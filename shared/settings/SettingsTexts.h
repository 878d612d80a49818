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

// A check that passed, with settings that refused the write (a full disk, a
// read-only or locked file) after the keyring took the key, which it then
// had back: on the account page.
inline constexpr BilingualText ownKeySettingsNotStored{
    u"连接正常，但设置未能保存（磁盘已满，或设置文件为只读或被锁定），因此仍使用之前的连接。请释放磁盘空间或检查 ~/.config/quillvane 的权限，然后再次点击“检查连接”。",
    u"The connection works, but the settings could not be saved (the disk is full, or the settings file is read-only "
    u"or locked), so the earlier connection stays. Free some disk space or check the permissions of "
    u"~/.config/quillvane, then press Check Connection again."};

// The same, where the keyring or the settings then refused to have their
// earlier content back.
inline constexpr BilingualText ownKeySettingsStoredInPart{
    u"连接正常，但设置未能保存（磁盘已满，或设置文件为只读或被锁定），且无法恢复之前的连接：新的 API Key 可能已在密钥环中，而设置仍是之前的服务地址和模型。请释放磁盘空间或检查 ~/.config/quillvane 的权限，然后再次点击“检查连接”。",
    u"The connection works, but the settings could not be saved (the disk is full, or the settings file is "
    u"read-only or locked), and the earlier connection could not be put back: the keyring may hold the new API key "
    u"while the settings hold the earlier service address and model. Free some disk space or check the "
    u"permissions of ~/.config/quillvane, then press Check Connection again."};

// The locale that writes relative moments in the interface language.
inline constexpr BilingualText relativeDateLocale{u"zh_CN", u"en_US"};

} // namespace quill::SettingsTexts
