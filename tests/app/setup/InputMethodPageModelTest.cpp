/*
 * Checks the functions that decide what the input method page displays, from the installation
 * state, the work in progress, the place for keyboard settings and the shortcut settings. The
 * tests call these functions directly with plain values and compare the returned structs and
 * strings. The fixture supplies the English or Chinese copy, while the expected wording is spelled
 * out here, so a change of wording has to be made in both places. For an enabled input method the
 * step summary takes two calls in order: setupLeft reduces the setup signals to what is left, and
 * stepsSummary puts that result into words.
 */
#include "app/setup/model/InputMethodPageModel.h"
#include "tests/app/setup/SetupPageFixture.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

namespace Page = InputMethodPage;
using Install = InputMethodInstallationState;
using Action = Page::PrimaryAction;

TEST(InputMethodPageModelTest, StatusAndButtonPerState)
{
    const MacCopy english = test::SetupPageFixture::copy();
    const MacCopy chinese = test::SetupPageFixture::copy(true);
    using Work = InstallerWork;
    using Place = KeyboardSettingsPlace;
    // One row holds the inputs and everything derived from them. The status is compared in both
    // languages, the button in English.
    struct Case {
        Install installation;
        Work work;
        QString status;
        QString chineseStatus;
        // True only for an installed and enabled input method with no work running. An available
        // update already counts as not ok, although an older version is installed.
        bool ok;
        QString button;
        // Compared even when the button is disabled, so a row must name the action behind it:
        // uninstalling over a state that is installed but not enabled still carries
        // openKeyboardSettings.
        Action action;
        bool enabled;
        // Only the IBus Preferences row overrides this. Compared with the row before it, the
        // button text changes while the action stays the same.
        Place place = Place::gnomeSettings;
    };
    // Versions appear in the order they are passed: updateAvailable("1.1", "1.2") reads 1.1 → 1.2,
    // from the present version to the new one.
    const QList<Case> cases{
        {Install::installed("1.2", true), Work::none, "Installed and enabled · 1.2", "已安装并启用 · 1.2", true, "Reinstall",
         Action::install, true},
        {Install::installed("1.2", false), Work::none, "Installed but not enabled · 1.2", "已安装但未启用 · 1.2", false,
         "Enable in Settings", Action::openKeyboardSettings, true},
        {Install::installed("1.2", false), Work::none, "Installed but not enabled · 1.2", "已安装但未启用 · 1.2", false,
         "Add in IBus Preferences", Action::openKeyboardSettings, true, Place::ibusPreferences},
        // The files are intact while no IBus daemon answers: nothing to repair.
        {Install::ibusNotRunning("1.2"), Work::none, "Installed · IBus is not running", "已安装 · IBus 未运行", false,
         "Start IBus", Action::startIbus, true},
        {Install::ibusNotAnswering("1.2"), Work::none, "Installed · IBus is not responding", "已安装 · IBus 没有响应", false,
         "Restart IBus", Action::startIbus, true},
        {Install::updateAvailable("1.1", "1.2"), Work::none, "Update available 1.1 → 1.2", "可更新 1.1 → 1.2", false,
         "Update Input Method", Action::install, true},
        {Install::damaged("Installed bundle is not registered"), Work::none, "Repair required", "需要修复", false,
         "Repair Installation", Action::install, true},
        {Install::notInstalled(), Work::none, "Not installed", "未安装", false, "Install Input Method", Action::install, true},
        {Install::sourceUnavailable(), Work::none, "Installer source missing", "安装源缺失", false,
         "Installer Source Missing", Action::install, false},
        // While work runs, the status and the button both name it, whatever
        // the half-changed files look like meanwhile.
        {Install::notInstalled(), Work::install, "Installing…", "正在安装…", false, "Installing…", Action::install, false},
        {Install::damaged("Installed bundle is not registered"), Work::install, "Installing…", "正在安装…", false,
         "Installing…", Action::install, false},
        {Install::installed("1.2", false), Work::uninstall, "Uninstalling…", "正在卸载…", false, "Uninstalling…",
         Action::openKeyboardSettings, false},
    };
    for (const Case &c : cases) {
        // Some rows share an English status, so this label alone does not always single out a row.
        SCOPED_TRACE(c.status.toStdString());
        // Busy has no column because it follows from the work alone, and the status and the button
        // must both report it.
        const bool busy = c.work != Work::none;
        EXPECT_EQ(Page::installationStatusText(c.installation, c.work, english), (Page::StatusText{c.status, c.ok, busy}));
        EXPECT_EQ(Page::installationStatusText(c.installation, c.work, chinese).text, c.chineseStatus);
        EXPECT_EQ(Page::primaryButton(c.installation, c.work, c.place, english),
                  (Page::PrimaryButton{c.button, c.action, c.enabled, busy}));
        // The start command is tied to the button's action: it shows for the two IBus states, not
        // running and not answering, and for no other row. A further state that offers startIbus
        // must show the command as well, or this fails.
        EXPECT_EQ(Page::showsIbusStartCommand(c.installation), c.action == Action::startIbus);
    }
}

