// The settings application's system state: its fields, the install and
// uninstall it runs, and the setup signals it gathers.

#include "app/shell/installer/InstallationStateReadAhead.h"
#include "app/shell/installer/MacSystemState.h"
#include "platform/encoding/Encoding.h"
#include "shared/account/store/QuillvaneAccountStore.h"
#include "shared/settings/AISettings.h"
#include "tests/app/shell/installer/InstallerFixture.h"
#include "tests/support/analytics/RecordingAnalyticsClient.h"
#include "platform/inputsources/ibus/LibIbusDaemonControl.h"
#include "tests/support/clock/SpinUntil.h"
#include "tests/support/http/FakeHttpTransport.h"
#include "tests/support/inputsources/FakeActiveEngineWatch.h"
#include "tests/support/inputsources/SilentIbusDaemon.h"
#include "tests/support/keychain/FakeKeychainStore.h"
#include "tests/support/log/CapturingLogSink.h"
#include "tests/support/prefs/FakePreferenceSuites.h"
#include "tests/support/workspace/RecordingDesktopLauncher.h"
#include "tests/support/workspace/RecordingUrlOpener.h"

#include <QSignalSpy>

namespace quill::test {
namespace {

using Field = MacSystemState::Field;
using State = InputMethodInstallationState;

// State and tests share one set of fakes. A test arranges the fakes first and then calls state(),
// because the first call builds the state and reads its fields from whatever the fakes hold at
// that moment. After that a changed fake shows up through refresh(), install(), uninstall() or
// startIbus().
class MacSystemStateTest : public InstallerFixture {
public:
    // Makes a new context at every call, over the same suites, keychain, clock and config cache. A
    // state and an account store built from separate calls therefore see the same stored values.
    SettingsContext settings()
    {
        return SettingsContext{suites, keychain, clock, configCache, ServiceOrigins{}, [] { return QStringList{QStringLiteral("en-US")}; }};
    }
    // Builds the state on first use and hands out the same object afterwards. Seeding that has to
    // be visible at creation must come before the first call in a test, even a call inside an
    // EXPECT.
    MacSystemState &state()
    {
        if (!m_state) {
            InputMethodInstallerServices installer = services();
            // The watch is set on this copy of the services, so states that a test builds directly
            // from services() do not get it from here.
            installer.activeEngine = &engines;
            m_state = std::make_unique<MacSystemState>(installer, settings());
            // Connected after the constructor has run, so the readings made at creation are not in
            // the list and it starts empty.
            QObject::connect(m_state.get(), &MacSystemState::fieldAssigned, [this](Field field) { assigned.append(field); });
        }
        return *m_state;
    }
    // The system's language, which the test can switch while an install runs.
    MacCopy copy()
    {
        // The language is asked through a function and not fixed when the copy is made. A copy
        // handed to a running install thus follows a later change of the flag.
        return MacCopy(MacInterfaceLanguage::system,
                       [this] { return QStringList{chinese ? QStringLiteral("zh-CN") : QStringLiteral("en-US")}; });
    }
    // For flows that need nothing to happen while they wait. Tests that must act during the wait
    // call driveFlow themselves with a callback.
    void drive(QCoro::Task<void> task) { driveFlow(clock, std::move(task)); }

