/*
 * Classifies a key event by its likely effect on the field before the field has applied it. The
 * tests run in order and the first match decides: the event's kind and origin, then Alt or Super,
 * then Control, then the key code, and last the characters of a key that has no code.
 */
#include "InputEvent.h"

#include <algorithm>

namespace quill {

namespace {

bool holdsControlCharacter(const QString &characters)
{
    return std::any_of(characters.begin(), characters.end(),
                       [](QChar unit) { return unit.category() == QChar::Other_Control; });
}

} // namespace

KeyEffect keyEffect(const InputEvent &event)
{
    if (event.kind != InputEventKind::keyDown || event.isSynthetic)
        return KeyEffect::changesNothing;
    if (event.modifierFlags & (ModifierFlag::option | ModifierFlag::command))
        return KeyEffect::mayMoveFocus;
    // Each Control chord is settled in this block, so Ctrl+Left gives unknown and never reaches
    // the arrow cases below.
    if (event.modifierFlags & ModifierFlag::control) {
        const QString key = event.characters.toLower();
        if (key == u"c")
            return KeyEffect::changesNothing;
        if (key == u"a")
            return KeyEffect::movesCaret;
        return KeyEffect::unknown;
    }
    switch (event.keyCode) {
    case VirtualKey::deleteBackward:
    case VirtualKey::deleteForward: return KeyEffect::deletes;
    case VirtualKey::leftArrow:
    case VirtualKey::rightArrow:
    case VirtualKey::upArrow:
    case VirtualKey::downArrow:
    case VirtualKey::home:
    case VirtualKey::end:
    case VirtualKey::pageUp:
    case VirtualKey::pageDown: return KeyEffect::movesCaret;
    case VirtualKey::escape:
    case VirtualKey::capsLock:
    case VirtualKey::f19:
    case VirtualKey::f20: return KeyEffect::changesNothing;
    case VirtualKey::noKey:
        // A key can produce a character and still type no text: "\r" is a control character, so it
        // gives unknown.
        return event.characters.isEmpty() || holdsControlCharacter(event.characters) ? KeyEffect::unknown
                                                                                     : KeyEffect::typesText;
    default: return KeyEffect::unknown;
    }
}

} // namespace quill
