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
    struct Case {
        Install installation;
        Work work;
        QString status;
        QString chineseStatus;
        bool ok;
        QString button;
        Action action;
        bool enabled;
    };
    const QList<Case> cases{
        {Install::installed("1.2", true), Work::none, "Installed and enabled · 1.2", "已安装并启用 · 1.2", true, "Reinstall",
         Action::install, true},
        {Install::installed("1.2", false), Work::none, "Installed but not enabled · 1.2", "已安装但未启用 · 1.2", false,
         "Enable in Settings", Action::openKeyboardSettings, true},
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
        SCOPED_TRACE(c.status.toStdString());
        const bool busy = c.work != Work::none;
        EXPECT_EQ(Page::installationStatusText(c.installation, c.work, english), (Page::StatusText{c.status, c.ok, busy}));
        EXPECT_EQ(Page::installationStatusText(c.installation, c.work, chinese).text, c.chineseStatus);
        EXPECT_EQ(Page::primaryButton(c.installation, c.work, english),
                  (Page::PrimaryButton{c.button, c.action, c.enabled, busy}));
    }
}

TEST(InputMethodPageModelTest, ComponentButtonsFollowTheDisk)
{
    EXPECT_EQ(Page::componentButtons(false, false), (Page::ComponentButtons{false, false}));
    EXPECT_EQ(Page::componentButtons(true, false), (Page::ComponentButtons{true, true}));
    EXPECT_EQ(Page::componentButtons(true, true), (Page::ComponentButtons{true, false}));
}

TEST(InputMethodPageModelTest, StepsFoldOnlyOnceEnabled)
{
    const MacCopy copy = test::SetupPageFixture::copy();
    EXPECT_FALSE(Page::stepsExpandedOnAppear(Install::installed("1.2", true)));
    EXPECT_EQ(Page::stepsSummary(Install::installed("1.2", true), copy), "All three steps are done");
    for (const Install &state : {Install::installed("1.2", false), Install::notInstalled(), Install::damaged("x")}) {
        EXPECT_TRUE(Page::stepsExpandedOnAppear(state));
        EXPECT_EQ(Page::stepsSummary(state, copy), "Three steps — expand to read them");
    }
}

TEST(InputMethodPageModelTest, OneConvertTriggerStaysOn)
{
    using Trigger = Page::Trigger;
    struct Case {
        bool caps;
        bool optionReturn;
        bool capsLocked;
        bool optionReturnLocked;
    };
    for (const Case &c : QList<Case>{{true, true, false, false}, {true, false, true, false}, {false, true, false, true}}) {
        for (bool menu : {true, false}) {
            AISettings settings;
            settings.capsLockConversionEnabled = c.caps;
            settings.optionReturnConversionEnabled = c.optionReturn;
            settings.capsLockActionMenuEnabled = menu;
            EXPECT_EQ(Page::isTriggerLocked(Trigger::capsLock, settings), c.capsLocked);
            EXPECT_EQ(Page::isTriggerLocked(Trigger::optionReturn, settings), c.optionReturnLocked);
            EXPECT_FALSE(Page::isTriggerLocked(Trigger::actionMenu, settings));
        }
    }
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
