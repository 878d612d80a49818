// The settings application end to end, as a new user drives it: a fresh
// window, the first-run flow through install, the desktop's keyboard
// settings and a device-code sign-in, then a setting the input method sees.

#include "app/account/AccountCreditsSettingsView.h"
#include "app/shell/kit/Sheet.h"
#include "app/shell/onboarding/widgets/MacOnboardingView.h"
#include "app/shell/window/SettingsSidebar.h"
#include "tests/app/e2e/SettingsAppSession.h"
#include "tests/support/app/ContrastRatio.h"
#include "tests/support/http/LoopbackAIService.h"

#include <QAbstractButton>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace quill {

// Situations in failure messages.
static void PrintTo(const SetupSituation &situation, std::ostream *out)
{
    if (situation.isReady())
        *out << "ready";
    else if (const auto *step = std::get_if<SetupSituation::Step>(&situation.value))
        *out << "setup(" << int(*step) << ")";
    else
        *out << "broken(" << int(std::get<SetupSituation::Fault>(situation.value)) << ")";
}

namespace test {
namespace {

using Step = SetupSituation::Step;

// The desktop's language and what the window shows in it.
struct Language {
    const char *name;
    QString preferred;
    QString startSetup;
    QString readyEyebrow;
};
void PrintTo(const Language &language, std::ostream *out) { *out << language.name; }

class SettingsAppEndToEndTest : public ::testing::TestWithParam<Language> {
protected:
    SettingsAppSession session{{GetParam().preferred}};

    QuillvaneSettingsWindow &window() { return session.app().window(); }
    MacOnboardingView *onboarding()
    {
        Sheet *sheet = window().onboardingSheet();
        return sheet ? sheet->findChild<MacOnboardingView *>() : nullptr;
    }
    // Clicks the visible, enabled button of that name under `root`, as the
    // user's pointer would, and lets the window settle.
    void click(QWidget *root, const QString &name)
    {
        auto *button = root->findChild<QAbstractButton *>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    void clickCardAction()
    {
        MacOnboardingView *view = onboarding();
        ASSERT_NE(view, nullptr);
        click(view, QStringLiteral("statusCardAction"));
    }
    QString cardAction()
    {
        MacOnboardingView *view = onboarding();
        auto *button = view ? view->findChild<QAbstractButton *>(QStringLiteral("statusCardAction")) : nullptr;
        return button ? button->text() : QString();
    }
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void selectSection(MacSettingsSection section)
    {
        QListWidget *list = window().sidebar()->list();
        const QRect row = list->visualItemRect(list->item(int(sidebarSections().indexOf(section))));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        settle();
    }
    // Texts of every label under `widget`.
    static QStringList labels(QWidget *widget)
    {
        QStringList texts;
        for (const QLabel *label : widget->findChildren<QLabel *>())
            texts.append(label->text());
        return texts;
    }
    void screenshot(QWidget *widget, const QString &scene)
    {
        ASSERT_NE(widget, nullptr) << scene.toStdString();
        QDir().mkpath(QStringLiteral(QUILL_APP_E2E_SCREENSHOTS));
        const QString path = QStringLiteral(QUILL_APP_E2E_SCREENSHOTS "/%1-%2.png").arg(scene, QLatin1String(GetParam().name));
        EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
    }
    std::optional<qint64> storedOnboarding(const QString &key) { return session.storedAppSuite()->integer(key).toOptional(); }

    // ---- the keyboard ----

    static QString focusedName()
    {
        QWidget *focused = QApplication::focusWidget();
        return focused ? focused->objectName() : QString();
    }
    static void press(Qt::Key key)
    {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key);
        settle();
    }
    // The control of that name has the focus, and shows it: its window's
    // pixels there change by 3:1 or more, along at least twice its short
    // side, between it focused and not.
    static void expectFocusOn(const QString &name)
    {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << name.toStdString();
        ASSERT_EQ(focused->objectName().toStdString(), name.toStdString());
        QWidget *window = focused->window();
        // With a margin: a frame may draw the mark round the control it holds.
        const QRect area =
            QRect(focused->mapTo(window, QPoint(0, 0)), focused->size()).adjusted(-10, -10, 10, 10) & window->rect();
        const QImage marked = window->grab(area).toImage();
        {
            // Nothing the focus change would set off (a field's end of editing).
            const QSignalBlocker quiet(focused);
            focused->clearFocus();
            const QImage plain = window->grab(area).toImage();
            focused->setFocus(Qt::OtherFocusReason);
            int changed = 0;
            for (int y = 0; y < plain.height(); ++y) {
                for (int x = 0; x < plain.width(); ++x)
                    changed += contrastRatio(plain.pixelColor(x, y), marked.pixelColor(x, y)) >= 3.0;
            }
            EXPECT_GE(changed, 2 * std::min(area.width(), area.height())) << name.toStdString() << " shows no focus";
        }
        EXPECT_EQ(QApplication::focusWidget(), focused);
    }
    // Tab until the control of that name has the focus, each one on the way
    // showing it.
    static void tabTo(const QString &name)
    {
        for (int presses = 0; presses < 30 && focusedName() != name; ++presses) {
            press(Qt::Key_Tab);
            if (QApplication::focusWidget() && focusedName() != name)
                expectFocusOn(focusedName());
        }
        expectFocusOn(name);
    }
    // A sheet closed: the window manager gives the window the keyboard back,
    // which the offscreen platform leaves to the test.
    void windowTakesTheKeyboardBack()
    {
        window().activateWindow();
        settle();
        ASSERT_EQ(QApplication::activeWindow(), &window());
    }
    // Down or Up in the sidebar until it shows `section`.
    void arrowTo(MacSettingsSection section)
    {
        const qsizetype target = sidebarSections().indexOf(section);
        for (int presses = 0; presses < 10 && session.app().root().selection().value() != section; ++presses)
            press(sidebarSections().indexOf(session.app().root().selection().value()) < target ? Qt::Key_Down : Qt::Key_Up);
        EXPECT_EQ(session.app().root().selection().value(), section);
        expectFocusOn(u"sidebarList"_qs);
    }

