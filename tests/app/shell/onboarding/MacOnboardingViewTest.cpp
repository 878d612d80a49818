// The sheet as the user works it: Return, the footer, the pages and their
// controls, offscreen.

#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/Sheet.h"
#include "app/shell/kit/ToggleSwitch.h"
#include "app/shell/onboarding/widgets/MacOnboardingPages.h"
#include "app/shell/onboarding/widgets/MacOnboardingView.h"
#include "shared/settings/LastActionStatus.h"
#include "tests/app/shell/onboarding/OnboardingFixture.h"
#include "tests/support/inputsources/FakeActiveEngineWatch.h"

#include <QAccessible>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <string>
#include <tuple>

namespace quill::test {
namespace {

// Counts the times a widget named `name` is shown, anywhere in the
// application, while it lives.
class ShowCounter final : public QObject {
public:
    ShowCounter(QString name, int &count) : m_name(std::move(name)), m_count(count) { qApp->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == m_name)
            ++m_count;
        return false;
    }

private:
    QString m_name;
    int &m_count;
};

class MacOnboardingViewTest : public OnboardingFixture {
public:
    // The flow's view in a sheet over a window, as the settings window shows it.
    MacOnboardingView &open()
    {
        m_window = std::make_unique<QWidget>();
        m_window->show();
        present();
        auto *view = new MacOnboardingView(releaseFlow());
        m_sheet = Sheet::present(m_window.get(), view, u"Guide"_qs, MacOnboardingView::kSize);
        QCoreApplication::processEvents();
        return *view;
    }
    template<class W = QWidget>
    W *find(const char *name)
    {
        return m_sheet->findChild<W *>(QString::fromLatin1(name));
    }
    QString pageName() { return find<MacOnboardingView>("onboardingView")->page()->objectName(); }
    // The sheet's focused control, as the keyboard reaches it.
    std::string focused()
    {
        QWidget *widget = m_sheet->focusWidget();
        return widget ? widget->objectName().toStdString() : std::string();
    }
    QString cardAction()
    {
        auto *button = find<QPushButton>("statusCardAction");
        return button ? button->text() : QString();
    }
    // What the window under the guide announced last (a notification of
    // its own, shown), if anything.
    QString toldByTheWindow()
    {
        auto *label = m_window->findChild<QLabel *>(u"windowAnnouncement"_qs, Qt::FindDirectChildrenOnly);
        QAccessibleInterface *face = label && label->isVisible() ? QAccessible::queryAccessibleInterface(label) : nullptr;
        return face && face->role() == QAccessible::Notification ? label->text() : QString();
    }
    void press(Qt::Key key)
    {
        QWidget *widget = m_sheet->focusWidget();
        ASSERT_NE(widget, nullptr);
        QTest::keyClick(widget, key);
        QCoreApplication::processEvents();
    }

private:
    std::unique_ptr<QWidget> m_window;
    QPointer<Sheet> m_sheet;
};

// Return presses the focused button, whichever it is; from a control that
// is no button (the consent switch) it presses the primary button, and only
// while that is enabled.
TEST_F(MacOnboardingViewTest, ReturnPressesTheFocusedButtonElseThePrimaryOne)
{
    open();
    EXPECT_EQ(pageName(), u"onboardingWelcomePage"_qs);
    EXPECT_EQ(find<QLabel>("onboardingStepCounter")->text(), u"Page 1 of 4"_qs);
    EXPECT_FALSE(find("onboardingBackButton")->isVisible());
    EXPECT_TRUE(find("onboardingLaterButton")->isVisible());

    find("analyticsConsentSwitch")->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(pageName(), u"onboardingSetupPage"_qs);
    EXPECT_EQ(find<QLabel>("onboardingStepCounter")->text(), u"Page 2 of 4"_qs);
    EXPECT_TRUE(find("onboardingBackButton")->isVisible());
    EXPECT_FALSE(find("onboardingPrimaryButton")->isEnabled());

    // The card's button, focused: Allow.
    find<QPushButton>("statusCardAction")->setFocus();
    press(Qt::Key_Return);
    EXPECT_TRUE(AIDataConsent::isGranted(settingsContext()));
    EXPECT_EQ(storedStep(), 1);
    // Back, focused, goes back, though Continue is the sheet's default.
    makeReady();
    ASSERT_TRUE(find("onboardingPrimaryButton")->isEnabled());
    find("onboardingBackButton")->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(pageName(), u"onboardingWelcomePage"_qs);
    // The primary button, focused, goes on.
    find("onboardingPrimaryButton")->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(pageName(), u"onboardingSetupPage"_qs);
    EXPECT_EQ(find<QPushButton>("statusCardAction"), nullptr);
    // Set Up Later, focused, leaves.
    find("onboardingLaterButton")->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(dismissed, 1);
}

// Space after Space walks the setup: the focus goes on to what comes next
// whenever the control it was on goes or falls out of use, never to Back or
// Set Up Later, and a busy button keeps it while its work runs.
TEST_F(MacOnboardingViewTest, TheKeyboardFocusGoesOnToWhatComesNext)
{
    daemon.checksUntilListed = 8;
    open();
    // Each step starts from where the one before should have left the
    // focus, so that each shows its own fault.
    const auto expectFocusOn = [this](const char *name) {
        EXPECT_EQ(focused(), name);
        if (QWidget *control = find(name))
            control->setFocus();
    };
    expectFocusOn("onboardingPrimaryButton");
    press(Qt::Key_Space);
    ASSERT_EQ(pageName(), u"onboardingSetupPage"_qs);
    EXPECT_EQ(cardAction(), u"Allow"_qs);
    expectFocusOn("statusCardAction");

    press(Qt::Key_Space);
    EXPECT_TRUE(AIDataConsent::isGranted(settingsContext()));
    EXPECT_EQ(cardAction(), u"Install Input Method"_qs);
    expectFocusOn("statusCardAction");

    press(Qt::Key_Space);
    ASSERT_TRUE(system().isInstalling());
    EXPECT_EQ(focused(), "statusCardAction");
    // It takes no press meanwhile.
    press(Qt::Key_Space);
    EXPECT_EQ(storedStep(), 1);
    finishInstall();
    EXPECT_EQ(cardAction(), u"Enable in Settings"_qs);
    expectFocusOn("statusCardAction");

    // The desktop offers the input method and an own key stands in for the
    // account: the card has nothing left to press, Continue takes the focus.
    makeReady();
    EXPECT_EQ(cardAction(), QString());
    expectFocusOn("onboardingPrimaryButton");
    press(Qt::Key_Space);
    ASSERT_EQ(pageName(), u"onboardingShortcutsPage"_qs);
    expectFocusOn("onboardingPrimaryButton");

    // Back twice: on the first step Back hides, and the focus goes to the
    // primary button rather than on to Set Up Later.
    find("onboardingBackButton")->setFocus();
    press(Qt::Key_Space);
    press(Qt::Key_Space);
    EXPECT_EQ(pageName(), u"onboardingWelcomePage"_qs);
    EXPECT_EQ(focused(), "onboardingPrimaryButton");
    EXPECT_EQ(dismissed, 0);
}

// The welcome page's three tiles divide the row's width equally, whatever
// their texts, in both languages.
TEST_F(MacOnboardingViewTest, TheWelcomeTilesShareTheRowEqually)
{
    for (const bool inChinese : {false, true}) {
        SCOPED_TRACE(inChinese);
        chinese = inChinese;
        open();
        QList<int> widths;
        for (QWidget *tile : find("onboardingWelcomePage")->findChildren<QWidget *>(QStringLiteral("featureTile")))
            widths.append(tile->width());
        ASSERT_EQ(widths.size(), 3);
        EXPECT_LE(*std::max_element(widths.begin(), widths.end()) - *std::min_element(widths.begin(), widths.end()), 1);
    }
}

TEST_F(MacOnboardingViewTest, SetupCardButtonActsAndShowsTheInstallUnderWay)
{
    grantConsent();
    daemon.checksUntilListed = 8;
    setStoredStep(1);
    open();
    auto *button = find<QPushButton>("statusCardAction");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), u"Install Input Method"_qs);
    button->click();
    EXPECT_TRUE(system().isInstalling());
    // It shows the work, as the input-method page's button does.
    auto *installing = find<BrandButton>("statusCardAction");
    EXPECT_FALSE(installing->isInUse());
    EXPECT_TRUE(installing->isBusy());
    EXPECT_FALSE(installing->drawsOutOfUse());
    EXPECT_EQ(installing->text(), u"Installing…"_qs);
    finishInstall();
    EXPECT_EQ(find<QPushButton>("statusCardAction")->text(), u"Enable in Settings"_qs);
    EXPECT_TRUE(find<QPushButton>("statusCardAction")->isEnabled());
}

