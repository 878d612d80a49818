/*
 * Runs the setup pages as real widgets over a settings root whose services are fakes, and checks
 * both what the pages show and what they store. A test first arranges the fakes, then makes a
 * page, which also makes the shared root if there is none yet. It then acts by clicks, keys or
 * direct changes to the root's state, and calls settle() before looking again. Pages may rebuild
 * their content after a change, so widgets and texts are mostly looked up afresh instead of being
 * kept. Time belongs to the fake clock, apart from the waits for the desktop or for a real
 * process.
 */
#include "app/shell/installer/InputMethodInstaller.h"
#include "app/setup/WrappingRowLayout.h"
#include "app/setup/ConversionSettingsView.h"
#include "app/setup/InputMethodSettingsView.h"
#include "app/setup/OverviewSettingsView.h"
#include "app/setup/PrivacyAboutSettingsView.h"
#include "app/shell/kit/ActivityIndicator.h"
#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/SettingsStatusLabel.h"
#include "app/shell/kit/SettingsStatusNavigationRow.h"
#include "app/shell/kit/SymbolView.h"
#include "app/shell/kit/ToggleSwitch.h"
#include "platform/inputsources/IbusDaemonWatch.h"
#include "tests/support/app/ScriptedAlertPresenter.h"
#include "tests/support/app/SettingsAppFakes.h"
#include "tests/support/app/WidgetLookup.h"
#include "tests/support/app/WidgetTestApplication.h"
#include "tests/support/clock/SpinUntil.h"
#include "tests/support/http/FakeHttpTransport.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace quill {
namespace {

// One page over the window's root on fakes (nothing started: no bootstrap).
class SetupPagesWidgetTest : public ::testing::Test {
protected:
    void SetUp() override { test::widgetApplication(); }

    // Made at the first call, so a test can still replace fakes that the root takes at
    // construction. Making a page calls this too, so such changes belong before the first page.
    QuillvaneSettingsView &root()
    {
        if (!m_root)
            m_root = std::make_unique<QuillvaneSettingsView>(fakes.services());
        return *m_root;
    }
    SettingsPageContext context() { return SettingsPageContext{root(), alerts, activation}; }
    template<class Page>
    std::unique_ptr<Page> page()
    {
        return std::make_unique<Page>(context());
    }
    static void settle() { test::settleWidgets(); }
    // Every label's text under `widget`, joined.
    static QString texts(const QWidget *widget)
    {
        QStringList all;
        for (const QLabel *label : widget->findChildren<QLabel *>())
            all.append(label->text());
        return all.join(u'|');
    }
    // An own key entered, as after switching providers: no check recorded.
    void enterOwnKey()
    {
        fakes.installEnabledInputMethod();
        AIDataConsent::grant(fakes.settings());
        root().settings().update([](AISettings &s) {
            s.serviceMode = ServiceMode::customKey;
            s.apiKey = QStringLiteral("sk-test");
        });
        root().system().refresh();
    }
    // Records the passed check both in the stored settings and in the root's live state, so an
    // open page follows without a refresh.
    void passConnectionCheck()
    {
        LastConnectionStatus::set(true, fakes.settings());
        root().system().setLastConnectionOK(true);
    }
    template<class W>
    static W *find(QWidget *page, const QString &name)
    {
        return test::findWidget<W>(page, name);
    }