    // Every situation the setup card went through, once each in a row.
    QList<SetupSituation> situations;
    void recordSituations(MacOnboardingFlow &flow)
    {
        situations = {flow.situation()};
        QObject::connect(&flow, &MacOnboardingFlow::changed, &flow, [this, &flow] {
            if (flow.situation() != situations.last())
                situations.append(flow.situation());
        });
    }
};

TEST_P(SettingsAppEndToEndTest, FromAFreshWindowThroughSetupToASettingTheInputMethodSees)
{
    QuillvaneMacApp &app = session.launch();
    QuillvaneSettingsView &root = app.root();
    const SettingsContext inputMethod = session.inputMethodSettings();

    // A fresh window presents the first-run flow on its welcome page.
    MacOnboardingView *view = onboarding();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->page()->objectName(), u"onboardingWelcomePage"_qs);
    auto *primary = view->findChild<QAbstractButton *>(QStringLiteral("onboardingPrimaryButton"));
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->text(), GetParam().startSetup);
    recordSituations(view->flow());
    ASSERT_TRUE(session.runUntil([&] { return root.accountStore().hasCompletedBootstrap(); }));

    click(view, QStringLiteral("onboardingPrimaryButton"));
    EXPECT_EQ(view->page()->objectName(), u"onboardingSetupPage"_qs);
    EXPECT_EQ(situations.last(), SetupSituation::setup(Step::consent));

    // Allow: the consent is stored where the input method reads it.
    clickCardAction();
    EXPECT_EQ(inputMethod.sharedSuite()->integer(AIDataConsent::kVersionKey).toOptional(), 1);
    EXPECT_TRUE(AIDataConsent::isGranted(inputMethod));
    EXPECT_EQ(situations.last(), SetupSituation::setup(Step::keyboard));

