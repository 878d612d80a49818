#pragma once

#include "platform/keyboard/KeyboardOptionStore.h"

#include <QStringList>

#include <array>
#include <expected>
#include <string_view>

namespace quill {

// Our own option while the Caps key is the conversion trigger: the key sends
// no symbol and no Lock, yet still reaches the input method by its key code.
// A "caps:none" the user had before our trigger went in is theirs, and stays.
inline const QString kCapsTriggerOption = QStringLiteral("caps:none");

// Every option of the XKB rules that gives the Caps key another role (a
// test rebuilds this list from the installed rules). While our option is in
// place they must be out of the list, not merely outranked: "ctrl:nocaps"
// wins over "caps:none" whatever their order.
inline constexpr std::array<std::u16string_view, 23> kCapsMovingOptions{
    u"caps:shiftlock",       u"caps:swapescape",     u"caps:escape",           u"caps:escape_shifted_capslock",
    u"caps:backspace",       u"caps:super",          u"caps:hyper",            u"caps:menu",
    u"caps:numlock",         u"caps:ctrl_modifier",  u"ctrl:nocaps",           u"ctrl:swapcaps",
    u"ctrl:swapcaps_hyper",  u"ctrl:ac_ctrl",        u"grp:caps_switch",       u"grp:caps_toggle",
    u"grp:shift_caps_toggle", u"grp:shift_caps_switch", u"grp:alt_caps_toggle", u"lv3:caps_switch",
    u"lv3:caps_switch_latch", u"compose:caps",       u"compose:caps-altgr",
};

// Whether `option` is one of kCapsMovingOptions (compared exactly).
bool movesCapsKey(QStringView option);

// Whether `options`, applied, silence the Caps key: our option is there and
// no option that gives the key another role (which would win over it).
bool capsKeySilencedBy(const QStringList &options);

// The options with our trigger installed: every option that does not touch
// the Caps key, in place and in order, then kCapsTriggerOption. `displaced`
// holds the user's Caps options that had to go, in their order.
struct CapsTriggerInstall {
    QStringList options;
    QStringList displaced;
    bool operator==(const CapsTriggerInstall &) const = default;
};
CapsTriggerInstall capsTriggerInstalled(const QStringList &current);

// The options with our trigger taken out, given `user`: the user's list as it
// was without our trigger (what capsTriggerInstalled was given). Only what the
// install changed is undone. Where the list is still what the install made of
// it, `user` comes back exactly. Where someone changed it since, their change
// stays: our "caps:none" goes unless `user` held one (that one is theirs), and
// the Caps options it displaced come back at their places in `user`, unless
// the list holds a Caps option again (one the user chose meanwhile wins).
QStringList capsTriggerRemoved(const QStringList &current, const QStringList &user);

// Takes our trigger out of the desktop's options as capsTriggerRemoved says,
// `user` being the user's list as the input method recorded it. Writes only
// when that changes the list (`always`: also when it does not, so that the
// write lands after whatever another process sent before), and never when the
// list cannot be read. Returns the list given back and whether it wrote.
//
// The application's uninstall gives the user's keyboard back with the
// input method's record, which goes once the list is saved:
//
//     CapsOptionRecord record(suites);
//     const auto removed = removeCapsTrigger(store, record.load().value_or(QStringList()));
//     if (removed.has_value() && store.flush(kOptionListSaveWait) == OptionListSave::saved)
//         record.clear();
//     else
//         ... fail: the list was not touched (removed.error()), or not saved
struct CapsTriggerRemoval {
    QStringList options;
    bool written = false;
    bool operator==(const CapsTriggerRemoval &) const = default;
};
std::expected<CapsTriggerRemoval, KeyboardOptionError> removeCapsTrigger(KeyboardOptionStore &store,
                                                                         const QStringList &user, bool always = false);

// After a put-back of ours that gave `putBack` back was saved: whether our
// option is in the list again although that put-back took it out. Another
// engine of ours, started while this one ends, has put it in since, and the
// record of the user's list stays for that engine.
bool capsTriggerBackSince(KeyboardOptionStore &store, const QStringList &putBack);

} // namespace quill