// Allow takes the keyboard as page 2 shows, past the card's text: a screen
// reader reads what consent sends with the button, in either language.
TEST_F(MacOnboardingViewTest, AllowIsReadWithWhatConsentSends)
{
    setStoredStep(1);
    for (const auto &[inChinese, allow, sends] :
         {std::tuple{false, u"Allow"_qs, u"Convert sends the current paragraph; Polish and Explain send selected text."_qs},
          std::tuple{true, u"允许"_qs, u"转换会发送当前段落；润色和解释会发送你选择的文字。"_qs}}) {
        chinese = inChinese;
        open();
        auto *button = find<QPushButton>("statusCardAction");
        ASSERT_NE(button, nullptr);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->text(QAccessible::Name), allow);
        EXPECT_EQ(face->text(QAccessible::Description), sends);
    }
}

TEST_F(MacOnboardingViewTest, ShortcutSwitchesShowTheSecondWriteOfTheRule)
{
    makeReady();
    settings.update([](AISettings &ai) { ai.optionReturnConversionEnabled = false; });
    setStoredStep(2);
    open();
    auto *capsLock = find<ToggleSwitch>("capsLockConversionSwitch");
    auto *optionReturn = find<ToggleSwitch>("optionReturnConversionSwitch");
    ASSERT_TRUE(capsLock && optionReturn);
    EXPECT_TRUE(capsLock->isChecked());
    EXPECT_FALSE(optionReturn->isChecked());

    capsLock->click();
    EXPECT_FALSE(capsLock->isChecked());
    EXPECT_TRUE(optionReturn->isChecked());
    EXPECT_FALSE(settings.value().capsLockConversionEnabled);
    EXPECT_TRUE(settings.value().optionReturnConversionEnabled);

    find<ToggleSwitch>("capsLockActionMenuSwitch")->click();
    EXPECT_FALSE(settings.value().capsLockActionMenuEnabled);
}