    // Install: the carried copy lands in the home, registered but not yet
    // offered by the desktop, and the card sends the user to its settings.
    clickCardAction();
    ASSERT_TRUE(session.runUntil([&] { return !root.system().isInstalling(); }));
    EXPECT_EQ(root.system().installationError(), std::nullopt);
    EXPECT_EQ(root.system().installation(), InputMethodInstallationState::installed(u"1.2 (34)"_qs, false));
    EXPECT_TRUE(QFile::exists(session.locations().installed + u'/' + InputMethodNames::kEngineProgram));
    EXPECT_EQ(session.daemon.calls.count(u"restart"_qs), 1);
    EXPECT_EQ(situations.last(), SetupSituation::setup(Step::keyboard));
    EXPECT_EQ(cardAction(), MacOnboardingChecklist::stepAction(Step::keyboard, root.system().installation(),
                                                               KeyboardSettingsPlace::gnomeSettings, root.copy()));

    clickCardAction();
    EXPECT_EQ(session.launcher.started, QStringList{u"gnome-control-center keyboard"_qs});

    // The user adds the input source there and comes back to the application.
    session.inputSources.engines->append(InputMethodNames::kEngineName);
    app.activation().setActive(false);
    app.activation().setActive(true);
    settle();
    EXPECT_EQ(root.system().installation(), InputMethodInstallationState::installed(u"1.2 (34)"_qs, true));
    EXPECT_EQ(situations.last(), SetupSituation::setup(Step::account));
    auto *card = view->findChild<QWidget *>(QStringLiteral("onboardingStatusCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(labels(card).contains(
        MacOnboardingChecklist::stepTitle(Step::account, root.system().installation(), root.copy())));
    screenshot(window().onboardingSheet(), QStringLiteral("setup-card"));

    // Sign in: the browser gets the device code, the service approves it,
    // and the card goes on through the credits to ready.
    EXPECT_FALSE(AISettings::load(inputMethod).isConfigured(inputMethod));
    session.controlPlane.setDeviceCodePlan({.interval = 5, .pendingPolls = 2});
    clickCardAction();
    ASSERT_TRUE(session.runUntil([&] { return situations.last().isReady(); }));
    ASSERT_EQ(session.urlOpener.opened.size(), 1);
    EXPECT_EQ(QUrlQuery(session.urlOpener.opened[0]).queryItemValue(u"user_code"_qs, QUrl::FullyDecoded),
              session.controlPlane.lastUserCode());
    EXPECT_EQ(root.accountStore().sessionEmail(), SettingsAppSession::kEmail);
    // The input method now finds the managed credential in the keyring.
    EXPECT_TRUE(AISettings::load(inputMethod).isConfigured(inputMethod));
    EXPECT_EQ(situations.mid(situations.indexOf(SetupSituation::setup(Step::account))),
              (QList<SetupSituation>{SetupSituation::setup(Step::account), SetupSituation::setup(Step::credits),
                                     SetupSituation::setup(Step::service), SetupSituation::ready()}));