    test::FakeHttpTransport transport;
    test::SettingsAppFakes fakes{transport, QUrl(QStringLiteral("https://api.quillvane.invalid"))};
    test::ScriptedAlertPresenter alerts;
    ApplicationActivation activation;

private:
    // Declared after the fakes, so it is destroyed before the services it was built on. Pages are
    // locals of the tests and go earlier still.
    std::unique_ptr<QuillvaneSettingsView> m_root;
};

TEST_F(SetupPagesWidgetTest, ConsentToggleAsksAndNotNowLeavesItOff)
{
    auto view = page<ConversionSettingsView>();
    find<ToggleSwitch>(view.get(), "aiConsentSwitch")->click();
    ASSERT_EQ(alerts.presented().size(), 1);
    EXPECT_EQ(alerts.presented()[0].buttons[0].title, "Not Now");
    // Answers go by button index: 0 is the refusal checked above, 1 allows.
    alerts.answerPending(0);
    settle();
    EXPECT_FALSE(AIDataConsent::isGranted(fakes.settings()));
    // Three places have to agree after a refusal: the stored consent, the root's state and the
    // switch, which the click may have moved already.
    EXPECT_FALSE(root().system().consentGranted());
    EXPECT_FALSE(find<ToggleSwitch>(view.get(), "aiConsentSwitch")->isChecked());

    find<ToggleSwitch>(view.get(), "aiConsentSwitch")->click();
    alerts.answerPending(1);
    settle();
    EXPECT_TRUE(AIDataConsent::isGranted(fakes.settings()));
    EXPECT_TRUE(find<ToggleSwitch>(view.get(), "aiConsentSwitch")->isChecked());

    // Off needs no confirmation.
    find<ToggleSwitch>(view.get(), "aiConsentSwitch")->click();
    settle();
    // Still the two alerts from the earlier clicks, so switching off did not ask.
    EXPECT_EQ(alerts.presented().size(), 2);
    EXPECT_FALSE(AIDataConsent::isGranted(fakes.settings()));
    EXPECT_FALSE(root().system().consentGranted());
}

TEST_F(SetupPagesWidgetTest, LanguageTogglesWriteThroughTheBindingAndOpenTheAccentGroup)
{
    // Starts with two languages and no French, so that the click adds a third and is the one thing
    // that can open the accent group.
    root().settings().update([](AISettings &s) {
        s.enabledLanguages = {InputLanguage::english, InputLanguage::chinese};
        s.primaryLanguage = InputLanguage::chinese;
    });
    auto view = page<ConversionSettingsView>();
    EXPECT_FALSE(view->isAccentRepairExpanded());
    find<ToggleSwitch>(view.get(), "language_french")->click();
    settle();
    EXPECT_EQ(root().settings().value().enabledLanguages,
              (QList<InputLanguage>{InputLanguage::english, InputLanguage::chinese, InputLanguage::french}));
    EXPECT_TRUE(view->isAccentRepairExpanded());
    // Three languages are enabled now, yet the counter reads 2 of 3, so one of them is not
    // counted.
    EXPECT_EQ(find<QLabel>(view.get(), "languageCounter")->text(), "2/3 selected");
    EXPECT_NE(view->findChild<QComboBox *>("primaryLanguageCombo"), nullptr);
    // The stored value follows (the window saves every change).
    EXPECT_EQ(AISettings::load(fakes.settings()).enabledLanguages, root().settings().value().enabledLanguages);
}

TEST_F(SetupPagesWidgetTest, UsageDataToggleStoresTrueThenFalse)
{
    auto view = page<PrivacyAboutSettingsView>();
    // Attached before the clicks, as a spy records only what is emitted after it was made.
    QSignalSpy consent(&fakes.analytics, &ProductAnalytics::consentChanged);
    auto *toggle = find<ToggleSwitch>(view.get(), "analyticsConsentSwitch");
    EXPECT_FALSE(toggle->isChecked());
    toggle->click();
    toggle->click();
    ASSERT_EQ(consent.count(), 2);
    EXPECT_EQ(consent[0][0].toBool(), true);
    EXPECT_EQ(consent[1][0].toBool(), false);
    // After switching on and off again an explicit false is stored, which differs from never
    // having been asked.
    EXPECT_EQ(fakes.suites.sharedSuite()->boolean(ProductAnalytics::kConsentKey).toOptional(), false);

    // The links are clicked in index order, so the opened addresses can be checked by position
    // below.
    for (int i = 0; i < 4; ++i)
        find<QAbstractButton>(view.get(), QStringLiteral("policyLink%1").arg(i))->click();
    ASSERT_EQ(fakes.urlOpener.opened.size(), 4);
    EXPECT_TRUE(fakes.urlOpener.opened[0].path().endsWith("/privacy/"));
    EXPECT_TRUE(fakes.urlOpener.opened[1].path().endsWith("/terms/"));
    EXPECT_TRUE(fakes.urlOpener.opened[2].path().endsWith("/support/"));
    EXPECT_EQ(fakes.urlOpener.opened[3].path(), "/");
}

TEST_F(SetupPagesWidgetTest, RoutingSentenceAndConsentStatusFollowTheWindow)
{
    auto view = page<PrivacyAboutSettingsView>();
    // Collects the labels anew at each call, so it also holds when the section was rebuilt in
    // between.
    const auto routing = [&view] {
        QStringList texts;
        for (const QLabel *label : find<QWidget>(view.get(), "aiServiceRouting")->findChildren<QLabel *>())
            texts.append(label->text());
        return texts.join(u'|');
    };
    EXPECT_TRUE(routing().contains("through the Quillvane gateway")) << routing().toStdString();
    EXPECT_EQ(find<SettingsStatusLabel>(view.get(), "aiConsentStatus")->textLabel()->text(), "Off");

    root().settings().update([](AISettings &s) { s.serviceMode = ServiceMode::customKey; });
    // Changes the live state only and stores nothing, which shows that the status label follows
    // the root.
    root().system().setConsentGranted(true);
    settle();
    EXPECT_TRUE(routing().contains("go straight to the provider")) << routing().toStdString();
    EXPECT_EQ(find<SettingsStatusLabel>(view.get(), "aiConsentStatus")->textLabel()->text(), "On");
}

TEST_F(SetupPagesWidgetTest, ThePagesNameTheConvertKeyThatWorksOnThisDesktop)
{
    const auto texts = [](QWidget *view) {
        QStringList all;
        for (const QLabel *label : view->findChildren<QLabel *>())
            all.append(label->text());
        return all.join(u'|');
    };
    // The overview names the Convert key only once nothing else is left to do, so the input
    // method, consent, own key and passed check are all set up first.
    fakes.installEnabledInputMethod();
    AIDataConsent::grant(fakes.settings());
    LastConnectionStatus::set(true, fakes.settings());
    root().settings().update([](AISettings &s) {
        s.serviceMode = ServiceMode::customKey;
        s.apiKey = QStringLiteral("sk-test");
    });
    root().system().refresh();
    // Each case pairs a way of applying keyboard options with the words expected on the two pages.
    // Where Caps Lock converts, both pages name it; where it does not, the overview names
    // Alt+Return and the Caps Lock row says why.
    const struct {
        OptionListApplier applier;
        const char *overview;
        const char *capsRow;
    } cases[] = {
        {OptionListApplier::gnomeShell, "then press Caps Lock to convert", "press once to convert the current paragraph"},
        // An X11 desktop other than GNOME, whose keymap still locks capitals.
        {OptionListApplier::unknown, "then press Alt+Return to convert", "On this desktop Caps Lock keeps locking capitals"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(rawValue(c.applier).toStdString());
        // Set before the pages are made, and both are made anew for each case, so no text is left
        // over from the case before.
        fakes.keymap.setApplier(c.applier);
        auto overview = page<OverviewSettingsView>();
        settle();
        EXPECT_TRUE(texts(overview.get()).contains(QLatin1String(c.overview))) << texts(overview.get()).toStdString();
        auto inputMethod = page<InputMethodSettingsView>();
        settle();
        EXPECT_TRUE(texts(inputMethod.get()).contains(QLatin1String(c.capsRow))) << texts(inputMethod.get()).toStdString();
    }
}

// An own key whose connection was not checked since it changed has not
// reached the input method: no "Ready", no check mark beside "Connect to
// continue", until the check passes.
TEST_F(SetupPagesWidgetTest, TheOverviewIsReadyOnAnOwnKeyOnlyOnceItsCheckPassed)
{
    enterOwnKey();
    auto overview = page<OverviewSettingsView>();
    settle();
    // Finds the symbol again at each call, because the row may be replaced once the check passes.
    const auto accountSymbol = [&overview] {
        return find<QWidget>(overview.get(), "statusRow2")->findChild<SymbolView *>()->systemImage();
    };
    const auto card = [&overview] { return texts(find<QWidget>(overview.get(), "situationCard")); };
    EXPECT_FALSE(card().contains("Ready")) << card().toStdString();
    EXPECT_TRUE(card().contains("Enter your provider and API key, then check the connection.")) << card().toStdString();
    // The row text and its symbol are checked together, since a check mark beside a request to
    // connect would contradict it.
    EXPECT_TRUE(texts(find<QWidget>(overview.get(), "statusRow2")).contains("· Connect to continue"));
    EXPECT_EQ(accountSymbol(), "exclamationmark.circle.fill");

    passConnectionCheck();
    settle();
    EXPECT_TRUE(card().contains("Ready")) << card().toStdString();
    EXPECT_TRUE(texts(find<QWidget>(overview.get(), "statusRow2")).contains("· Connected"));
    EXPECT_EQ(accountSymbol(), "checkmark.circle.fill");
}

// Where the Caps key does not convert, its switch shows off and cannot be
// used (the stored setting kept for a desktop where it converts), and
// Alt+Return stays on; a stored state in which no key that is on converts is
// named as such, with the way out.
TEST_F(SetupPagesWidgetTest, WhereTheCapsKeyDoesNotConvertOneWorkingKeyStaysOnOrTheOverviewSaysNoneDoes)
{
    fakes.keymap.setApplier(OptionListApplier::unknown);
    enterOwnKey();
    passConnectionCheck();
    auto inputMethod = page<InputMethodSettingsView>();
    settle();
    const auto capsLock = [&inputMethod] { return find<ToggleSwitch>(inputMethod.get(), "capsLockConversionSwitch"); };
    // Alt+Return is the one key that converts here, so its switch is locked on; otherwise the user
    // could be left with none.
    EXPECT_FALSE(find<ToggleSwitch>(inputMethod.get(), "optionReturnConversionSwitch")->isEnabled());
    EXPECT_FALSE(capsLock()->isChecked());
    EXPECT_FALSE(capsLock()->isEnabled());
    QTest::mouseClick(capsLock(), Qt::LeftButton);
    settle();
    // The click on the disabled switch changed nothing. The stored value is still true although
    // the switch shows off, so the display must not be written back to the settings.
    EXPECT_TRUE(root().settings().value().capsLockConversionEnabled);
    EXPECT_FALSE(capsLock()->isChecked());
    EXPECT_FALSE(find<ToggleSwitch>(inputMethod.get(), "optionReturnConversionSwitch")->isEnabled());

    // Caps Lock alone, as stored on another desktop.
    root().settings().update([](AISettings &s) {
        // Alt+Return is off and Caps Lock does not convert here, so no enabled key works although
        // one is stored as on.
        s.capsLockConversionEnabled = true;
        s.optionReturnConversionEnabled = false;
    });
    settle();
    EXPECT_FALSE(capsLock()->isChecked());
    EXPECT_FALSE(capsLock()->isEnabled());
    // With Alt+Return off its switch has to be usable, or there would be no way out from this
    // page.
    EXPECT_TRUE(find<ToggleSwitch>(inputMethod.get(), "optionReturnConversionSwitch")->isEnabled());
    auto overview = page<OverviewSettingsView>();
    settle();
    const auto card = [&overview] { return texts(find<QWidget>(overview.get(), "situationCard")); };
    EXPECT_FALSE(card().contains("Ready")) << card().toStdString();
    EXPECT_TRUE(card().contains("No Convert key works here")) << card().toStdString();
    auto *turnOn = find<QPushButton>(overview.get(), "situationAction");
    ASSERT_NE(turnOn, nullptr);
    EXPECT_EQ(turnOn->text(), "Turn On Alt+Return");
    turnOn->click();
    settle();
    // The card's button must change the setting itself, and the same card then has to name the key
    // that now works.
    EXPECT_TRUE(root().settings().value().optionReturnConversionEnabled);
    EXPECT_TRUE(card().contains("then press Alt+Return to convert")) << card().toStdString();
}

// With the files intact and IBus stopped, the page says IBus is not running,
// offers to start it (and how, in a terminal), follows it once it runs and
// again once it ends, without being shown again.
TEST_F(SetupPagesWidgetTest, TheInputMethodPageSaysIbusIsNotRunningAndFollowsItStartingAndStopping)
{
    QTemporaryDir folder;
    // Starts out empty rather than as a copy of the process environment, so the watch gets its
    // address file from the temporary folder and not from the desktop's own IBus.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("IBUS_ADDRESS_FILE"), folder.filePath(QStringLiteral("bus/address")));
    IbusDaemonWatch watch(environment);
    // Has to be in place before the page is made, because that also makes the root from these
    // services.
    fakes.daemonWatch = &watch;
    fakes.installEnabledInputMethod();
    // No list at all stands for a daemon that does not answer. An empty list would mean one that
    // runs without listing the engine.
    fakes.daemon.engines.reset();

    auto view = page<InputMethodSettingsView>();
    settle();
    const auto status = [&view] { return texts(find<QWidget>(view.get(), "installationStatus")); };
    EXPECT_EQ(status(), "Installed · IBus is not running");
    auto *start = find<QPushButton>(view.get(), "installButton");
    EXPECT_EQ(start->text(), "Start IBus");
    // The command stands on a line of its own that never wraps, to be copied whole.
    EXPECT_EQ(find<QLabel>(view.get(), "commandText")->text(), "ibus-daemon -drx");
    for (const QLabel *label : view->findChildren<QLabel *>())
        EXPECT_FALSE(label->wordWrap() && label->text().contains("ibus-daemon")) << label->text().toStdString();
    find<QPushButton>(view.get(), "copyCommandButton")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ibus-daemon -drx");
    start->click();
    EXPECT_EQ(fakes.launcher.started, QStringList{"ibus-daemon -drx"});
    // Starting IBus must go through the launcher alone; with the files intact there is no reason
    // to install or restart anything.
    EXPECT_TRUE(fakes.daemon.calls.isEmpty()) << "nothing installed";

    // The daemon comes up (a process standing in for it): it lists the
    // engine and leaves its address.
    const pid_t daemon = fork();
    // The child does nothing but wait for a signal, so it is only a live process id for the watch
    // to follow. It leaves by _exit and so runs none of the exit handlers and test code inherited
    // from the parent.
    if (daemon == 0) {
        ::pause();
        _exit(0);
    }
    ASSERT_GT(daemon, 0);
    fakes.daemon.engines = QStringList{InputMethodNames::kEngineName};
    // The folder does not exist until now, so the watch also has to cope with an address file
    // whose directory appears later.
    QDir().mkpath(folder.filePath(QStringLiteral("bus")));
    // QSaveFile writes to a temporary file and puts it in place on commit, so the watch cannot
    // read a half-written address.
    QSaveFile address(folder.filePath(QStringLiteral("bus/address")));
    ASSERT_TRUE(address.open(QIODevice::WriteOnly));
    address.write("IBUS_ADDRESS=unix:path=/tmp/quill-test\nIBUS_DAEMON_PID=" + QByteArray::number(daemon) + '\n');
    ASSERT_TRUE(address.commit());
    // The start waits, in virtual time, until the daemon lists the engine.
    EXPECT_TRUE(test::spinUntil([&] {
        settle();
        fakes.clock.advance(InputMethodInstaller::kCheckInterval);
        return status().startsWith("Installed and enabled");
    })) << status().toStdString();
    EXPECT_EQ(find<QPushButton>(view.get(), "installButton")->text(), "Reinstall");
    // Once IBus runs there is nothing to type in a terminal, so the command has to be gone from
    // the page.
    EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("commandText")), nullptr);