TEST(InputMethodPageModelTest, StepsAndButtonNameThePlaceTheDesktopAddsInputSourcesIn)
{
    using Place = KeyboardSettingsPlace;
    // The same checks run for both languages, so neither copy can keep the GNOME wording for the
    // IBus place.
    for (const bool chinese : {false, true}) {
        const MacCopy copy = test::SetupPageFixture::copy(chinese);
        EXPECT_EQ(Page::keyboardSettingsTitle(Place::gnomeSettings, copy), chinese ? "打开键盘设置" : "Open Keyboard Settings");
        EXPECT_EQ(Page::keyboardSettingsTitle(Place::ibusPreferences, copy),
                  chinese ? "打开 IBus 首选项" : "Open IBus Preferences");
        // Index 1 is the second step, the one that tells where to add the input source.
        const QString gnome = Page::setupSteps(Place::gnomeSettings, copy).at(1).detail;
        const QString ibus = Page::setupSteps(Place::ibusPreferences, copy).at(1).detail;
        EXPECT_TRUE(gnome.contains(chinese ? u"设置 › 键盘 › 输入源"_qs : u"Settings › Keyboard › Input Sources"_qs));
        // The text searched for is shorter than the path expected above, so even a partial GNOME
        // path left in the IBus step is caught.
        EXPECT_FALSE(ibus.contains(chinese ? u"设置 › 键盘"_qs : u"Settings › Keyboard"_qs));
        EXPECT_EQ(ibus, chinese ? u"打开“IBus 首选项”，选择“输入法 › 添加”，在“其他”中选中 Quillvane。"_qs
                                : u"Open IBus Preferences, choose Input Method › Add, then pick Quillvane under Other."_qs);
        // The full stop belongs to the search: it finds a sentence that ends in "Settings.", which
        // the first step must not have when the place is IBus Preferences.
        EXPECT_FALSE(Page::setupSteps(Place::ibusPreferences, copy).at(0).detail.contains(u"Settings."_qs));
    }
}

TEST(InputMethodPageModelTest, ComponentButtonsFollowTheDisk)
{
    // In these three pairs the first result equals the first argument, and the second is true only
    // for true with false.
    EXPECT_EQ(Page::componentButtons(false, false), (Page::ComponentButtons{false, false}));
    EXPECT_EQ(Page::componentButtons(true, false), (Page::ComponentButtons{true, true}));
    EXPECT_EQ(Page::componentButtons(true, true), (Page::ComponentButtons{true, false}));
}

TEST(InputMethodPageModelTest, StepsFoldOnlyOnceEnabled)
{
    const MacCopy copy = test::SetupPageFixture::copy();
    using Left = Page::SetupLeft;
    EXPECT_FALSE(Page::stepsExpandedOnAppear(Install::installed("1.2", true)));
    // Any state short of enabled opens the steps, whether the files are missing, damaged or merely
    // not enabled. The reason "x" is arbitrary.
    for (const Install &state : {Install::installed("1.2", false), Install::notInstalled(), Install::damaged("x")}) {
        EXPECT_TRUE(Page::stepsExpandedOnAppear(state));
        // The second argument says whether the steps are open. Closed, the summary adds the
        // invitation to expand; open, that part goes.
        EXPECT_EQ(Page::stepsSummary(state, false, Left::other, copy), "Install, add, switch — expand to read them");
        EXPECT_EQ(Page::stepsSummary(state, true, Left::other, copy), "Install, add, switch");
    }

    // Done here, the summary claims no more than the whole setup has: an own
    // key whose check passed but which the keyring would not store is left.
    SetupSignals facts;
    // The baseline is a finished setup on the own-key road. The two copies below each take one
    // thing away from it.
    facts.consentGranted = true;
    facts.keyboardEnabled = true;
    facts.usesOwnKey = true;
    facts.ownKeyReady = true;
    facts.ownKeyLastCheckOK = true;
    SetupSignals notStored = facts;
    // Reset means no check result is on record, which differs from false, a check that failed.
    notStored.ownKeyLastCheckOK.reset();
    SetupSignals noConsent = facts;
    noConsent.consentGranted = false;
    const struct {
        const char *name;
        SetupSignals facts;
        // Passed beside the signals, because an empty check result alone does not tell a key that
        // was never checked from one the keyring refused.
        bool keyNotStored;
        Left left;
        const char16_t *english;
        const char16_t *chinese;
    } cases[] = {
        {"ready", facts, false, Left::nothing, u"All done", u"已全部完成"},
        {"key not stored", notStored, true, Left::keyToStore,
         u"These steps are done; the API key is not saved in the keyring yet: check the connection again on Account & Credits",
         u"这些步骤已完成；API Key 尚未存入密钥环，下一步是在“账号与积分”中再次检查连接"},
        {"no consent", noConsent, false, Left::other,
         u"These steps are done; setup is not complete yet: the Overview shows what is next",
         u"这些步骤已完成；设置尚未完成，下一步见“概览”"},
    };
    const Install enabled = Install::installed("1.2", true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The result is checked by itself first, so a failure shows whether the decision or its
        // wording went wrong.
        const Left left = Page::setupLeft(c.facts, c.keyNotStored);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(Page::stepsSummary(enabled, false, left, copy), QString::fromUtf16(c.english));
        // English runs with the steps closed and Chinese with them open. Neither expects an
        // invitation to expand, since an enabled user has these steps behind them.
        EXPECT_EQ(Page::stepsSummary(enabled, true, left, test::SetupPageFixture::copy(true)), QString::fromUtf16(c.chinese));
    }
}

