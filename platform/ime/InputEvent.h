#pragma once

#include <QString>
#include <QtGlobal>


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

// What a key of the user's does to the field that gets it, as far as the
// input method can tell before the field applies it.
enum class KeyEffect {
    // Types its characters at the caret, over the selection.
    typesText,
    // BackSpace or Delete: the selection, or the character beside the caret.
    deletes,
    // Moves the caret or, with Shift, the selection's end: the arrows, Home,
    // End, Page Up and Page Down, Ctrl+A. GTK resets its input context at
    // each.
    movesCaret,
    // Copies, locks or changes nothing in the field (Ctrl+C, Escape, Caps
    // Lock).
    changesNothing,
    // An Alt or Super chord: a mnemonic or a shortcut that may take the
    // focus elsewhere, changing no text where the focus stays.
    mayMoveFocus,
    // Anything else: Return, Tab (a newline or a tab in a text view, the
    // focus chain elsewhere), Insert and Shift+Insert, paste, cut, undo and
    // redo, a Control shortcut, a key without a name. The field may have
    // changed in any way.
    unknown,
};

KeyEffect keyEffect(const InputEvent &event);

} // namespace quill
