// The checklist's texts and rules that do not need a flow.

#include "app/shell/installer/InstallerLocations.h"
#include "app/shell/onboarding/MacOnboardingChecklist.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

namespace Checklist = MacOnboardingChecklist;
using State = InputMethodInstallationState;

// Builds the texts object that the checklist functions take. An explicit language needs no list,
// so preferred defaults to empty. With MacInterfaceLanguage::system the list decides: zh-Hans-CN
// gives Chinese in the frame test below, and an empty list gives English.
MacCopy copyIn(MacInterfaceLanguage language, QStringList preferred = {})
{
    // The list is captured by value, so the lambda still has its own copy after copyIn has
    // returned and the parameter is gone.
    return MacCopy(language, [preferred] { return preferred; });
}

// The keyboard step's button follows where the input method stands, with
// the title the input-method page's button has in that state.
TEST(MacOnboardingChecklistTest, KeyboardStepActionFollowsTheInstallationState)
{
    using Place = KeyboardSettingsPlace;
    using Action = InputMethodStep::Action;
    // Each row pairs an installation state with what the button does and its exact title in both
    // languages. The first two rows share a state and an action but differ in place, and so in
    // title: "Enable in Settings" against "Add in IBus Preferences". The second argument of
    // installed tells whether the desktop already offers the input source; with true there is
    // nothing left to enable, and the button falls to the plain install action and title.
    const struct {
        State installation;
        Place place;
        Action action;
        const char16_t *english;
        const char16_t *chinese;
    } cases[] = {
        {State::installed(u"1.0 (57)"_qs, false), Place::gnomeSettings, Action::openKeyboardSettings,
         u"Enable in Settings", u"在设置中启用"},
        // Outside GNOME the button opens IBus's own preferences, and says so.
        {State::installed(u"1.0 (57)"_qs, false), Place::ibusPreferences, Action::openKeyboardSettings,
         u"Add in IBus Preferences", u"在 IBus 首选项中添加"},
        // The files are intact: IBus has to run, nothing to install.
        {State::ibusNotRunning(u"1.0 (57)"_qs), Place::ibusPreferences, Action::startIbus, u"Start IBus", u"启动 IBus"},
        {State::ibusNotAnswering(u"1.0 (57)"_qs), Place::gnomeSettings, Action::startIbus, u"Restart IBus", u"重新启动 IBus"},
        {State::sourceUnavailable(), Place::gnomeSettings, Action::openInputMethodSection, u"Open Input Method Settings",
         u"查看输入法设置"},
        {State::installed(u"1.0 (57)"_qs, true), Place::gnomeSettings, Action::install, u"Install Input Method",
         u"安装输入法"},
        {State::updateAvailable(u"0.9 (50)"_qs, u"1.0 (57)"_qs), Place::gnomeSettings, Action::install,
         u"Update Input Method", u"更新输入法"},
        {State::damaged(State::kNotRegistered), Place::gnomeSettings, Action::install, u"Repair Installation", u"修复安装"},
        {State::notInstalled(), Place::ibusPreferences, Action::install, u"Install Input Method", u"安装输入法"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.installation.description().toStdString());
        // The action is worked out from the installation state alone. The place goes to stepAction
        // below, where it can change the wording but not what the button does.
        EXPECT_EQ(Checklist::keyboardAction(c.installation), c.action);
        EXPECT_EQ(Checklist::stepAction(SetupSituation::Step::keyboard, c.installation, c.place,
                                        copyIn(MacInterfaceLanguage::english)),
                  QString::fromUtf16(c.english));
        EXPECT_EQ(Checklist::stepAction(SetupSituation::Step::keyboard, c.installation, c.place,
                                        copyIn(MacInterfaceLanguage::simplifiedChinese)),
                  QString::fromUtf16(c.chinese));
    }
}