    // It is killed: its file stays, and the page follows all the same.
    fakes.daemon.engines.reset();
    ::kill(daemon, SIGKILL);
    // Reaps the child. Until then a killed process remains as a zombie whose id still exists, and
    // it could pass for a running daemon.
    ASSERT_EQ(::waitpid(daemon, nullptr, 0), daemon);
    EXPECT_TRUE(test::spinUntil([&] {
        settle();
        return status() == "Installed · IBus is not running";
    }, std::chrono::seconds(30))) << status().toStdString();
    EXPECT_EQ(find<QPushButton>(view.get(), "installButton")->text(), "Start IBus");
    EXPECT_EQ(find<QLabel>(view.get(), "commandText")->text(), "ibus-daemon -drx");
}

TEST_F(SetupPagesWidgetTest, MissingVersionShowsADash)
{
    // Replaced before page() makes the root, so the page is built with no version or build to
    // show.
    fakes.bundleInfo = BundleInfo(QJsonObject{});
    auto view = page<PrivacyAboutSettingsView>();
    EXPECT_EQ(find<QLabel>(view.get(), "appVersion")->text(), "—");
    EXPECT_EQ(find<QLabel>(view.get(), "appBuild")->text(), "—");
}

TEST_F(SetupPagesWidgetTest, OverviewRowsNavigateAndTheLanguagePickerWritesTheRawValue)
{
    auto view = page<OverviewSettingsView>();
    find<SettingsStatusNavigationRow>(view.get(), "statusRow1")->openButton()->click();
    // The second status row leads to the conversion section; what counts is the root's selection,
    // not a window on screen.
    EXPECT_EQ(root().selection().value(), MacSettingsSection::conversion);
    auto *combo = find<QComboBox>(view.get(), "languageCombo");
    // Sent as a user's choice of the third entry. The root must receive the raw language name and
    // not the index or the shown text.
    combo->activated(2);
    EXPECT_EQ(root().interfaceLanguageRaw().value(), "simplifiedChinese");
}