    FakePreferenceSuites suites;
    FakeKeychainStore keychain;
    FakeActiveEngineWatch engines;
    ConvertConfigCache configCache{ConvertConfigStore::defaultCopyText()};
    bool chinese = false;
    // Fields in the order they were announced, repeats included. It grows over the whole test, so
    // a test clears it before the step it wants to look at alone.
    QList<Field> assigned;

private:
    // Declared last so that it is destroyed first, while the fakes it was built on and the list
    // its signal appends to still exist.
    std::unique_ptr<MacSystemState> m_state;
};

TEST_F(MacSystemStateTest, ReadsItsFieldsAtCreationAndOnRefresh)
{
    writePayload();
    suites.sharedSuite()->seed(AIDataConsent::kVersionKey, qint64(1));
    suites.sharedSuite()->seed(LastConnectionStatus::kStatusKey, false);
    EXPECT_EQ(state().installation(), State::notInstalled());
    EXPECT_TRUE(state().consentGranted());
    EXPECT_EQ(state().lastConnectionOK(), false);
    EXPECT_FALSE(state().isInstalling());
    EXPECT_EQ(state().installationError(), std::nullopt);

    writeInstalled();
    // The daemon's list is an optional: a list that includes our engine reads as installed, a list
    // without it as damaged, and no list at all as IBus not running.
    daemon.engines->append(InputMethodNames::kEngineName);
    suites.sharedSuite()->seed(LastConnectionStatus::kStatusKey, true);
    state().refresh();
    EXPECT_EQ(state().installation(), State::installed(QStringLiteral("1.0 (57)"), false));
    EXPECT_EQ(state().lastConnectionOK(), true);
    // Just the refresh is in the list, not the creation. Consent was granted before and after it,
    // yet its field is announced too: a refresh assigns these fields whether or not their value
    // changed.
    EXPECT_EQ(assigned, (QList<Field>{Field::installation, Field::consentGranted, Field::lastConnectionOK}));
}

TEST_F(MacSystemStateTest, TheFirstStateTakesTheInstallationReadAheadAndLaterOnesReadAfresh)
{
    writePayload();
    writeInstalled();
    daemon.engines->append(InputMethodNames::kEngineName);
    InputMethodInstallerServices installer = services();
    // Given the services before the pointer to it is set, and declared before both states so that
    // it outlives them.
    InstallationStateReadAhead ahead(installer);
    installer.readAhead = &ahead;

    const MacSystemState first(installer, settings());
    EXPECT_EQ(first.installation(), State::installed(QStringLiteral("1.0 (57)"), false));
    // One query covers the read-ahead and the first state together. A first state that ignored the
    // read-ahead would make it two.
    EXPECT_EQ(daemon.queries, 1) << "the first state asked the daemon again";

    // The list now lacks our engine, so a second state that reused the earlier reading would still
    // say installed. The damaged state and the second query both show a new reading.
    daemon.engines = QStringList{QStringLiteral("xkb:us::eng")};
    const MacSystemState second(installer, settings());
    EXPECT_EQ(second.installation(), State::damaged(State::kNotRegistered));
    EXPECT_EQ(daemon.queries, 2);
}

// A daemon that takes the connection and never answers (stopped, hung): the
// state is made and refreshed at once, and says IBus does not respond once
// the bound has passed.
TEST_F(MacSystemStateTest, ASilentDaemonHoldsNeitherCreationNorRefreshAndTheStateSaysItDoesNotRespond)
{
    writePayload();
    writeInstalled();
    SilentIbusDaemon silent;
    ASSERT_FALSE(silent.address().isEmpty());
    // Points the real IBus client at the silent socket. The variable belongs to the whole process,
    // so it is unset at the end to keep it from later tests.
    qputenv("IBUS_ADDRESS", silent.address().toUtf8());
    QtProcessRunner processes(clock);
    LibIbusDaemonControl::Options quick;
    // A short bound lets the silence be established after about 300 ms, far inside the 20 seconds
    // the waits below allow.
    quick.callTimeout = std::chrono::milliseconds(300);
    LibIbusDaemonControl control(processes, quick);
    // The fixture's services with one exchange: the control that really talks over the bus stands
    // where the fake daemon usually does.
    InputMethodInstallerServices real{locations(), files, control, sources, session, keyboardOptions, suites, clock, processEnvironment};

    MacSystemState made(real, settings());
    const State silence = State::ibusNotAnswering(QStringLiteral("1.0 (57)"));
    // A creation that waited for the daemon would have its answer already.
    EXPECT_NE(made.installation(), silence) << "the state's creation waited for the daemon";
    EXPECT_TRUE(spinUntil([&] { return made.installation() == silence; }, std::chrono::seconds(20)))
        << made.installation().description().toStdString();

    made.refresh();
    // Until a new reading arrives the previous answer stays in place; a refresh does not blank it.
    EXPECT_EQ(made.installation(), silence);
    QSignalSpy read(&made, &MacSystemState::fieldAssigned);
    // A signal spy keeps each emission as a list of its arguments, so one announcement of the
    // installation field is a list with that single value.
    const QVariantList installationRead{QVariant::fromValue(Field::installation)};
    made.refresh();
    EXPECT_FALSE(read.contains(installationRead)) << "the refresh waited for the daemon";
    // The state is the same silence before and after this refresh, so its value cannot tell
    // whether a reading came in. The announcement can.
    EXPECT_TRUE(spinUntil([&] { return read.contains(installationRead); }, std::chrono::seconds(20)));
    EXPECT_EQ(made.installation(), silence);
    qunsetenv("IBUS_ADDRESS");
}

TEST_F(MacSystemStateTest, FailedInstallShowsTheTextOfTheLanguageAtFailureAndTheStateReadAfresh)
{
    writePayload();
    daemon.enginesAfterRestart = QStringList(); // the registration never appears
    // The copy is made in English before the restart. The Chinese error text below therefore shows
    // that the text is chosen when the failure is reported, not when the install starts.
    daemon.onRestart = [this] { chinese = true; }; // the language changes while it runs
    ScopedLogCapture log;
    drive(state().install(copy()));
    // The installer's own error is in the log, with the step that failed.
    const QList<LogRecord> failures = log->withEvent(QStringLiteral("installFailed"));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].value(QStringLiteral("step")), QStringLiteral("registration"));
    EXPECT_EQ(failures[0].value(QStringLiteral("description")), QStringLiteral("The input source was not returned after registration."));
    EXPECT_FALSE(state().isInstalling());
    // It says what failed.
    EXPECT_EQ(state().installationError(), QStringLiteral("安装未完成：IBus 注册后没有列出输入法。请重试。"));
    EXPECT_EQ(state().installation(), State::damaged(State::kNotRegistered));
    // Compares the published state with a separate reading through the installer, so the state
    // after a failure is what is really on the system and not one assumed from the failed step.
    EXPECT_EQ(state().installation(), driveFlow(clock, InputMethodInstaller::installationState(services())));

