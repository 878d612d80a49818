#include "platform/ime/ibus/IbusKeyTranslation.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(IbusKeyTranslationTest, KeyPressesBecomeTheControllersKeyCodesFlagsAndCharacters)
{
    const struct {
        IbusKey key;
        quint16 keyCode;
        quint32 flags;
        const char16_t *characters;
    } cases[] = {
        {{IBUS_KEY_F20, 190, 0}, VirtualKey::f20, 0, u""},
        // The Caps key by its code, silenced or not; Caps_Lock elsewhere is no trigger.
        {{IBUS_KEY_VoidSymbol, 58, 0}, VirtualKey::f20, 0, u""},
        {{IBUS_KEY_Caps_Lock, 58, IBUS_MOD1_MASK}, VirtualKey::f20, ModifierFlag::option, u""},
        {{IBUS_KEY_Caps_Lock, 29, 0}, VirtualKey::capsLock, 0, u""},
        {{IBUS_KEY_F19, 189, IBUS_MOD1_MASK}, VirtualKey::f19, ModifierFlag::option, u""},
        {{IBUS_KEY_Return, 28, IBUS_MOD1_MASK | IBUS_SHIFT_MASK}, VirtualKey::returnKey, ModifierFlag::option | ModifierFlag::shift, u"\r"},
        {{IBUS_KEY_KP_Enter, 96, 0}, VirtualKey::keypadEnter, 0, u""},
        {{IBUS_KEY_BackSpace, 14, 0}, VirtualKey::deleteBackward, 0, u"\b"},
        {{IBUS_KEY_ISO_Left_Tab, 15, IBUS_SHIFT_MASK}, VirtualKey::tab, ModifierFlag::shift, u""},
        {{IBUS_KEY_KP_Left, 75, 0}, VirtualKey::leftArrow, 0, u""},
        {{IBUS_KEY_Page_Down, 109, 0}, VirtualKey::pageDown, 0, u""},
        {{IBUS_KEY_A, 30, IBUS_SHIFT_MASK | IBUS_LOCK_MASK}, VirtualKey::noKey, ModifierFlag::shift | ModifierFlag::capsLock, u"A"},
        {{IBUS_KEY_a, 30, IBUS_CONTROL_MASK | IBUS_SUPER_MASK | IBUS_MOD4_MASK}, VirtualKey::noKey, ModifierFlag::control | ModifierFlag::command, u"a"},
        {{IBUS_KEY_eacute, 0, 0}, VirtualKey::noKey, 0, u"é"},
        {{IBUS_KEY_Shift_L, 42, 0}, VirtualKey::noKey, 0, u""},
    };
    for (const auto &c : cases) {
        const InputEvent event = inputEventForKeyPress(c.key);
        EXPECT_EQ(event.keyCode, c.keyCode) << c.key.keyval;
        EXPECT_EQ(event.modifierFlags, c.flags) << c.key.keyval;
        EXPECT_EQ(event.characters, QString::fromUtf16(c.characters)) << c.key.keyval;
        EXPECT_FALSE(event.isSynthetic);
    }
    EXPECT_TRUE(inputEventForKeyPress({IBUS_KEY_BackSpace, 14, IBUS_FORWARD_MASK}).isSynthetic);
}

TEST(IbusKeyTranslationTest, OnlyEditingKeysGoOut)
{
    EXPECT_EQ(ibusKeyPress(VirtualKey::deleteBackward, 0), (IbusKey{IBUS_KEY_BackSpace, 14, 0}));
    EXPECT_EQ(ibusKeyPress(VirtualKey::leftArrow, ModifierFlag::shift), (IbusKey{IBUS_KEY_Left, 105, IBUS_SHIFT_MASK}));
    EXPECT_EQ(ibusKeyPress(VirtualKey::rightArrow, ModifierFlag::command), (IbusKey{IBUS_KEY_Right, 106, IBUS_SUPER_MASK}));
    EXPECT_EQ(ibusKeyPress(VirtualKey::f20, 0), std::nullopt);
    EXPECT_EQ(ibusKeyPress(VirtualKey::noKey, 0), std::nullopt);
}

} // namespace
} // namespace quill