TEST_F(SetupPagesWidgetTest, BackInTheApplicationThePagesShowWhatChangedOutside)
{
    // Puts a copy in the payload place only, so there is something to install but nothing is
    // installed yet.
    test::SettingsAppFakes::writeInputMethodCopy(*fakes.locations.payload);
    auto view = page<OverviewSettingsView>();
    const auto inputMethodRow = [&view] {
        QStringList texts;
        for (const QLabel *label : find<QWidget>(view.get(), "statusRow0")->findChildren<QLabel *>())
            texts.append(label->text());
        return texts.join(u'|');
    };
    ASSERT_TRUE(inputMethodRow().contains("Not installed")) << inputMethodRow().toStdString();
    activation.setActive(true);
    // Meanwhile the desktop lists the input method, and the user allowed
    // processing in the input method's own alert.
    fakes.installEnabledInputMethod();
    AIDataConsent::grant(fakes.settings());
    // Leaving and coming back is what makes the pages read again. The application was already
    // active, so setting it active once more without leaving would be no change.
    activation.setActive(false);
    activation.setActive(true);
    settle();
    EXPECT_TRUE(inputMethodRow().contains("Installed and enabled")) << inputMethodRow().toStdString();
    EXPECT_TRUE(root().system().consentGranted());
}

TEST_F(SetupPagesWidgetTest, TheOverviewIsDrawnAgainOnlyWhenWhatItShowsChanges)
{
    auto view = page<OverviewSettingsView>();
    // A QPointer turns null when its page is deleted. A raw pointer could match by chance if a new
    // page were given the same address.
    const QPointer<SettingsPage> first = view->page();
    // Read again with nothing new, as after the first frame and at every activation.
    root().system().refresh();
    // Sets the value it already has; together with the refresh and the wallet signal this covers
    // three notifications that bring the overview nothing new.
    root().settings().set(root().settings().value());
    Q_EMIT root().accountStore().fieldAssigned(QuillvaneAccountStore::Field::wallet);
    settle();
    EXPECT_EQ(view->page(), first.data());

    const auto consentRow = [&view] {
        QStringList texts;
        for (const QLabel *label : find<QWidget>(view.get(), "statusRow1")->findChildren<QLabel *>())
            texts.append(label->text());
        return texts.join(u'|');
    };
    const QString before = consentRow();
    AIDataConsent::grant(fakes.settings());
    // The consent was changed in the store behind the root, so the root must read it before the
    // page can differ.
    root().system().refresh();
    settle();
    EXPECT_NE(view->page(), first.data());
    EXPECT_NE(consentRow(), before);

    const QPointer<SettingsPage> english = view->page();
    root().interfaceLanguageRaw().set(QStringLiteral("simplifiedChinese"));
    settle();
    // The language change replaces the page, so the combo box below is found in the new one and
    // must already stand on the new language.
    EXPECT_NE(view->page(), english.data());
    EXPECT_EQ(find<QComboBox>(view.get(), "languageCombo")->currentData().toString(), "simplifiedChinese");
}