    // A refresh that finds the state the failure left keeps the error; the
    // next start clears it first.
    state().refresh();
    EXPECT_TRUE(state().installationError());
    // Leaves out the failed install and the refresh, so the list below belongs to the second
    // install alone.
    assigned.clear();
    daemon.enginesAfterRestart = QStringList{InputMethodNames::kEngineName};
    daemon.onRestart = {};
    drive(state().install(copy()));
    EXPECT_EQ(state().installationError(), std::nullopt);
    // Order of a successful install: running is set, the old error is cleared, the new state is
    // read, running is unset. The error is assigned once, at the start, and not again at the end.
    EXPECT_EQ(assigned, (QList<Field>{Field::isInstalling, Field::installationError, Field::installation, Field::isInstalling}));
    EXPECT_EQ(state().installation(), State::installed(QStringLiteral("1.0 (57)"), false));
}

// After a failed repair, the error stands while the state is the one the
// failure left, and goes once a later reading finds another (the daemon
// lists the engine after all).
TEST_F(MacSystemStateTest, AFailuresErrorGoesWhenALaterStateReplacesIt)
{
    writePayload();
    writeInstalled();
    // An empty list is a daemon that answers and lists nothing, hence damaged. An unset list would
    // read as IBus not running.
    daemon.engines = QStringList();
    // The restart during the repair leaves the list empty too, so the failure ends in the same
    // damaged state it started from.
    daemon.enginesAfterRestart = QStringList();
    EXPECT_EQ(state().installation(), State::damaged(State::kNotRegistered));
    drive(state().install(copy()));
    ASSERT_EQ(state().installationError(),
              QStringLiteral("Installation could not be completed: IBus did not list the input method after registering "
                             "it. Try again."));
    // Several refreshes, because the error depends on the state found and not on how often the
    // page is visited.
    for (int visit = 0; visit < 3; ++visit)
        state().refresh();
    EXPECT_TRUE(state().installationError());

    // The engine turns up without another install, so a plain refresh is what finds the different
    // state and drops the error.
    daemon.engines = QStringList{InputMethodNames::kEngineName};
    assigned.clear();
    state().refresh();
    EXPECT_EQ(state().installation(), State::installed(QStringLiteral("1.0 (57)"), false));
    EXPECT_EQ(state().installationError(), std::nullopt);
    EXPECT_TRUE(assigned.contains(Field::installationError));
}