    // Continue twice, convert in the practice field, finish.
    click(view, QStringLiteral("onboardingPrimaryButton"));
    EXPECT_EQ(view->page()->objectName(), u"onboardingShortcutsPage"_qs);
    click(view, QStringLiteral("onboardingPrimaryButton"));
    EXPECT_EQ(view->page()->objectName(), u"onboardingPracticePage"_qs);
    EXPECT_FALSE(primary->isEnabled());
    auto *field = view->findChild<QPlainTextEdit *>(QStringLiteral("practiceField"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
    // What an input method does on conversion: "ni hao" before the caret becomes 你好.
    QInputMethodEvent conversion;
    conversion.setCommitString(u"你好"_qs, -6, 6);
    QCoreApplication::sendEvent(field, &conversion);
    EXPECT_EQ(field->toPlainText(), u"你好"_qs);
    click(view, QStringLiteral("onboardingPrimaryButton"));

    EXPECT_EQ(window().onboardingSheet(), nullptr);
    EXPECT_EQ(storedOnboarding(QuillvaneSettingsView::kOnboardingVersionKey), 2);
    EXPECT_EQ(session.storedAppSuite()->boolean(QuillvaneSettingsView::kDidCompleteOnboardingKey).toOptional(), true);

    // The overview says everything is ready.
    card = window().currentPage()->findChild<QWidget *>(QStringLiteral("situationCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(labels(card).contains(GetParam().readyEyebrow)) << labels(card).join(u'|').toStdString();
    EXPECT_EQ(card->findChild<QAbstractButton *>(), nullptr);
    screenshot(&window(), QStringLiteral("overview"));

    // Caps Lock conversion off on the input-method page: one notification,
    // which the input method's own bus connection receives after the save.
    TriggerFlagsCache inputMethodFlags;
    EXPECT_TRUE(inputMethodFlags.current(inputMethod).capsLockConversionEnabled);
    DBusNotificationCenter inputMethodBus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"inputMethod"_qs));
    QList<bool> capsLockSeenOnNotice;
    const auto observation = inputMethodBus.observe(kSettingsDidChangeNotificationName, [&] {
        capsLockSeenOnNotice.append(TriggerFlags::load(inputMethod).capsLockConversionEnabled);
    });
    // A marker from the application's connection: once it arrives, everything
    // the application posted before it has arrived too.
    const QString marker = u"com.halvoric.quillvane.test.marker"_qs;
    int markers = 0;
    const auto markerObservation = inputMethodBus.observe(marker, [&markers] { ++markers; });
    DBusNotificationCenter appBus(QDBusConnection::sessionBus());
    appBus.post(marker);
    ASSERT_TRUE(session.runUntil([&] { return markers == 1; }));

    selectSection(MacSettingsSection::inputMethod);
    click(window().currentPage(), QStringLiteral("capsLockConversionSwitch"));
    appBus.post(marker);
    ASSERT_TRUE(session.runUntil([&] { return markers == 2; }));
    EXPECT_EQ(capsLockSeenOnNotice, QList<bool>{false});
    EXPECT_FALSE(inputMethodFlags.current(inputMethod).capsLockConversionEnabled);
}

// The keyboard alone (Tab, Space, Return, Escape, and the arrows in a list
// and a choice of one) takes a newcomer
// through the guide's setup, Set Up Later, the own-key road on Account &
// Credits to a checked connection, and back through the guide to its end;
// every control the focus reaches shows that it has it.
TEST_P(SettingsAppEndToEndTest, ANewcomerFindsTheWayByKeyboardAlone)
{
    LoopbackAIService ai{LoopbackHttpServer::Scheme::http};
    QuillvaneMacApp &app = session.launch();
    QuillvaneSettingsView &root = app.root();
    ASSERT_TRUE(session.runUntil([&] { return root.accountStore().hasCompletedBootstrap(); }));
    ASSERT_NE(onboarding(), nullptr);

    // Start Setup, Allow, Install: each time the focus goes on to the next.
    expectFocusOn(u"onboardingPrimaryButton"_qs);
    press(Qt::Key_Space);
    expectFocusOn(u"statusCardAction"_qs);
    press(Qt::Key_Space);
    EXPECT_TRUE(root.system().consentGranted());
    expectFocusOn(u"statusCardAction"_qs);
    press(Qt::Key_Space);
    ASSERT_TRUE(session.runUntil([&] { return !root.system().isInstalling(); }));
    expectFocusOn(u"statusCardAction"_qs);
    EXPECT_EQ(cardAction(), MacOnboardingChecklist::stepAction(Step::keyboard, root.system().installation(),
                                                               KeyboardSettingsPlace::gnomeSettings, root.copy()));
    tabTo(u"onboardingLaterButton"_qs);
    press(Qt::Key_Space);
    ASSERT_EQ(window().onboardingSheet(), nullptr);
    windowTakesTheKeyboardBack();

    // Account & Credits, from the sidebar.
    tabTo(u"sidebarList"_qs);
    arrowTo(MacSettingsSection::account);
    auto *page = dynamic_cast<AccountCreditsSettingsView *>(window().currentPage());
    ASSERT_NE(page, nullptr);
    // Tab reaches the chosen source; the arrows choose another, as in any
    // choice of one.
    tabTo(u"managedSourceButton"_qs);
    press(Qt::Key_Right);
    EXPECT_EQ(root.settings().value().serviceMode, ServiceMode::customKey);
    expectFocusOn(u"ownKeySourceButton"_qs);

    // The provider: Return opens the sheet, Escape closes it, Space opens it
    // again, the arrows and Return choose; the focus comes back to Change.
    tabTo(u"providerRow"_qs);
    press(Qt::Key_Return);
    ASSERT_NE(page->sheet(), nullptr);
    press(Qt::Key_Escape);
    EXPECT_EQ(page->sheet(), nullptr);
    windowTakesTheKeyboardBack();
    expectFocusOn(u"providerRow"_qs);
    press(Qt::Key_Space);
    ASSERT_NE(page->sheet(), nullptr);
    for (int i = 0; i < 3 && focusedName() != u"provider-openAICompatible"_qs; ++i)
        press(Qt::Key_Down);
    expectFocusOn(u"provider-openAICompatible"_qs);
    press(Qt::Key_Return);
    EXPECT_EQ(page->sheet(), nullptr);
    EXPECT_EQ(root.settings().value().activeProvider(), BYOKProvider::openAICompatible);
    windowTakesTheKeyboardBack();
    expectFocusOn(u"providerRow"_qs);

    // Base URL, API key and model, typed; then Check Connection.
    const std::pair<QString, QString> fields[] = {{u"baseURLField"_qs, ai.baseURL(u"/v1"_qs)},
                                                  {u"apiKeyField"_qs, u"sk-own"_qs},
                                                  {u"modelField"_qs, u"m1"_qs}};
    for (const auto &[field, text] : fields) {
        // Past Replace, where a key is stored already.
        tabTo(field);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), text);
    }
    press(Qt::Key_Tab);
    expectFocusOn(u"modelListButton"_qs);
    EXPECT_EQ(root.settings().value().model, u"m1"_qs);
    tabTo(u"checkConnectionButton"_qs);
    press(Qt::Key_Space);
    ASSERT_TRUE(session.runUntil([&] { return page->model().connectionState().kind == MacConnectionState::Kind::success; }));
    settle();
    expectFocusOn(u"checkConnectionButton"_qs);
    // The button keeps its place in the page's Tab order once its work is
    // done: Shift+Tab goes back into the form, not out to the sidebar, and
    // from the sidebar Tab comes into the page at the road in force, as into
    // any group of radio buttons.
    press(Qt::Key_Backtab);
    EXPECT_TRUE(page->isAncestorOf(QApplication::focusWidget())) << focusedName().toStdString();
    press(Qt::Key_Tab);
    expectFocusOn(u"checkConnectionButton"_qs);
    tabTo(u"sidebarList"_qs);
    press(Qt::Key_Tab);
    expectFocusOn(u"ownKeySourceButton"_qs);
    // The checked key is the input method's now.
    const SettingsContext inputMethod = session.inputMethodSettings();
    EXPECT_TRUE(session.runUntil([&] { return AISettings::load(inputMethod).isConfigured(inputMethod); }));