// The first build is laid out once, where the window places it; it ends as
// a page that was also laid out at its own preferred width first.
TEST_F(SetupPagesWidgetTest, TheOverviewsFirstLayoutIsTheOneOfAPageLaidOutTwice)
{
    const auto once = page<OverviewSettingsView>();
    const auto twice = page<OverviewSettingsView>();
    // Only this page is laid out at its preferred width first. Both then get the same size, so any
    // difference left must come from the extra layout.
    twice->page()->widget()->adjustSize();
    for (QWidget *view : {static_cast<QWidget *>(once.get()), static_cast<QWidget *>(twice.get())}) {
        view->resize(700, 680);
        view->show();
    }
    settle();
    const QList<QWidget *> laidOnce = once->findChildren<QWidget *>();
    const QList<QWidget *> laidTwice = twice->findChildren<QWidget *>();
    // Both pages are built alike, so their children come in the same order and can be compared by
    // index. The sizes must match first, or the loop could run past the end of the second list.
    ASSERT_EQ(laidOnce.size(), laidTwice.size());
    for (qsizetype i = 0; i < laidOnce.size(); ++i) {
        // Names the class and object of the widget, since an index alone would not tell which one
        // is misplaced.
        SCOPED_TRACE(laidOnce.at(i)->metaObject()->className() + (u' ' + laidOnce.at(i)->objectName()).toStdString());
        EXPECT_EQ(laidOnce.at(i)->geometry(), laidTwice.at(i)->geometry());
        EXPECT_EQ(laidOnce.at(i)->isVisible(), laidTwice.at(i)->isVisible());
    }
}