TEST_F(MacSystemStateTest, UninstallPublishesItsResultOrItsOwnFailureText)
{
    writePayload();
    writeInstalled();
    // Makes taking the engine out of the input sources fail. The error must speak of uninstalling
    // and not reuse the text of a failed install.
    sources.refuseWrites = true;
    drive(state().uninstall(copy()));
    EXPECT_EQ(state().installationError(),
              QStringLiteral("Uninstall could not be completed: Quillvane could not be taken out of the input sources. "
                             "Switch to another input source first. Try again."));

    sources.refuseWrites = false;
    // The retry succeeds, and both the state and the earlier error have to be replaced by it.
    drive(state().uninstall(copy()));
    EXPECT_EQ(state().installation(), State::notInstalled());
    EXPECT_EQ(state().installationError(), std::nullopt);
}

TEST_F(MacSystemStateTest, SecondStartWhileOneRunsReturnsAtOnceUnchanged)
{
    writePayload();
    daemon.checksUntilListed = 8; // the first install waits two seconds for the registration
    int triedDuringTheWait = 0;
    // The callback runs while the first install waits, which is the one moment when a second start
    // can meet a running one.
    driveFlow(clock, state().install(copy()), [&] {
        // The callback may also run when nothing is installing; a start made then would be a real
        // one and not the case under test.
        if (!state().isInstalling())
            return;
        ++triedDuringTheWait;
        // Joins the calls of all three fakes, so an action on the daemon, the files or the sources
        // by the refused starts would lengthen the list.
        const QStringList calls = daemon.calls + files.calls + sources.calls;
        const QList<Field> fields = assigned;
        // Waits for the task to end, inside the wait of the first install. It can pass only if the
        // refused start finishes without waiting for that install.
        QCoro::waitFor(state().install(copy()));
        QCoro::waitFor(state().uninstall(copy()));
        EXPECT_EQ(daemon.calls + files.calls + sources.calls, calls);
        EXPECT_EQ(assigned, fields);
    });
    // Without this the test would pass even if the callback had never met a running install and
    // had compared nothing.
    EXPECT_GT(triedDuringTheWait, 0);
    EXPECT_EQ(state().installation(), State::installed(QStringLiteral("1.0 (57)"), false));
}

// Builds a token of three parts joined by dots: a header, a payload with the expiry in whole
// seconds since the epoch, and a fixed third part that is not computed from the other two. For an
// expiry 60 seconds before the clock, exp is the clock's seconds minus 60.
QString arkKeyExpiringAt(const QDateTime &expiry)
{
    const QByteArray payload = QStringLiteral(R"({"exp":%1})").arg(expiry.toSecsSinceEpoch()).toUtf8();
    return QString::fromLatin1(encoding::encodeBase64Url(R"({"alg":"HS256"})") + '.' + encoding::encodeBase64Url(payload) + ".c2ln");
}

