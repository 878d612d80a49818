#pragma once

#include <QString>
#include <QtGlobal>

#include <algorithm>

namespace quill {

// Virtual key codes the input controller tests for. Host keys arrive in the
// platform's own key symbols and are translated at the boundary; a key
// outside this table carries `noKey` and is judged by its characters alone.
namespace VirtualKey {
inline constexpr quint16 returnKey = 36;
inline constexpr quint16 tab = 48;
inline constexpr quint16 deleteBackward = 51; // BackSpace
inline constexpr quint16 escape = 53;
inline constexpr quint16 capsLock = 57;
inline constexpr quint16 keypadEnter = 76;
inline constexpr quint16 f19 = 80;
inline constexpr quint16 f20 = 90; // also the Caps key: the conversion trigger
inline constexpr quint16 home = 115;
inline constexpr quint16 pageUp = 116;
inline constexpr quint16 deleteForward = 117;
inline constexpr quint16 end = 119;
inline constexpr quint16 pageDown = 121;
inline constexpr quint16 leftArrow = 123;
inline constexpr quint16 rightArrow = 124;
inline constexpr quint16 downArrow = 125;
inline constexpr quint16 upArrow = 126;
inline constexpr quint16 noKey = 0xFFFF;
} // namespace VirtualKey

// Modifier flags of an event, one bit per modifier.
namespace ModifierFlag {
inline constexpr quint32 capsLock = 0x10000;
inline constexpr quint32 shift = 0x20000;
inline constexpr quint32 control = 0x40000;
inline constexpr quint32 option = 0x80000;  // Alt
inline constexpr quint32 command = 0x100000; // Super
} // namespace ModifierFlag

// A modifier key (Shift, Control, Alt, Super, the lock and level keys)
// arrives as a key of its own, yet changes only the modifier state: it is a
// flags change, never typing.
enum class InputEventKind { keyDown, flagsChanged, pointerDown };

// One event of the focused field as the controller sees it: a key press, a
// modifier key pressed on its own, or a pointer press in the field (which the
// framework reports as a reset).
struct InputEvent {
    InputEventKind kind = InputEventKind::keyDown;
    quint16 keyCode = VirtualKey::noKey;
    quint32 modifierFlags = 0;
    // The text the key produces with its modifiers applied; empty for keys
    // that produce none.
    QString characters;
    // The key is held down and repeating.
    bool isRepeat = false;
    // A key this input method forwarded itself, coming back through the host.
    bool isSynthetic = false;

    bool operator==(const InputEvent &) const = default;
};

// Whether a key press may change a field's text or caret when the field
// gets it: not a lone modifier, not a key of ours, not Escape or a trigger.
// An Alt chord may (its characters are unknown: a field may take the letter).
inline bool mayEditText(const InputEvent &event)
{
    if (event.kind != InputEventKind::keyDown || event.isSynthetic)
        return false;
    if (!event.characters.isEmpty() || (event.modifierFlags & ModifierFlag::option))
        return true;
    switch (event.keyCode) {
    case VirtualKey::noKey:
    case VirtualKey::escape:
    case VirtualKey::capsLock:
    case VirtualKey::f19:
    case VirtualKey::f20: return false;
    default: return true;
    }
}

// Whether a key press, once the field applies it, changes the field's text
// for certain: typing, BackSpace and Delete, and the editing chords (paste,
// cut, undo, redo). Keys that only move the caret or the selection, copy or
// change nothing do not, nor do keys whose effect is the application's to
// choose (an Alt chord: a mnemonic, a shortcut, or the letter; Return: a
// newline, or the form's default button). A field that stays silent after
// such a key has not shown what it holds now.
inline bool editsText(const InputEvent &event)
{
    if (!mayEditText(event) || (event.modifierFlags & (ModifierFlag::option | ModifierFlag::command)))
        return false;
    if (event.keyCode == VirtualKey::deleteBackward || event.keyCode == VirtualKey::deleteForward)
        return true;
    if (event.modifierFlags & ModifierFlag::control) {
        const QString key = event.characters.toLower();
        return key == u"v" || key == u"x" || key == u"z" || key == u"y";
    }
    // Return, Tab and Escape carry control characters, which type nothing.
    return !event.characters.isEmpty()
           && std::none_of(event.characters.begin(), event.characters.end(),
                           [](QChar unit) { return unit.category() == QChar::Other_Control; });
}

// Whether a key press moves the caret or the selection (with Shift) within
// the field: the arrows, Home, End, Page Up and Page Down, in any chord.
inline bool movesCaret(const InputEvent &event)
{
    if (event.kind != InputEventKind::keyDown || event.isSynthetic)
        return false;
    switch (event.keyCode) {
    case VirtualKey::leftArrow:
    case VirtualKey::rightArrow:
    case VirtualKey::upArrow:
    case VirtualKey::downArrow:
    case VirtualKey::home:
    case VirtualKey::end:
    case VirtualKey::pageUp:
    case VirtualKey::pageDown: return true;
    default: return false;
    }
}

// Whether a key press may take the focus from one widget of a window to
// another without changing any text: Tab in any chord (the focus chain) and
// Alt chords (mnemonics).
inline bool mayMoveFocus(const InputEvent &event)
{
    if (event.kind != InputEventKind::keyDown || event.isSynthetic)
        return false;
    return event.keyCode == VirtualKey::tab || (event.modifierFlags & ModifierFlag::option);
}

} // namespace quill