TEST_F(SetupPagesWidgetTest, TutorialReopensACompletedOnboardingAndButtonsFollowTheDisk)
{
    auto view = page<InputMethodSettingsView>();
    EXPECT_TRUE(view->isStepsExpanded());
    // The steps fold from the keyboard too.
    QTest::keyClick(find<QWidget>(view.get(), "setupSteps"), Qt::Key_Space);
    EXPECT_FALSE(view->isStepsExpanded());
    EXPECT_EQ(view->findChild<QPushButton *>("uninstallButton"), nullptr);
    // The stored version is 0 already (nothing stored) and no sheet shows: it still opens.
    ASSERT_EQ(root().onboardingVersion(), 0);
    ASSERT_FALSE(root().isShowingOnboarding());
    find<QPushButton>(view.get(), "openTutorialButton")->click();
    EXPECT_TRUE(root().isShowingOnboarding());
    // A completed onboarding opens again.
    root().completeOnboarding();
    // Without this, the check after the next click would also pass if the sheet had merely stayed
    // open.
    ASSERT_FALSE(root().isShowingOnboarding());
    find<QPushButton>(view.get(), "openTutorialButton")->click();
    EXPECT_EQ(root().onboardingVersion(), 0);
    EXPECT_TRUE(root().isShowingOnboarding());

    // Something at the installed place: the two component buttons appear.
    test::SettingsAppFakes::writeInputMethodCopy(fakes.locations.installed);
    // A second page is made because the first was built while nothing was installed and has no
    // component buttons.
    auto again = page<InputMethodSettingsView>();
    find<QPushButton>(again.get(), "revealComponentButton")->click();
    EXPECT_EQ(fakes.launcher.revealed, QStringList{fakes.locations.installed});
    find<QPushButton>(again.get(), "uninstallButton")->click();
    ASSERT_EQ(alerts.presented().size(), 1);
    // The alert is left unanswered: the test is about the question and its destructive button, and
    // nothing is removed.
    EXPECT_EQ(alerts.presented()[0].buttons[1].role, AlertButtonRole::destructive);
}