TEST_F(MacSystemStateTest, SetupSignalsComeFromTheSettingsTheAccountStoreAndItsOwnFields)
{
    writePayload();
    writeInstalled();
    daemon.engines->append(InputMethodNames::kEngineName);
    sources.engines = QStringList{InputMethodNames::kEngineName};
    suites.sharedSuite()->seed(AIDataConsent::kVersionKey, qint64(1));
    FakeHttpTransport transport;
    RecordingAnalyticsClient analyticsClient;
    ProductAnalytics analytics(settings(), analyticsClient, [] { return BundleInfo(); });
    RecordingUrlOpener urlOpener;
    LexiconPackCache packCache;
    // The transport, analytics, opener and caches passed here are declared before the store, so
    // they are destroyed after it.
    QuillvaneAccountStore store(settings(), clock, QuillvaneControlPlaneClient(transport, QUrl(QStringLiteral("https://api.test")), [] { return BundleInfo(); }),
                                LexiconPackStore(suites, clock, packCache, configCache), analytics, urlOpener);
    store.setSessionEmail(QStringLiteral("ada@example.test"));
    // A balance of 0 with an empty wallet is a known balance, not an unknown one: the signals
    // carry 0 together with credits not available, and the situation is an exhausted balance.
    store.setWallet(QuillvaneWalletSummary{.balanceCredits = 0, .walletStatus = QuillvaneWalletStatus::empty});

    AISettings ai;
    // The whole structure is compared, so signals not set here must keep their defaults, and a
    // signal that is wrongly raised fails the test.
    SetupSignals expected;
    expected.consentGranted = true;
    expected.keyboardEnabled = true;
    expected.signedIn = true;
    expected.creditsBalance = 0;
    expected.creditsAvailable = false;
    EXPECT_EQ(state().setupSignals(ai, store), expected);
    EXPECT_EQ(SetupSituation::evaluate(state().setupSignals(ai, store)), SetupSituation::broken(SetupSituation::Fault::balanceExhausted));

    // Own key: configured, expired a minute ago, no check recorded.
    ai.serviceMode = ServiceMode::customKey;
    // A key counts as ready because it is there, even when its expiry has passed; readiness and
    // expiry are two separate signals, and both are expected true here.
    ai.apiKey = arkKeyExpiringAt(clock.now().addSecs(-60));
    QuillvaneClientPolicy updateRequired;
    updateRequired.status = QuillvaneClientPolicyStatus::updateRequired;
    store.setPolicy(updateRequired);
    const SetupSignals ownKey = state().setupSignals(ai, store);
    EXPECT_TRUE(ownKey.usesOwnKey);
    EXPECT_TRUE(ownKey.ownKeyReady);
    EXPECT_TRUE(ownKey.ownKeyExpired);
    EXPECT_TRUE(ownKey.updateRequired);
    // No connection status was seeded, so the answer is unset. An unset value means no check was
    // made, while false would mean that one failed.
    EXPECT_EQ(ownKey.ownKeyLastCheckOK, std::nullopt);
    EXPECT_EQ(ownKey.fullAccess, std::nullopt);
}

