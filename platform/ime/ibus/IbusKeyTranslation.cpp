#include "IbusKeyTranslation.h"

#include <array>

namespace quill {

namespace {

struct KeyEntry {
    quint32 keyval;
    quint16 keyCode;
    quint32 evdev; // 0: never sent by us
};

// Every key symbol the controller distinguishes. The first entry of a
// virtual key is the one we send.
constexpr std::array<KeyEntry, 27> kKeys{{
    {IBUS_KEY_Return, VirtualKey::returnKey, 28},
    {IBUS_KEY_ISO_Enter, VirtualKey::returnKey, 0},
    {IBUS_KEY_Tab, VirtualKey::tab, 15},
    {IBUS_KEY_ISO_Left_Tab, VirtualKey::tab, 0},
    {IBUS_KEY_BackSpace, VirtualKey::deleteBackward, 14},
    {IBUS_KEY_Escape, VirtualKey::escape, 1},
    {IBUS_KEY_Caps_Lock, VirtualKey::capsLock, 0},
    {IBUS_KEY_KP_Enter, VirtualKey::keypadEnter, 0},
    {IBUS_KEY_F19, VirtualKey::f19, 0},
    {IBUS_KEY_F20, VirtualKey::f20, 0},
    {IBUS_KEY_Home, VirtualKey::home, 102},
    {IBUS_KEY_KP_Home, VirtualKey::home, 0},
    {IBUS_KEY_Page_Up, VirtualKey::pageUp, 104},
    {IBUS_KEY_KP_Page_Up, VirtualKey::pageUp, 0},
    {IBUS_KEY_Delete, VirtualKey::deleteForward, 111},
    {IBUS_KEY_KP_Delete, VirtualKey::deleteForward, 0},
    {IBUS_KEY_End, VirtualKey::end, 107},
    {IBUS_KEY_KP_End, VirtualKey::end, 0},
    {IBUS_KEY_Page_Down, VirtualKey::pageDown, 109},
    {IBUS_KEY_KP_Page_Down, VirtualKey::pageDown, 0},
    {IBUS_KEY_Left, VirtualKey::leftArrow, 105},
    {IBUS_KEY_KP_Left, VirtualKey::leftArrow, 0},
    {IBUS_KEY_Right, VirtualKey::rightArrow, 106},
    {IBUS_KEY_KP_Right, VirtualKey::rightArrow, 0},
    {IBUS_KEY_Down, VirtualKey::downArrow, 108},
    {IBUS_KEY_Up, VirtualKey::upArrow, 103},
    {IBUS_KEY_KP_Up, VirtualKey::upArrow, 0},
}};

struct ModifierEntry {
    quint32 state;
    quint32 flag;
};

// Super reaches us as SUPER, MOD4 or both depending on the toolkit.
constexpr std::array<ModifierEntry, 6> kModifiers{{
    {IBUS_LOCK_MASK, ModifierFlag::capsLock},
    {IBUS_SHIFT_MASK, ModifierFlag::shift},
    {IBUS_CONTROL_MASK, ModifierFlag::control},
    {IBUS_MOD1_MASK, ModifierFlag::option},
    {IBUS_SUPER_MASK, ModifierFlag::command},
    {IBUS_MOD4_MASK, ModifierFlag::command},
}};

// Keys that only change the modifier state: Shift, Control, Caps and Shift
// Lock, Meta, Alt, Super and Hyper (both sides); the ISO lock, level and group
// keys; Mode_switch and Num Lock. IBus hands them to the engine as keys of
// their own.
bool isModifierKeyval(quint32 keyval)
{
    return (keyval >= IBUS_KEY_Shift_L && keyval <= IBUS_KEY_Hyper_R)
        || (keyval >= IBUS_KEY_ISO_Lock && keyval <= IBUS_KEY_ISO_Level5_Lock) || keyval == IBUS_KEY_Mode_switch
        || keyval == IBUS_KEY_Num_Lock;
}

quint16 keyCodeFor(quint32 keyval)
{
    for (const KeyEntry &entry : kKeys) {
        if (entry.keyval == keyval)
            return entry.keyCode;
    }
    return VirtualKey::noKey;
}

QString charactersFor(quint32 keyval)
{
    const char32_t unicode = ibus_keyval_to_unicode(keyval);
    if (unicode == 0)
        return {};
    return QString::fromUcs4(&unicode, 1);
}

} // namespace

quint32 modifierFlagsForState(quint32 state)
{
    quint32 flags = 0;
    for (const ModifierEntry &entry : kModifiers) {
        if (state & entry.state)
            flags |= entry.flag;
    }
    return flags;
}

bool isModifierKey(IbusKey key)
{
    return key.keycode != kCapsKeyCode && isModifierKeyval(key.keyval);
}

InputEvent inputEventForKeyPress(IbusKey key)
{
    InputEvent event;
    event.kind = isModifierKey(key) ? InputEventKind::flagsChanged : InputEventKind::keyDown;
    event.keyCode = key.keycode == kCapsKeyCode ? VirtualKey::f20 : keyCodeFor(key.keyval);
    event.modifierFlags = modifierFlagsForState(key.state);
    // What an Alt chord makes is the application's: a mnemonic or shortcut
    // takes it whole, a field may take the letter. It types nothing known.
    if (!(key.state & IBUS_MOD1_MASK))
        event.characters = charactersFor(key.keyval);
    event.isSynthetic = (key.state & IBUS_FORWARD_MASK) != 0;
    return event;
}

// Control_L on evdev's KEY_LEFTCTRL; a release carries its own modifier.
IbusKey chordMaskKeyPress(quint32 state)
{
    return IbusKey{IBUS_KEY_Control_L, 29, state & ~quint32(IBUS_RELEASE_MASK)};
}

IbusKey chordMaskKeyRelease(quint32 state)
{
    return IbusKey{IBUS_KEY_Control_L, 29, state | IBUS_CONTROL_MASK | IBUS_RELEASE_MASK};
}

std::optional<IbusKey> ibusKeyPress(quint16 keyCode, quint32 modifierFlags)
{
    for (const KeyEntry &entry : kKeys) {
        if (entry.keyCode != keyCode)
            continue;
        if (entry.evdev == 0)
            return std::nullopt;
        quint32 state = 0;
        for (const ModifierEntry &modifier : kModifiers) {
            // Command goes out as SUPER alone; MOD4 only ever comes in.
            if ((modifierFlags & modifier.flag) && modifier.state != IBUS_MOD4_MASK)
                state |= modifier.state;
        }
        return IbusKey{entry.keyval, entry.evdev, state};
    }
    return std::nullopt;
}

} // namespace quill