TEST_F(SetupPagesWidgetTest, InstallIsIgnoredWhileOneRuns)
{
    // The daemon is slow to list the engine after its restart and virtual
    // time stands still, so the first install keeps running.
    test::SettingsAppFakes::writeInputMethodCopy(*fakes.locations.payload);
    // An empty list means a daemon that runs but does not offer the engine. It would list it only
    // after a restart and 1000 checks, far more than pass while the clock stands still.
    fakes.daemon.engines = QStringList();
    fakes.daemon.enginesAfterRestart = QStringList{InputMethodNames::kEngineName};
    fakes.daemon.checksUntilListed = 1000;
    root().system().setConsentGranted(true);
    auto overview = page<OverviewSettingsView>();
    // Finds the button at each use, because the card may be redrawn once the install starts.
    const auto cardAction = [&overview] {
        return find<QPushButton>(find<QWidget>(overview.get(), "situationCard"), "situationAction");
    };
    ASSERT_EQ(cardAction()->text(), "Install Input Method");
    cardAction()->click();
    settle();
    ASSERT_TRUE(root().system().isInstalling());
    // Restarts serve as the count of installs under way: the second click must not add one.
    const qsizetype restarts = fakes.daemon.calls.count(QStringLiteral("restart"));
    EXPECT_EQ(restarts, 1);
    cardAction()->click();
    settle();
    EXPECT_EQ(fakes.daemon.calls.count(QStringLiteral("restart")), restarts);

    // The input-method page: Install and Uninstall wait, the keyboard
    // settings and the component stay reachable.
    test::SettingsAppFakes::writeInputMethodCopy(fakes.locations.installed);
    auto inputMethod = page<InputMethodSettingsView>();
    auto *install = find<QPushButton>(inputMethod.get(), "installButton");
    EXPECT_EQ(install->text(), "Installing…");
    EXPECT_FALSE(install->isEnabled());
    // The button and the status both show the work under way.
    ASSERT_NE(dynamic_cast<BrandButton *>(install), nullptr);
    EXPECT_TRUE(dynamic_cast<BrandButton *>(install)->isBusy());
    auto *status = find<SettingsStatusLabel>(inputMethod.get(), "installationStatus");
    EXPECT_EQ(status->textLabel()->text(), "Installing…");
    EXPECT_NE(status->findChild<ActivityIndicator *>(), nullptr);
    EXPECT_FALSE(find<QPushButton>(inputMethod.get(), "uninstallButton")->isEnabled());
    EXPECT_TRUE(find<QPushButton>(inputMethod.get(), "openKeyboardSettingsButton")->isEnabled());
    EXPECT_TRUE(find<QPushButton>(inputMethod.get(), "revealComponentButton")->isEnabled());

    // The one install runs out of virtual time before the root goes.
    fakes.clock.advance(std::chrono::minutes(10));
    settle();
    EXPECT_FALSE(root().system().isInstalling());
}