// The key the keyring would not store is known by its provider and key, for
// the pages built after the check: typed again it still is, an edited key
// or another provider's is not, and a key the keyring stored ends it.
TEST_F(MacSystemStateTest, TheKeyTheKeyringWouldNotStoreIsKnownByProviderAndKey)
{
    // The state is told about the refused settings directly; the keyring itself takes no part in
    // this test.
    AISettings refused;
    refused.serviceMode = ServiceMode::customKey;
    refused.byokProviderID = rawValue(BYOKProvider::openRouter);
    refused.apiKey = QStringLiteral("sk-refused");
    EXPECT_FALSE(state().isKeyNotStored(refused));
    state().setKeyNotStored(refused);
    EXPECT_EQ(assigned, QList<Field>{Field::keyNotStored});

    // Provider and key together decide. Changing the model leaves the key known, while one more
    // character, an empty key or another provider does not match.
    const struct {
        const char *name;
        std::function<void(AISettings &)> edit;
        bool notStored;
    } cases[] = {
        {"the same key", [](AISettings &) {}, true},
        {"another model", [](AISettings &s) { s.model = QStringLiteral("other/model"); }, true},
        {"an edited key", [](AISettings &s) { s.apiKey += u'x'; }, false},
        {"no key", [](AISettings &s) { s.apiKey.clear(); }, false},
        {"another provider", [](AISettings &s) { s.byokProviderID = rawValue(BYOKProvider::openAICompatible); }, false},
    };
    for (const auto &c : cases) {
        // Starts from the refused settings for every case, so one case's edit does not carry into
        // the next.
        AISettings shown = refused;
        c.edit(shown);
        EXPECT_EQ(state().isKeyNotStored(shown), c.notStored) << c.name;
    }
    // Setting no value forgets the key, so the very settings that matched before no longer do.
    state().setKeyNotStored(std::nullopt);
    EXPECT_FALSE(state().isKeyNotStored(refused));
}

// The desktop's keyboard settings, and IBus: where the program does not
// start, the state says so (nothing else would show), until a press that
// starts it or a later installation state.
TEST_F(MacSystemStateTest, ProgramsThatDoNotStartAreNamedUntilALaterPressOrState)
{
    RecordingDesktopLauncher launcher;
    // The desktop is a colon-separated list, and GNOME is recognised as its second entry. The
    // first program starts, so no second one is tried.
    state().openKeyboardSettings(launcher, QStringLiteral("ubuntu:GNOME"), copy());
    EXPECT_EQ(launcher.started, QStringList{QStringLiteral("gnome-control-center keyboard")});
    EXPECT_EQ(state().launchFailure(), std::nullopt);
    launcher.started.clear();
    launcher.missingPrograms = {QStringLiteral("gnome-control-center"), QStringLiteral("ibus-setup"),
                                QStringLiteral("ibus-daemon")};
    state().openKeyboardSettings(launcher, QStringLiteral("GNOME"), copy());
    // Attempts are recorded even for missing programs. On GNOME the keyboard page is tried first
    // and then the settings program without a page; the failure is reported after both fail.
    EXPECT_EQ(launcher.started, (QStringList{QStringLiteral("gnome-control-center keyboard"), QStringLiteral("gnome-control-center")}));
    EXPECT_EQ(state().launchFailure(),
              QStringLiteral("Settings could not be opened. Open Settings › Keyboard › Input Sources from your desktop’s menu."));
    launcher.started.clear();
    chinese = true;
    // Another desktop goes to IBus's own preferences, with no GNOME program tried first. The text
    // names that program, in the language at the time of this press.
    state().openKeyboardSettings(launcher, QStringLiteral("KDE"), copy());
    EXPECT_EQ(launcher.started, QStringList{QStringLiteral("ibus-setup")});
    EXPECT_EQ(state().launchFailure(),
              QStringLiteral("无法打开“IBus 首选项”（ibus-setup）。请从桌面的菜单中打开它，或安装 ibus 软件包。"));
    chinese = false;
    // Checked straight after the call, without driving the flow: a program that cannot be started
    // is reported before the flow waits for anything.
    state().startIbus(launcher, copy());
    EXPECT_EQ(state().launchFailure(),
              QStringLiteral("IBus (ibus-daemon) could not be started. Install the ibus package, or start it in a terminal."));
    // A later state replaces it.
    writePayload();
    // With the files in place the refresh finds another installation state than the one read at
    // creation, and that change is what removes the launch failure.
    writeInstalled();
    state().refresh();
    EXPECT_EQ(state().launchFailure(), std::nullopt);
    state().startIbus(launcher, copy());
    launcher.missingPrograms.clear();
    // Once the program starts, the flow goes on to wait for the daemon, so this call has to be
    // driven to its end.
    drive(state().startIbus(launcher, copy()));
    EXPECT_EQ(state().launchFailure(), std::nullopt);
}