    // The user adds the input source in the desktop's settings and comes
    // back; the guide, opened again from the input-method page, is ready
    // and goes to its end.
    session.inputSources.engines->append(InputMethodNames::kEngineName);
    app.activation().setActive(false);
    app.activation().setActive(true);
    settle();
    tabTo(u"sidebarList"_qs);
    arrowTo(MacSettingsSection::inputMethod);
    tabTo(u"openTutorialButton"_qs);
    press(Qt::Key_Space);
    ASSERT_NE(onboarding(), nullptr);
    expectFocusOn(u"onboardingPrimaryButton"_qs);
    press(Qt::Key_Space);
    EXPECT_EQ(onboarding()->page()->objectName(), u"onboardingSetupPage"_qs);
    EXPECT_TRUE(onboarding()->flow().situation().isReady());
    expectFocusOn(u"onboardingPrimaryButton"_qs);
    press(Qt::Key_Space);
    EXPECT_EQ(onboarding()->page()->objectName(), u"onboardingShortcutsPage"_qs);
    press(Qt::Key_Space);
    EXPECT_EQ(onboarding()->page()->objectName(), u"onboardingPracticePage"_qs);
    expectFocusOn(u"practiceField"_qs);
    QInputMethodEvent conversion;
    conversion.setCommitString(u"你好"_qs, -6, 6);
    QCoreApplication::sendEvent(QApplication::focusWidget(), &conversion);
    press(Qt::Key_Backtab);
    expectFocusOn(u"onboardingPrimaryButton"_qs);
    press(Qt::Key_Space);
    EXPECT_EQ(window().onboardingSheet(), nullptr);
    EXPECT_EQ(session.storedAppSuite()->boolean(QuillvaneSettingsView::kDidCompleteOnboardingKey).toOptional(), true);
}

