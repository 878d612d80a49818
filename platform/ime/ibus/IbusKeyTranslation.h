#pragma once

// IBus before Qt: GLib's headers use names that Qt defines as macros.
#include <ibus.h>

#include "platform/ime/InputEvent.h"

#include <optional>

namespace quill {

// A key as IBus carries it: key symbol, evdev key code and modifier state.
struct IbusKey {
    quint32 keyval = 0;
    quint32 keycode = 0;
    quint32 state = 0;
    bool operator==(const IbusKey &) const = default;
};

// The Caps key's code in IBus's key events (evdev's KEY_CAPSLOCK).
inline constexpr quint32 kCapsKeyCode = 58;

// The controller's view of a key press (repetition is the caller's to know).
// The Caps key is VirtualKey::f20, the conversion trigger, whatever symbol the
// layout gives it: while the trigger is armed our option leaves it none. Any
// other modifier key is a flags change.
InputEvent inputEventForKeyPress(IbusKey key);
// A modifier key (press or release) other than the Caps key.
bool isModifierKey(IbusKey key);
quint32 modifierFlagsForState(quint32 state);

// The key an application is sent while Alt is still held after we took a
// key of its chord: a Control press (and its release), which nothing acts
// on, so that the Alt release that follows is no lone Alt tap to it (Firefox
// opens its menu bar on one). `state` is the state
// of the Alt release.
IbusKey chordMaskKeyPress(quint32 state);
IbusKey chordMaskKeyRelease(quint32 state);

// The IBus press of a virtual key with modifier flags, for the keys this
// input method sends to clients; nothing for any other key.
std::optional<IbusKey> ibusKeyPress(quint16 keyCode, quint32 modifierFlags);

} // namespace quill