// IBus stops and the user starts it again from a page: the new daemon starts
// on no engine, and its panel switches to the first of its list once it is
// up, before or after our selection and at any time. The input method is
// selected again where it was the engine when IBus stopped, the panel's
// switch undone whenever it comes, and a later choice of the user's left
// alone; where it was not the engine, nothing is selected.
TEST_F(MacSystemStateTest, StartIbusSelectsTheInputMethodAgainWhereItRanWhenIbusStopped)
{
    const QString ours = InputMethodNames::kEngineName;
    const QString layout = QStringLiteral("xkb:us::eng");
    // When the panel makes its own switch: not at all, as soon as the daemon answers but before it
    // lists our engine, or after our selection has been made.
    enum class Panel { never, beforeListed, afterSelection };
    const struct {
        const char *name;
        QString engineWhenStopped;
        Panel panel;
        std::chrono::seconds panelLate;
        bool answersLate;
        bool userChoosesLayout;
        QString engineAfter;
    } cases[] = {
        {"ours ran", ours, Panel::never, {}, false, false, ours},
        {"the panel switches before the daemon lists ours", ours, Panel::beforeListed, {}, false, false, ours},
        {"the panel switches after the selection", ours, Panel::afterSelection, {}, false, false, ours},
        {"the panel switches a minute after the selection", ours, Panel::afterSelection, std::chrono::seconds(60), false,
         false, ours},
        // A cold start of the engine: the answer comes past the call's bound.
        {"the daemon answers the selection past its bound", ours, Panel::afterSelection, {}, true, false, ours},
        {"the user then chooses the layout", ours, Panel::afterSelection, {}, false, true, layout},
        {"a layout ran", layout, Panel::afterSelection, {}, false, false, layout},
    };
    // All cases share one state and one set of fakes, so each sets up a complete running system
    // first, and what an earlier case left must not decide a later one.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writePayload();
        writeInstalled();
        daemon.engines = QStringList{layout, ours};
        daemon.global = c.engineWhenStopped;
        // The daemon's global engine and the watch are separate fakes, so a switch has to be made
        // in both for the state to see a consistent system.
        engines.switchTo(c.engineWhenStopped);
        state().refresh();
        ASSERT_EQ(state().installation(), State::installed(QStringLiteral("1.0 (57)"), false));
        // The daemon ends; nothing tells what it ran any more.
        daemon.engines.reset();
        daemon.global.reset();
        // No value means there is no daemon to watch. An empty name, used further down, means a
        // daemon is up and runs no engine.
        engines.switchTo(std::nullopt);
        state().refresh();
        ASSERT_EQ(state().installation(), State::ibusNotRunning(QStringLiteral("1.0 (57)")));

        // The daemon's announcements come through the bus, after the call.
        daemon.onSelected = [&](const QString &engine) {
            // The engine's name is captured by value because the queued call runs after this
            // function has returned. Queuing also keeps the announcement from arriving in the
            // middle of the selection call.
            QMetaObject::invokeMethod(&state(), [&, engine] { engines.switchTo(engine); }, Qt::QueuedConnection);
        };
        // The panel changes the daemon's engine without going through our selection, so it leaves
        // no setGlobalEngine entry in the recorded calls.
        const auto panelSwitches = [&] {
            daemon.global = layout;
            engines.switchTo(layout);
        };
        RecordingDesktopLauncher launcher;
        launcher.onStart = [&](const QString &program) {
            if (program != u"ibus-daemon")
                return;
            // Answering, not listing ours yet.
            daemon.engines = QStringList{layout};
            engines.switchTo(QString());
            if (c.panel == Panel::beforeListed)
                panelSwitches();
        };
        // Cleared after the set-up, so the checks below see just the calls this start made.
        daemon.calls.clear();
        daemon.answersSelectionLate = c.answersLate;
        sources.calls.clear();
        QSignalSpy started(&state(), &MacSystemState::ibusStarted);
        // Our engine joins the list while the flow waits, so the selection has to wait for the
        // listing and cannot simply follow the daemon's first answer.
        driveFlow(clock, state().startIbus(launcher, copy()), [&] { daemon.engines = QStringList{layout, ours}; });
        // Delivers the queued announcement of our selection, so the panel's switch below comes
        // after it.
        QCoreApplication::processEvents();
        EXPECT_EQ(launcher.started, QStringList{QStringLiteral("ibus-daemon -drx")});
        EXPECT_EQ(state().launchFailure(), std::nullopt);
        EXPECT_EQ(started.size(), 1);
        EXPECT_FALSE(state().isStartingIbus());
        if (c.panel == Panel::afterSelection) {
            // In the minute-late case the clock moves 60 seconds first, so an undo that expired
            // after a short time would leave the layout selected.
            clock.advance(c.panelLate);
            panelSwitches();
            QCoreApplication::processEvents();
        }
        // The second switch to the layout in this case. The first was the panel's and was undone;
        // this one looks the same but must stand, so the undo applies to one switch and not to
        // every later one.
        if (c.userChoosesLayout) {
            daemon.global = layout;
            engines.switchTo(layout);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(daemon.global, c.engineAfter);
        // Compares two yes-or-no answers: our engine is put among the sources exactly when it ran
        // before the stop. In the last case both sides are false.
        EXPECT_EQ(sources.selected == ours, c.engineWhenStopped == ours) << "GNOME's recent sources";
        EXPECT_EQ(daemon.calls.contains(QStringLiteral("setGlobalEngine ") + ours), c.engineWhenStopped == ours);
        // Without this, our engine recorded by an earlier case would still be there in the layout
        // case, which expects that nothing selected it.
        sources.selected.reset();
        // The callback captures by reference, so it is removed before the next case sets up its
        // own.
        daemon.onSelected = nullptr;
    }
}