// The own-key fields as a newcomer fills them, in any order, going from one
// to the next by Tab, by Return and Tab, or by the pointer: Check Connection
// (and the model list) come into use as soon as the last field is filled,
// while its caret is still there, and the keyboard stays where the user put
// it, in the page, through every redraw.
TEST_P(SettingsAppEndToEndTest, TheOwnKeyPageFollowsTheFieldsAsTheyAreTyped)
{
    LoopbackAIService ai{LoopbackHttpServer::Scheme::http};
    QuillvaneMacApp &app = session.launch();
    ASSERT_TRUE(session.runUntil([&] { return app.root().accountStore().hasCompletedBootstrap(); }));
    ASSERT_NE(onboarding(), nullptr);
    click(onboarding(), u"onboardingLaterButton"_qs);
    windowTakesTheKeyboardBack();
    selectSection(MacSettingsSection::account);
    const auto page = [this] { return dynamic_cast<AccountCreditsSettingsView *>(window().currentPage()); };
    ASSERT_NE(page(), nullptr);
    click(page(), u"ownKeySourceButton"_qs);
    const auto control = [&](const QString &name) { return page()->findChild<QWidget *>(name); };
    const auto inUse = [&](const QString &name) { return control(name) && control(name)->isEnabled(); };

    enum class Move { tab, returnThenTab, pointer };
    struct Case {
        const char *what;
        const char *provider;
        QStringList order; // the fields typed, in this order
        Move move;
    };
    const Case cases[] = {
        // Base URL and model prefilled: the key, then Tab twice.
        {"Ark's key, then Tab", "provider-ark", {u"apiKeyField"_qs}, Move::tab},
        {"Ark's key, then Return and Tab", "provider-ark", {u"apiKeyField"_qs}, Move::returnThenTab},
        {"all three by Tab, the model first", "provider-openAICompatible",
         {u"modelField"_qs, u"baseURLField"_qs, u"apiKeyField"_qs}, Move::tab},
        {"all three by Return and Tab", "provider-openAICompatible",
         {u"apiKeyField"_qs, u"modelField"_qs, u"baseURLField"_qs}, Move::returnThenTab},
        {"all three by the pointer, then Check Connection", "provider-openAICompatible",
         {u"baseURLField"_qs, u"modelField"_qs, u"apiKeyField"_qs}, Move::pointer},
    };
    const QHash<QString, QString> typed{{u"baseURLField"_qs, ai.baseURL(u"/v1"_qs)},
                                        {u"apiKeyField"_qs, u"sk-own"_qs},
                                        {u"modelField"_qs, u"m1"_qs}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The provider, by its sheet; then the fields to type emptied.
        click(page(), u"providerRow"_qs);
        ASSERT_NE(page()->sheet(), nullptr);
        click(page()->sheet(), QString::fromLatin1(c.provider));
        windowTakesTheKeyboardBack();
        for (const QString &field : c.order) {
            QTest::mouseClick(control(field), Qt::LeftButton);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        }
        QTest::mouseClick(control(u"providerRow"_qs), Qt::LeftButton);
        ASSERT_NE(page()->sheet(), nullptr) << "the row opened its sheet";
        press(Qt::Key_Escape);
        windowTakesTheKeyboardBack();
        ASSERT_FALSE(inUse(u"checkConnectionButton"_qs));

        for (qsizetype i = 0; i < c.order.size(); ++i) {
            const QString &field = c.order[i];
            // To the field: by the pointer, or by Tab (backwards where it lies above).
            if (c.move == Move::pointer || i == 0) {
                QTest::mouseClick(control(field), Qt::LeftButton);
                settle();
            } else {
                const bool above = control(field)->mapTo(page(), QPoint()).y() <
                                   QApplication::focusWidget()->mapTo(page(), QPoint()).y();
                for (int presses = 0; presses < 8 && focusedName() != field; ++presses)
                    press(above ? Qt::Key_Backtab : Qt::Key_Tab);
            }
            ASSERT_EQ(focusedName(), field);
            QTest::keyClicks(QApplication::focusWidget(), typed[field]);
            settle();
            EXPECT_EQ(focusedName(), field) << "typing keeps the field";
            if (c.move == Move::returnThenTab) {
                press(Qt::Key_Return);
                EXPECT_EQ(focusedName(), field) << "Return keeps the field";
            }
            EXPECT_EQ(inUse(u"checkConnectionButton"_qs), i + 1 == c.order.size()) << field.toStdString();
        }
        EXPECT_TRUE(inUse(u"modelListButton"_qs));

        if (c.move == Move::pointer) {
            click(page(), u"checkConnectionButton"_qs);
            ASSERT_TRUE(session.runUntil([&] { return page()->model().connectionState().kind == MacConnectionState::Kind::success; }));
            settle();
            EXPECT_EQ(focusedName(), u"checkConnectionButton"_qs);
            continue;
        }
        // Tab goes on through the page's controls in use, each keeping the
        // focus through the redraw that follows, never out to the sidebar.
        for (int presses = 0; presses < 8 && focusedName() != u"checkConnectionButton"_qs; ++presses) {
            press(Qt::Key_Tab);
            QWidget *focused = QApplication::focusWidget();
            ASSERT_TRUE(focused && page()->isAncestorOf(focused)) << "left the page for " << focusedName().toStdString();
        }
        expectFocusOn(u"checkConnectionButton"_qs);
    }
    EXPECT_EQ(app.root().settings().value().activeProvider(), BYOKProvider::openAICompatible);
}

INSTANTIATE_TEST_SUITE_P(DesktopLanguages, SettingsAppEndToEndTest,
                         ::testing::Values(Language{"en", u"en-US"_qs, u"Start Setup"_qs, u"Ready"_qs},
                                           Language{"zh", u"zh-CN"_qs, u"开始设置"_qs, u"就绪"_qs}),
                         [](const ::testing::TestParamInfo<Language> &info) { return std::string(info.param.name); });

} // namespace
} // namespace test
} // namespace quill