TEST_F(MacOnboardingViewTest, ThePracticeNamesAltReturnWhereTheCapsKeyDoesNotConvert)
{
    keymap.setApplier(OptionListApplier::unknown);
    makeReady();
    setStoredStep(3);
    open();
    EXPECT_EQ(find<QLabel>("practiceSubtitle")->text(),
              u"Switch to the Quillvane input method, type in the field below, then press Alt+Return."_qs);
}

TEST_F(MacOnboardingViewTest, PracticeFieldEnablesFinishOnceItHoldsAConvertedText)
{
    makeReady();
    setStoredStep(3);
    open();
    auto *field = find<QPlainTextEdit>("practiceField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->toPlainText(), u"ni hao"_qs);
    // Ready to type in: the caret in the field, at the end of its text, and
    // the key to press named above it.
    EXPECT_EQ(field->window()->focusWidget(), field);
    EXPECT_EQ(field->textCursor().position(), 6);
    EXPECT_EQ(find<QLabel>("practiceSubtitle")->text(),
              u"Switch to the Quillvane input method, type in the field below, then press Caps Lock or Alt+Return."_qs);
    EXPECT_EQ(find<QLabel>("practiceStatus")->text(), u"Waiting for a converted result"_qs);
    EXPECT_FALSE(find("onboardingPrimaryButton")->isEnabled());

    // As the input method commits into it: the romanised text replaced.
    field->selectAll();
    field->insertPlainText(u"你好"_qs);
    EXPECT_EQ(find<QLabel>("practiceStatus")->text(), u"Conversion completed"_qs);
    ASSERT_TRUE(find("onboardingPrimaryButton")->isEnabled());
    find<QPushButton>("onboardingPrimaryButton")->click();
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(storedStep(), 0);
}

// The step follows the input source the user switches to: another one is
// named as the reason nothing converts, above the field, until Quillvane is
// active again. Read with the page as it is entered, each report after that
// (waiting, another source, converted) is said alone: a notification of the
// window under the guide, which a screen reader speaks without the guide's
// text (the line itself stays a label of the page).
TEST_F(MacOnboardingViewTest, PracticeFollowsTheActiveInputSourceAndAnnouncesEachChange)
{
    FakeActiveEngineWatch engines;
    engines.switchTo(u"xkb:us::eng"_qs);
    activeEngine = &engines;
    keyboardSettings = KeyboardSettingsPlace::ibusPreferences;
    makeReady();
    setStoredStep(3);
    open();
    const auto status = [&] { return find<QLabel>("practiceStatus"); };
    const auto announced = [&] {
        return toldByTheWindow() == status()->text()
            && QAccessible::queryAccessibleInterface(status())->role() != QAccessible::Notification;
    };
    const auto above = [&] { return status()->mapToGlobal(QPoint()).y() < find("practiceField")->mapToGlobal(QPoint()).y(); };
    const QString otherSource = u"Quillvane is not the active input source now, so nothing typed here reaches it. "
                                u"Switch to Quillvane with Super+Space, IBus's shortcut (or in the IBus menu, where a panel "
                                u"shows its keyboard icon)."_qs;
    EXPECT_EQ(status()->text(), otherSource);
    EXPECT_TRUE(toldByTheWindow().isEmpty()) << "read with the page as it is entered";
    QCoreApplication::processEvents();
    EXPECT_TRUE(above());
    EXPECT_TRUE(find("practiceSubtitle")->isVisible());

    engines.switchTo(InputMethodNames::kEngineName);
    EXPECT_EQ(status()->text(), u"Waiting for a converted result"_qs);
    EXPECT_TRUE(announced());
    QCoreApplication::processEvents();
    EXPECT_FALSE(above());

    engines.switchTo(u"xkb:de::ger"_qs);
    EXPECT_EQ(status()->text(), otherSource);
    EXPECT_TRUE(announced());
    // A converted text all the same: done, whatever the source now.
    auto *field = find<QPlainTextEdit>("practiceField");
    field->selectAll();
    field->insertPlainText(u"你好"_qs);
    EXPECT_EQ(status()->text(), u"Conversion completed"_qs);
    EXPECT_TRUE(announced());
    EXPECT_EQ(status()->accessibleName(), u"Conversion completed"_qs);
}

// The step says how each action in its field ended, as the input method
// tells it: a failure after a converted text too, in place of "Conversion
// completed"; and each outcome is said alone once, also one that equals the
// last, whether the converted text or the outcome comes first. An action
// that ended while the field did not have the keyboard was another field's.
TEST_F(MacOnboardingViewTest, PracticeTellsHowEachActionInItsFieldEndedAFailureIncluded)
{
    // Each time the window's announcement shows (anew), a screen reader
    // speaks it.
    int told = 0;
    ShowCounter shows(u"windowAnnouncement"_qs, told);
    makeReady();
    setStoredStep(3);
    open();
    auto *field = find<QPlainTextEdit>("practiceField");
    ASSERT_TRUE(field->hasFocus());
    const auto status = [&] { return find<QLabel>("practiceStatus")->text(); };
    const auto ended = [&](quint8 code) {
        suites.suite(LastActionStatus::kSuiteName)->seed(LastActionStatus::kStatusKey, qint64(code));
        notifications.deliver(LastActionStatus::kNotificationName);
    };
    const auto convert = [&](const QString &text) {
        field->selectAll();
        field->insertPlainText(text);
    };
    const QString network = u"Conversion failed: network unavailable"_qs;
    const QString completed = u"Conversion completed"_qs;

    // Converted: the text comes before its outcome, which is not said again.
    convert(u"你好"_qs);
    EXPECT_EQ(status(), completed);
    EXPECT_EQ(told, 1);
    ended(1);
    EXPECT_EQ(told, 1);
    // The second conversion changes no line and is said all the same.
    convert(u"你好 你好"_qs);
    ended(1);
    EXPECT_EQ(status(), completed);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(toldByTheWindow(), completed);
    // A failure after it is shown, not the success before, and not said
    // here: the input method's badge says it at the caret.
    ended(9);
    EXPECT_EQ(status(), network);
    EXPECT_EQ(toldByTheWindow(), completed);
    ended(9);
    EXPECT_EQ(status(), network);
    EXPECT_EQ(told, 2);
    EXPECT_TRUE(find("onboardingPrimaryButton")->isEnabled()) << "a conversion did succeed here";
    // A success after the failure: said as its outcome comes.
    convert(u"你好 你好 你好"_qs);
    ended(1);
    EXPECT_EQ(status(), completed);
    EXPECT_EQ(told, 3);
    // A failure no badge says is said here.
    ended(13);
    EXPECT_EQ(status(), u"Not converted: AI text processing was not allowed"_qs);
    EXPECT_EQ(told, 4);
    // Another field's, and the start of an action: nothing here.
    find("onboardingBackButton")->setFocus();
    ended(10);
    field->setFocus();
    ended(0);
    EXPECT_EQ(status(), u"Not converted: AI text processing was not allowed"_qs);
    EXPECT_EQ(told, 4);
}

// Where the window's field cannot reach IBus, the step says why and sends
// the user to another application: Finish Setup is the way on from there.
TEST_F(MacOnboardingViewTest, PracticeSaysWhyNothingConvertsWhereTheWindowReachesNoIbusAndLetsTheUserFinish)
{
    const struct {
        const char *name;
        // How the window was started: where no IBus daemon ran (no module
        // reaches an input method), or with another module asked for.
        WindowInputMethod input;
        bool chinese;
        QString status;
    } cases[] = {
        {"no daemon at the start", WindowInputMethod::choose(QString(), false), true,
         u"本窗口打开时 IBus 没有运行，在这里输入的内容不会到达 Quillvane。请在其他应用中试用 Quillvane，然后按“完成设置”；"
         u"或重新打开 Quillvane，在这里试用。"_qs},
        {"another module", WindowInputMethod::choose(u"xim"_qs, true), false,
         u"This window uses the input-method module “xim” (QT_IM_MODULE), which does not reach IBus. Try Quillvane in "
         u"another application, then press Finish Setup; or open Quillvane again with QT_IM_MODULE=ibus."_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        windowInputMethod = c.input;
        chinese = c.chinese;
        makeReady();
        setStoredStep(3);
        open();
        auto *status = find<QLabel>("practiceStatus");
        EXPECT_EQ(status->text(), c.status);
        EXPECT_TRUE(status->wordWrap());
        // Why comes first, above the field, and no line above it asks to type there.
        const auto top = [](QWidget *widget) { return widget->mapToGlobal(QPoint()).y(); };
        EXPECT_LT(top(status), top(find("practiceField")));
        EXPECT_FALSE(find("practiceSubtitle")->isVisible());
        // A command to copy never stands in text that wraps: a Chinese line
        // broke it after its hyphen.
        for (const QLabel *label : find<MacOnboardingView>("onboardingView")->findChildren<QLabel *>())
            EXPECT_FALSE(label->wordWrap() && label->text().contains(u"ibus-daemon"_qs)) << label->text().toStdString();
        auto *finish = find<QPushButton>("onboardingPrimaryButton");
        ASSERT_TRUE(finish->isEnabled());
        const int before = completed;
        finish->click();
        EXPECT_EQ(completed, before + 1);
    }
    // A converted text that arrives all the same finishes the guide as well.
    windowInputMethod = WindowInputMethod::choose(QString(), false);
    chinese = false;
    setStoredStep(3);
    open();
    auto *field = find<QPlainTextEdit>("practiceField");
    field->selectAll();
    field->insertPlainText(u"你好"_qs);
    EXPECT_EQ(find<QLabel>("practiceStatus")->text(), u"Conversion completed"_qs);
    EXPECT_TRUE(find("onboardingPrimaryButton")->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_TRUE(find("practiceSubtitle")->isVisible());
    EXPECT_GT(find("practiceStatus")->mapToGlobal(QPoint()).y(), field->mapToGlobal(QPoint()).y()) << "under the field";
}

// Where the Caps key does not convert (a desktop that does not apply GNOME's
// keyboard options), the shortcuts page promises nothing of it in either
// language and shows no switch that could do nothing: with Alt+Return on, a
// sentence says there is no Convert shortcut to choose; with it off, its
// switch alone is offered, and once on the page says the same. The stored
// Caps Lock setting is kept for a desktop where it converts.
TEST_F(MacOnboardingViewTest, WhereTheCapsKeyDoesNotConvertTheShortcutsPageSaysSoInPlaceOfSwitches)
{
    keymap.setApplier(OptionListApplier::unknown);
    makeReady();
    for (const bool inChinese : {false, true}) {
        SCOPED_TRACE(inChinese);
        chinese = inChinese;
        const QString nothingToChoose = inChinese ? u"没有可选择的转换快捷键"_qs : u"there is no Convert shortcut to choose"_qs;
        const auto shown = [this] {
            QStringList texts;
            for (const QLabel *label : find<MacOnboardingView>("onboardingView")->page()->findChildren<QLabel *>()) {
                if (label->isVisible())
                    texts.append(label->text());
            }
            return texts.join(u'|');
        };
        settings.update([](AISettings &ai) { ai.capsLockConversionEnabled = ai.optionReturnConversionEnabled = true; });
        setStoredStep(2);
        open();
        ASSERT_NE(find<QLabel>("shortcutsSubtitle"), nullptr);
        EXPECT_FALSE(shown().contains(u"Alt+Caps Lock"_qs)) << shown().toStdString();
        EXPECT_FALSE(shown().contains(inChinese ? u"短按转换"_qs : u"Press once to convert"_qs)) << shown().toStdString();
        EXPECT_TRUE(find<QLabel>("shortcutsSubtitle")->text().contains(nothingToChoose));
        EXPECT_EQ(find("capsLockConversionSwitch"), nullptr);
        EXPECT_FALSE(find("optionReturnConversionSwitch")->isVisible());
        EXPECT_TRUE(find("capsLockActionMenuSwitch")->isVisible());
        EXPECT_EQ(find<QLabel>("capsLockActionMenuSwitchKeys")->text(), u"Alt+Shift+Return"_qs);

        // Alt+Return off, as a desktop where Caps Lock converted may leave it.
        settings.update([](AISettings &ai) { ai.optionReturnConversionEnabled = false; });
        open();
        auto *optionReturn = find<ToggleSwitch>("optionReturnConversionSwitch");
        ASSERT_TRUE(optionReturn->isVisible());
        EXPECT_FALSE(optionReturn->isChecked());
        EXPECT_TRUE(optionReturn->isEnabled());
        EXPECT_FALSE(find<QLabel>("shortcutsSubtitle")->text().contains(nothingToChoose));
        optionReturn->setFocus();
        press(Qt::Key_Space);
        EXPECT_TRUE(settings.value().optionReturnConversionEnabled);
        EXPECT_TRUE(find<QLabel>("shortcutsSubtitle")->text().contains(nothingToChoose));
        EXPECT_FALSE(optionReturn->isVisible());
        EXPECT_EQ(focused(), "capsLockActionMenuSwitch");
        EXPECT_TRUE(settings.value().capsLockConversionEnabled);
    }
}

} // namespace
} // namespace quill::test