// A daemon that was started but never answers: the start ends telling so.
TEST_F(MacSystemStateTest, StartIbusTellsWhenTheDaemonDoesNotComeUp)
{
    writePayload();
    writeInstalled();
    daemon.engines.reset();
    state().refresh();
    ASSERT_EQ(state().installation(), State::ibusNotRunning(QStringLiteral("1.0 (57)")));
    RecordingDesktopLauncher launcher;
    QSignalSpy started(&state(), &MacSystemState::ibusStarted);
    // The launcher reports the program as started, but no callback gives the daemon a list, so the
    // flow must give up by itself. The failure text is the same as for a program that is missing.
    driveFlow(clock, state().startIbus(launcher, copy()));
    EXPECT_EQ(started.size(), 0);
    EXPECT_EQ(state().launchFailure(),
              QStringLiteral("IBus (ibus-daemon) could not be started. Install the ibus package, or start it in a terminal."));
}

TEST_F(MacSystemStateTest, OperationsWithoutAnInstance)
{
    RecordingDesktopLauncher launcher;

    MacSystemState::revealInstalledComponent(launcher, locations());
    // The path is handed to the launcher although nothing has been installed there yet; revealing
    // does not check that it exists.
    EXPECT_EQ(launcher.revealed, QStringList{locations().installed});
    EXPECT_FALSE(MacSystemState::isComponentInstalled(files, locations()));
    // An empty directory at the installed path is enough to count as installed here; this check
    // does not look at the contents as the installation state does.
    QDir().mkpath(locations().installed);
    EXPECT_TRUE(MacSystemState::isComponentInstalled(files, locations()));

    const BundleInfo info(QJsonObject{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.1.0")}});
    EXPECT_EQ(MacSystemState::appVersion(info), QStringLiteral("2.1.0"));
    // The bundle information has a version but no build, and a missing value is shown as a dash
    // and not as empty text.
    EXPECT_EQ(MacSystemState::appBuild(info), QStringLiteral("\u2014"));
}

} // namespace
} // namespace quill::test