TEST(MacOnboardingChecklistTest, FrameTextsByStoredStepAndLanguage)
{
    const MacCopy english = copyIn(MacInterfaceLanguage::english);
    // This copy gets Chinese through the preferred languages rather than by naming it, so the
    // counters below also check that "system" follows the list.
    const MacCopy chinese = copyIn(MacInterfaceLanguage::system, {u"zh-Hans-CN"_qs});
    // Stored steps count from 0 and the shown pages from 1, so stored 2 reads "Page 3 of 4". A
    // stored value outside 0 to 3 falls back to the welcome texts: both 9 and -2 give "Start
    // Setup" and page 1, not a clamped last page for 9.
    const struct {
        qint64 stored;
        const char16_t *title;
        const char16_t *counter;
        const char16_t *chineseCounter;
    } cases[] = {
        {0, u"Start Setup", u"Page 1 of 4", u"第 1 页，共 4 页"},
        {1, u"Continue", u"Page 2 of 4", u"第 2 页，共 4 页"},
        {2, u"Continue", u"Page 3 of 4", u"第 3 页，共 4 页"},
        {3, u"Finish Setup", u"Page 4 of 4", u"第 4 页，共 4 页"},
        {9, u"Start Setup", u"Page 1 of 4", u"第 1 页，共 4 页"},
        {-2, u"Start Setup", u"Page 1 of 4", u"第 1 页，共 4 页"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(Checklist::primaryButtonTitle(c.stored, english), QString::fromUtf16(c.title));
        EXPECT_EQ(Checklist::stepCounter(c.stored, english), QString::fromUtf16(c.counter));
        EXPECT_EQ(Checklist::stepCounter(c.stored, chinese), QString::fromUtf16(c.chineseCounter));
    }
    // The table holds English button titles, so the Chinese title is checked once here, on the
    // last step, where the wording differs from "Continue".
    EXPECT_EQ(Checklist::primaryButtonTitle(3, chinese), u"完成设置"_qs);

    // "system" with no preferred language at all speaks English.
    const MacCopy none = copyIn(MacInterfaceLanguage::system);
    EXPECT_EQ(Checklist::stepTitle(SetupSituation::Step::consent, State::notInstalled(), none),
              u"Allow AI Text Processing"_qs);
    EXPECT_EQ(Checklist::faultAction(SetupSituation::Fault::connectionFailed, none), u"Open Connection Settings"_qs);
}

TEST(MacOnboardingChecklistTest, PracticeSubtitleNamesTheConvertKeysSwitchedOn)
{
    // The sentence depends on which keys can really convert, not just on the stored switches. With
    // both switches on, GNOME's text names "Caps Lock or Alt+Return", while a desktop where the
    // Caps key does not convert gets Alt+Return alone. If Caps Lock is the one switch on there, no
    // working key is left, and the text sends the user to Shortcuts to turn on Alt+Return.
    const struct {
        bool capsLock;
        bool altReturn;
        // The Caps key converts on this desktop (GNOME's).
        bool capsKeyConverts;
        const char16_t *english;
        const char16_t *chinese;
    } cases[] = {
        {true, false, true, u"Switch to the Quillvane input method, type in the field below, then press Caps Lock.",
         u"切换到 Quillvane 输入法，在下方文本框中输入，然后按 Caps Lock。"},
        {false, true, true, u"Switch to the Quillvane input method, type in the field below, then press Alt+Return.",
         u"切换到 Quillvane 输入法，在下方文本框中输入，然后按 Alt+Return。"},
        {true, true, true, u"Switch to the Quillvane input method, type in the field below, then press Caps Lock or Alt+Return.",
         u"切换到 Quillvane 输入法，在下方文本框中输入，然后按 Caps Lock 或 Alt+Return。"},
        {false, false, true, u"Switch to the Quillvane input method, type in the field below, then use your selected Convert shortcut.",
         u"切换到 Quillvane 输入法，在下方文本框中输入，然后使用你选择的转换快捷键。"},
        // Another desktop: Caps Lock locks capitals there and is never named.
        {true, true, false, u"Switch to the Quillvane input method, type in the field below, then press Alt+Return.",
         u"切换到 Quillvane 输入法，在下方文本框中输入，然后按 Alt+Return。"},
        {true, false, false,
         u"Caps Lock does not convert on this desktop. Turn on Alt+Return under Shortcuts, type in the field below, "
         u"then press Alt+Return.",
         u"此桌面上 Caps Lock 键不会转换。请在快捷键中开启 Alt+Return，然后在下方文本框中输入并按 Alt+Return。"},
    };
    for (const auto &c : cases) {
        // testing::Message writes a bool as a word, so a failing row is traced as, for example,
        // "truefalsetrue" in the order Caps switch, Alt+Return switch, Caps key converts.
        SCOPED_TRACE(testing::Message() << c.capsLock << c.altReturn << c.capsKeyConverts);
        AISettings settings;
        settings.capsLockConversionEnabled = c.capsLock;
        // The setting is named for Option+Return; the texts checked here call the same key
        // Alt+Return.
        settings.optionReturnConversionEnabled = c.altReturn;
        EXPECT_EQ(Checklist::practiceSubtitle(settings, c.capsKeyConverts, copyIn(MacInterfaceLanguage::english)),
                  QString::fromUtf16(c.english));
        EXPECT_EQ(Checklist::practiceSubtitle(settings, c.capsKeyConverts, copyIn(MacInterfaceLanguage::simplifiedChinese)),
                  QString::fromUtf16(c.chinese));
    }
    // The flag tells whether the Caps key converts on this desktop. With false, the Alt+Caps Lock
    // way to the action menu is left out and the Alt+Shift+Return way stays.
    EXPECT_EQ(Checklist::practiceHint(true, copyIn(MacInterfaceLanguage::english)),
              u"Action menu: Alt+Caps Lock or Alt+Shift+Return."_qs);
    EXPECT_EQ(Checklist::practiceHint(false, copyIn(MacInterfaceLanguage::english)), u"Action menu: Alt+Shift+Return."_qs);
    EXPECT_EQ(Checklist::practiceHint(false, copyIn(MacInterfaceLanguage::simplifiedChinese)), u"操作菜单：Alt+Shift+Return。"_qs);
}

// Whether the practice says another input source is active, and how to
// switch on the desktop: only when the daemon told of an engine not ours.
TEST(MacOnboardingChecklistTest, PracticeSaysAnotherInputSourceIsActiveAndHowToSwitchOnThisDesktop)
{
    // The two English texts share their first sentence and the Super+Space shortcut. They part
    // where they say which menu offers the switch: the top bar's on GNOME, IBus's own elsewhere.
    const QString gnomeEnglish = u"Quillvane is not the active input source now, so nothing typed here reaches it. "
                                 u"Switch to Quillvane with Super+Space (or in the input-source menu of the top bar)."_qs;
    const QString ibusEnglish = u"Quillvane is not the active input source now, so nothing typed here reaches it. "
                                u"Switch to Quillvane with Super+Space, IBus's shortcut (or in the IBus menu, where a panel "
                                u"shows its keyboard icon)."_qs;
    // The engine has three distinct cases: a name, an empty string for a daemon that runs no
    // engine, and nullopt when nothing is known. An empty string must produce the warning and
    // nullopt must not, so the two cannot be folded into one. The English text is compared whole,
    // the Chinese by a telling fragment; the fragment is null in the rows that expect no text.
    const struct {
        std::optional<QString> engine;
        KeyboardSettingsPlace place;
        std::optional<QString> english;
        const char16_t *chinesePart;
    } cases[] = {
        {u"xkb:us::eng"_qs, KeyboardSettingsPlace::gnomeSettings, gnomeEnglish, u"Super+空格键"},
        {u"xkb:us::eng"_qs, KeyboardSettingsPlace::ibusPreferences, ibusEnglish, u"IBus 的快捷键 Super+空格键"},
        // The daemon runs no engine: keys go to no input method either.
        {QString(), KeyboardSettingsPlace::ibusPreferences, ibusEnglish, u"IBus 的快捷键 Super+空格键"},
        {InputMethodNames::kEngineName, KeyboardSettingsPlace::gnomeSettings, std::nullopt, nullptr},
        {InputMethodNames::kEngineName, KeyboardSettingsPlace::ibusPreferences, std::nullopt, nullptr},
        // Not known (no daemon answered): nothing is claimed.
        {std::nullopt, KeyboardSettingsPlace::gnomeSettings, std::nullopt, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.engine.value_or(u"(not known)"_qs).toStdString());
        EXPECT_EQ(Checklist::practiceOtherSource(c.engine, c.place, copyIn(MacInterfaceLanguage::english)), c.english);
        const std::optional<QString> chinese =
            Checklist::practiceOtherSource(c.engine, c.place, copyIn(MacInterfaceLanguage::simplifiedChinese));
        // Whether the warning appears must not depend on the language, so this is checked in the
        // rows without a text as well, before the fragment is looked for.
        EXPECT_EQ(chinese.has_value(), c.english.has_value());
        if (chinese) {
            EXPECT_TRUE(chinese->contains(QString::fromUtf16(c.chinesePart))) << chinese->toStdString();
        }
    }
}

// The module the program's windows get, chosen before its application
// object, and what the practice step says in place of waiting. Qt's IBus
// module never meets a pipe in the address file's place: it would wait there.
TEST(MacOnboardingChecklistTest, PracticeWindowsTakeIbusWhereItRunsAndNoModuleWasAskedForElseTheStepSaysWhy)
{
    // Two results are checked per row: the module the windows get and the reason shown when they
    // cannot reach IBus. A request for another module, such as fcitx, is kept in each daemon
    // state. A request for ibus is kept while no daemon runs, but is dropped to an empty name when
    // the address is not a file or the daemon is silent, since loading it would block.
    const struct {
        const char *requested;
        bool daemonRuns;
        const char *module;
        // The reasons have an order. With fcitx requested and no daemon, the text says IBus was
        // not running; with a daemon, even a silent one, it names fcitx instead, because the
        // module is then what keeps the window from IBus.
        const char16_t *english; // null: waits for a result
        // The defaults let the ordinary rows end after the English text; the rows for a pipe or a
        // silent daemon spell the flags out.
        bool addressNotAFile = false; // a pipe where the daemon's address file belongs
        bool daemonSilent = false;    // it runs, but does not respond
    } cases[] = {
        {"", true, "ibus", nullptr},
        {"ibus", true, "ibus", nullptr},
        {"", false, "", u"This window opened while IBus was not running"},
        {"ibus", false, "ibus", u"This window opened while IBus was not running"},
        {"fcitx", false, "fcitx", u"This window opened while IBus was not running"},
        {"fcitx", true, "fcitx", u"This window uses the input-method module \u201cfcitx\u201d (QT_IM_MODULE)"},
        {"none", true, "none", u"This window uses the input-method module \u201cnone\u201d (QT_IM_MODULE)"},
        {"ibus", false, "", u"This window opened while IBus was not running", true},
        {"", false, "", u"This window opened while IBus was not running", true},
        {"fcitx", false, "fcitx", u"This window opened while IBus was not running", true},
        // A daemon that does not respond: Qt's module would wait for it for good.
        {"", true, "", u"This window opened while IBus was not responding", false, true},
        {"ibus", true, "", u"This window opened while IBus was not responding", false, true},
        {"fcitx", true, "fcitx", u"This window uses the input-method module \u201cfcitx\u201d (QT_IM_MODULE)", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.requested) + (c.daemonRuns ? ", daemon" : ", no daemon"));
        // The same choice is then handed to practiceUnreachable, so the text is tested against
        // what choose really returned and not against a value built by hand.
        const WindowInputMethod chosen =
            WindowInputMethod::choose(QString::fromLatin1(c.requested), c.daemonRuns, c.addressNotAFile, c.daemonSilent);
        EXPECT_EQ(chosen.module, QString::fromLatin1(c.module));
        const std::optional<QString> english = Checklist::practiceUnreachable(chosen, copyIn(MacInterfaceLanguage::english));
        const std::optional<QString> chinese =
            Checklist::practiceUnreachable(chosen, copyIn(MacInterfaceLanguage::simplifiedChinese));
        // A null text means the practice can work and waits for its result, so neither language
        // may give a reason. The row ends here because the checks below dereference both.
        if (!c.english) {
            EXPECT_EQ(english, std::nullopt);
            EXPECT_EQ(chinese, std::nullopt);
            continue;
        }
        // This must be the ASSERT form: it leaves the test when a text is missing, before the
        // lines below dereference an empty optional.
        ASSERT_TRUE(english && chinese);
        // The rows hold just the opening words, enough to tell the three reasons apart, so the
        // rest of the sentence can change without touching the table.
        EXPECT_TRUE(english->startsWith(QString::fromUtf16(c.english))) << english->toStdString();
        EXPECT_TRUE(chinese->contains(u"IBus")) << chinese->toStdString();
        // IBus is spelled alike in both languages, so the check above would also pass on an
        // English text. This one catches a Chinese copy that returns the English.
        EXPECT_NE(*english, *chinese);
    }
}

TEST(MacOnboardingChecklistTest, NonASCIIScalarAnywhere)
{
    EXPECT_FALSE(Checklist::containsNonASCIIScalar(u"ni hao"_qs));
    EXPECT_FALSE(Checklist::containsNonASCIIScalar(QString()));
    // 0x7F is the last ASCII value, so it pins the edge: a test for 0x7F and above would wrongly
    // count it.
    EXPECT_FALSE(Checklist::containsNonASCIIScalar(QString(QChar(0x7F))));
    // The letters are plain ASCII and the accent is a separate combining mark at the end, so the
    // scan has to reach the last character.
    EXPECT_TRUE(Checklist::containsNonASCIIScalar(u"resume\u0301"_qs));
    EXPECT_TRUE(Checklist::containsNonASCIIScalar(u"ab好"_qs));
    // This character lies beyond the 16-bit range, and QString holds it as two surrogate units.
    // Both are above 0x7F, so it counts whether the text is read by unit or by scalar.
    EXPECT_TRUE(Checklist::containsNonASCIIScalar(u"x\U0001F600"_qs));
}

} // namespace
} // namespace quill