TEST(InputMethodPageModelTest, OneConvertTriggerStaysOn)
{
    using Trigger = Page::Trigger;
    struct Case {
        // Whether the Caps key converts on this desktop (GNOME's).
        bool capsKeyConverts;
        bool caps;
        bool optionReturn;
        // Locked means the trigger may not be turned off. With Caps Lock on, Alt+Return off and a
        // Caps key that converts, Caps Lock is the last one and is locked; with both on, neither
        // is.
        bool capsLocked;
        bool optionReturnLocked;
    };
    // Where the Caps key does not convert and only Caps Lock is on, Caps Lock is still the locked
    // one. Alt+Return stays free, so the user can turn it on.
    const QList<Case> cases{
        {true, true, true, false, false},
        {true, true, false, true, false},
        {true, false, true, false, true},
        // Elsewhere Alt+Return is the one key that converts: it stays on.
        {false, true, true, false, true},
        {false, true, false, true, false},
        {false, false, true, false, true},
    };
    for (const Case &c : cases) {
        // The expected locks are the same with the action menu on or off, so the menu does not
        // count as a convert trigger, and it is not locked itself.
        for (bool menu : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.capsKeyConverts << c.caps << c.optionReturn << menu);
            AISettings settings;
            settings.capsLockConversionEnabled = c.caps;
            settings.optionReturnConversionEnabled = c.optionReturn;
            settings.capsLockActionMenuEnabled = menu;
            EXPECT_EQ(Page::isTriggerLocked(Trigger::capsLock, settings, c.capsKeyConverts), c.capsLocked);
            EXPECT_EQ(Page::isTriggerLocked(Trigger::optionReturn, settings, c.capsKeyConverts), c.optionReturnLocked);
            EXPECT_FALSE(Page::isTriggerLocked(Trigger::actionMenu, settings, c.capsKeyConverts));
        }
    }
    // The menu has two key combinations where the Caps key converts. With false, as below, only
    // the one without Caps Lock may be named, in the keycap and in the detail.
    EXPECT_EQ(Page::shortcutRowTexts(Trigger::actionMenu, true, test::SetupPageFixture::copy()).keycap,
              "Alt+Caps Lock / Alt+Shift+Return");
    // Another desktop: the Caps key locks capitals there, Alt+Return converts.
    const Page::ShortcutRowTexts caps = Page::shortcutRowTexts(Trigger::capsLock, false, test::SetupPageFixture::copy());
    EXPECT_EQ(caps.detail, "On this desktop Caps Lock keeps locking capitals and does not convert. Use Alt+Return.");
    EXPECT_EQ(Page::shortcutRowTexts(Trigger::actionMenu, false, test::SetupPageFixture::copy()).keycap, "Alt+Shift+Return");
    EXPECT_EQ(Page::shortcutRowTexts(Trigger::actionMenu, false, test::SetupPageFixture::copy()).detail,
              "Press Alt+Shift+Return to show Convert, Polish, and Explain near the insertion point.");
}

} // namespace
} // namespace quill
