/*
 * Checks key translation in both directions between IBus and the input method's own key events.
 * Incoming, inputEventForKeyPress takes a key symbol, a hardware key code and a modifier mask, and
 * yields either a keyDown or a flagsChanged event. Outgoing, ibusKeyPress yields an IBus key, or
 * nothing for a key it does not send. The tests pass literal values and share no state, so they
 * can run in any order.
 */
#include "platform/ime/ibus/IbusKeyTranslation.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(IbusKeyTranslationTest, KeyPressesBecomeTheControllersKeyCodesFlagsAndCharacters)
{
    // The last row has key code 0 and still types "é", so the characters come from the symbol. In
    // the row before it, Super and Mod4 are set together and give the one command flag.
    const struct {
        IbusKey key;
        quint16 keyCode;
        quint32 flags;
        const char16_t *characters;
    } cases[] = {
        {{IBUS_KEY_F20, 190, 0}, VirtualKey::f20, 0, u""},
        // The Caps key by its code, silenced or not.
        {{IBUS_KEY_VoidSymbol, 58, 0}, VirtualKey::f20, 0, u""},
        {{IBUS_KEY_Caps_Lock, 58, IBUS_MOD1_MASK}, VirtualKey::f20, ModifierFlag::option, u""},
        {{IBUS_KEY_F19, 189, IBUS_MOD1_MASK}, VirtualKey::f19, ModifierFlag::option, u""},
        {{IBUS_KEY_Return, 28, IBUS_MOD1_MASK | IBUS_SHIFT_MASK}, VirtualKey::returnKey, ModifierFlag::option | ModifierFlag::shift, u""},
        // An Alt chord types nothing known: a mnemonic takes it whole.
        {{IBUS_KEY_g, 34, IBUS_MOD1_MASK}, VirtualKey::noKey, ModifierFlag::option, u""},
        {{IBUS_KEY_KP_Enter, 96, 0}, VirtualKey::keypadEnter, 0, u""},
        {{IBUS_KEY_BackSpace, 14, 0}, VirtualKey::deleteBackward, 0, u"\b"},
        {{IBUS_KEY_ISO_Left_Tab, 15, IBUS_SHIFT_MASK}, VirtualKey::tab, ModifierFlag::shift, u""},
        {{IBUS_KEY_KP_Left, 75, 0}, VirtualKey::leftArrow, 0, u""},
        {{IBUS_KEY_Page_Down, 109, 0}, VirtualKey::pageDown, 0, u""},
        {{IBUS_KEY_A, 30, IBUS_SHIFT_MASK | IBUS_LOCK_MASK}, VirtualKey::noKey, ModifierFlag::shift | ModifierFlag::capsLock, u"A"},
        {{IBUS_KEY_a, 30, IBUS_CONTROL_MASK | IBUS_SUPER_MASK | IBUS_MOD4_MASK}, VirtualKey::noKey, ModifierFlag::control | ModifierFlag::command, u"a"},
        {{IBUS_KEY_eacute, 0, 0}, VirtualKey::noKey, 0, u"é"},
    };
    for (const auto &c : cases) {
        const InputEvent event = inputEventForKeyPress(c.key);
        EXPECT_EQ(event.kind, InputEventKind::keyDown) << c.key.keyval;
        EXPECT_EQ(event.keyCode, c.keyCode) << c.key.keyval;
        EXPECT_EQ(event.modifierFlags, c.flags) << c.key.keyval;
        // Rows with u"" also match an event whose characters were never set, since QString treats
        // null and empty as equal.
        EXPECT_EQ(event.characters, QString::fromUtf16(c.characters)) << c.key.keyval;
        EXPECT_FALSE(event.isSynthetic);
    }
    // This is the BackSpace of the table plus the forward mask, so the mask alone makes the event
    // synthetic.
    EXPECT_TRUE(inputEventForKeyPress({IBUS_KEY_BackSpace, 14, IBUS_FORWARD_MASK}).isSynthetic);
}

TEST(IbusKeyTranslationTest, ModifierKeysOnTheirOwnAreFlagsChanges)
{
    // Caps_Lock stands here with code 29, the code of Control_L above: on a key other than 58 it
    // is a plain modifier.
    const IbusKey modifiers[] = {
        {IBUS_KEY_Shift_L, 42, 0},
        {IBUS_KEY_Shift_R, 54, IBUS_SHIFT_MASK},
        {IBUS_KEY_Control_L, 29, 0},
        {IBUS_KEY_Alt_L, 56, 0},
        // Alt with Shift held comes as Meta on the default layout.
        {IBUS_KEY_Meta_L, 56, IBUS_SHIFT_MASK},
        {IBUS_KEY_Alt_R, 100, 0},
        {IBUS_KEY_Super_L, 125, 0},
        {IBUS_KEY_Hyper_R, 0, 0},
        {IBUS_KEY_ISO_Level3_Shift, 100, 0},
        {IBUS_KEY_ISO_Next_Group, 0, IBUS_SHIFT_MASK | IBUS_MOD1_MASK},
        {IBUS_KEY_Mode_switch, 0, 0},
        {IBUS_KEY_Num_Lock, 69, 0},
        {IBUS_KEY_Caps_Lock, 29, 0},
    };
    for (const IbusKey &key : modifiers) {
        const InputEvent event = inputEventForKeyPress(key);
        EXPECT_EQ(event.kind, InputEventKind::flagsChanged) << key.keyval;
        EXPECT_TRUE(event.characters.isEmpty()) << key.keyval;
    }
    // The Caps key stays the trigger, whatever its symbol.
    EXPECT_EQ(inputEventForKeyPress({IBUS_KEY_Caps_Lock, 58, 0}).kind, InputEventKind::keyDown);
    // Neighbours of the modifier ranges are keys.
    for (const quint32 keyval : {IBUS_KEY_Scroll_Lock, IBUS_KEY_Menu, IBUS_KEY_F20, IBUS_KEY_Delete, IBUS_KEY_dead_grave})
        EXPECT_EQ(inputEventForKeyPress({keyval, 0, 0}).kind, InputEventKind::keyDown) << keyval;
}

TEST(IbusKeyTranslationTest, OnlyEditingKeysGoOut)
{
    EXPECT_EQ(ibusKeyPress(VirtualKey::deleteBackward, 0), (IbusKey{IBUS_KEY_BackSpace, 14, 0}));
    // Left goes out as code 105, while the keypad's Left (75) also comes in as leftArrow, so a
    // keypad arrow sent back becomes the main one.
    EXPECT_EQ(ibusKeyPress(VirtualKey::leftArrow, ModifierFlag::shift), (IbusKey{IBUS_KEY_Left, 105, IBUS_SHIFT_MASK}));
    EXPECT_EQ(ibusKeyPress(VirtualKey::rightArrow, ModifierFlag::command), (IbusKey{IBUS_KEY_Right, 106, IBUS_SUPER_MASK}));
    // F20 comes in as a key but has no way out, so the two directions are not inverses.
    EXPECT_EQ(ibusKeyPress(VirtualKey::f20, 0), std::nullopt);
    EXPECT_EQ(ibusKeyPress(VirtualKey::noKey, 0), std::nullopt);
}

} // namespace
} // namespace quill