// Uninstall by the keyboard: once the component is gone with its button,
// the keyboard is on Install, not somewhere out of the page.
TEST_F(SetupPagesWidgetTest, AfterAnUninstallTheKeyboardIsOnInstall)
{
    test::SettingsAppFakes::writeInputMethodCopy(fakes.locations.installed);
    auto inputMethod = page<InputMethodSettingsView>();
    inputMethod->resize(700, 900);
    inputMethod->show();
    inputMethod->activateWindow();
    // Keyboard focus exists only in an active window, so without this wait focusWidget() could be
    // null below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(inputMethod.get()));
    find<QPushButton>(inputMethod.get(), "uninstallButton")->setFocus();
    // The answer is prepared before the key press, because the alert comes up as a result of it.
    // Button 1 is the one that uninstalls.
    alerts.answerNextWith(1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    // The uninstall may go on after the key press has returned; the button and the focus are
    // settled only when it is over.
    ASSERT_TRUE(test::spinUntil([this] { return !root().system().isInstalling(); }));
    settle();
    ASSERT_EQ(inputMethod->findChild<QPushButton *>("uninstallButton"), nullptr);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), u"installButton"_qs);
}

TEST_F(SetupPagesWidgetTest, ButtonRowWrapsWhatDoesNotFitFromTheLeadingEdge)
{
    class Box final : public QWidget {
    public:
        QSize sizeHint() const override { return {100, 20}; }
    };
    struct Case {
        int width;
        QList<QPoint> positions;
        int height;
    };
    // Boxes are 100 by 20 with a gap of 6. At 400 all three fit, at x = 0, 106 and 212. At 250 the
    // third would end at 312, so it starts a new row at y = 20 + 6 = 26 and the height is 46. At
    // 90 not even one box fits, yet each still gets a row: 3 * 20 + 2 * 6 = 72.
    const QList<Case> cases{
        {400, {{0, 0}, {106, 0}, {212, 0}}, 20},
        {250, {{0, 0}, {106, 0}, {0, 26}}, 46},
        {90, {{0, 0}, {0, 26}, {0, 52}}, 72},
    };
    for (const Case &c : cases) {
        QWidget row;
        // Fixed so that the leading edge is the left one, whatever direction the application uses.
        row.setLayoutDirection(Qt::LeftToRight);
        auto *layout = new WrappingRowLayout(&row, 6);
        QList<QWidget *> boxes;
        // The layout belongs to the row, so the boxes added to it become children of the row and
        // are deleted with it.
        for (int i = 0; i < 3; ++i)
            layout->addWidget(boxes.emplace_back(new Box));
        layout->setGeometry(QRect(0, 0, c.width, 0));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(boxes[i]->pos(), c.positions[i]) << c.width << " box " << i;
        // The hint makes room for every row at the width last given.
        EXPECT_EQ(layout->sizeHint(), QSize(312, c.height)) << c.width;
    }
}

TEST_F(SetupPagesWidgetTest, TheLastConvertTriggerCannotBeSwitchedOff)
{
    // Leaves Caps Lock as the one enabled trigger, so its switch must be locked while the other
    // stays usable.
    root().settings().update([](AISettings &s) {
        s.capsLockConversionEnabled = true;
        s.optionReturnConversionEnabled = false;
    });
    auto view = page<InputMethodSettingsView>();
    EXPECT_FALSE(find<ToggleSwitch>(view.get(), "capsLockConversionSwitch")->isEnabled());
    find<ToggleSwitch>(view.get(), "optionReturnConversionSwitch")->click();
    settle();
    EXPECT_TRUE(root().settings().value().optionReturnConversionEnabled);
    // With two triggers on, either may go, so the lock must be lifted at once on the page already
    // open.
    EXPECT_TRUE(find<ToggleSwitch>(view.get(), "capsLockConversionSwitch")->isEnabled());
}

} // namespace
} // namespace quill
