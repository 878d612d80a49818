// The settings window's root: every change stored and announced once, the
// own-key connection held back until verified, the credential push after a
// quiet 0.75 s, the appearance, the onboarding's presentation and the
// start-up events, on fakes and the loopback control plane.

#include "app/shell/settingsview/QuillvaneSettingsView.h"
#include "platform/notification/DBusNotificationCenter.h"
#include "shared/settings/KeychainItemStore.h"
#include "tests/app/shell/settingsview/SettingsRootFixture.h"
#include "tests/support/log/CapturingLogSink.h"
#include "tests/support/notification/PrivateSessionBus.h"

#include <QSignalSpy>

#include <future>

namespace quill::test {
namespace {

using namespace std::chrono_literals;

// Address at which the typing in the held-back connection test ends; the checks there compare the
// form, and after acceptance the storage, with it.
const QString kTypedURL = QStringLiteral("https://typed.example.test/v1");

// Adds nothing to the base and only names the suite. The tests lean on two habits of the base:
// root() hands out the window, and after dropRoot() the next root() call gives a new one that
// starts from what the fakes still hold.
class QuillvaneSettingsViewTest : public SettingsRootFixture {};

// Runs several edits on one root, one after another, and measures each as a difference in the save
// and announcement counters. The edits therefore pile up, and each has to differ from the state
// the previous one left, or it would count as no change.
TEST_F(QuillvaneSettingsViewTest, EachChangeOfAnOrdinaryFieldIsStoredAndAnnouncedOnce)
{
    // One edit and its proof: apply changes the window's value, holds looks at what was read back
    // from storage, and name marks the failing case in the test output.
    struct Edit {
        const char *name;
        std::function<void(AISettings &)> apply;
        std::function<bool(const AISettings &)> holds;
    };
    // The languages case changes two fields inside one update, so it also shows that a save
    // belongs to the update and not to the field: two fields, still one save and one announcement.
    const Edit edits[] = {
        {"trigger toggle", [](AISettings &s) { s.capsLockConversionEnabled = false; },
         [](const AISettings &s) { return !s.capsLockConversionEnabled; }},
        {"languages", [](AISettings &s) { s.enabledLanguages.append(InputLanguage::japanese); s.primaryLanguage = InputLanguage::japanese; },
         [](const AISettings &s) { return s.primaryLanguage == InputLanguage::japanese; }},
        {"service mode", [](AISettings &s) { s.serviceMode = ServiceMode::customKey; },
         [](const AISettings &s) { return s.serviceMode == ServiceMode::customKey; }},
    };
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.name);
        const int savesBefore = saves();
        const int postsBefore = fakes.settingsChangedPosts();
        root().settings().update(edit.apply);
        EXPECT_EQ(saves(), savesBefore + 1);
        EXPECT_EQ(fakes.settingsChangedPosts(), postsBefore + 1);
        EXPECT_TRUE(edit.holds(stored()));
        // None of these edits touches a provider key, not even the switch to the own-key mode, so
        // no credential push may be planned.
        EXPECT_FALSE(root().hasPendingCredentialSync());
    }
    // Writing the same value again is no change.
    const int savesBefore = saves();
    root().settings().set(root().settings().value());
    EXPECT_EQ(saves(), savesBefore);
}

// Uses two connections on a private bus, one posting as the application and one listening as the
// input method, so the announcement really crosses D-Bus instead of a fake.
TEST_F(QuillvaneSettingsViewTest, TheNotificationGoesOutOverTheSessionBusAfterTheSave)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.start()) << "no private dbus-daemon";
    DBusNotificationCenter application(QDBusConnection::connectToBus(bus.address(), QStringLiteral("root-app")));
    DBusNotificationCenter inputMethod(QDBusConnection::connectToBus(bus.address(), QStringLiteral("root-im")));
    int received = 0;
    bool markerReceived = false;
    // Empty until the announcement comes in, which lets the check below tell a missing
    // announcement from one that found the old value true.
    std::optional<bool> storedWhenReceived;
    // Storage is read inside the handler, at the moment of delivery, because that is when a
    // listener would reload. The returned observation is kept in a variable for the length of the
    // test, and the handler writes to locals that must outlive it.
    const auto observation = inputMethod.observe(kSettingsDidChangeNotificationName, [&] {
        ++received;
        storedWhenReceived = stored().capsLockConversionEnabled;
    });
    const QString marker = QStringLiteral("com.halvoric.quillvane.test.marker");
    const auto markerObservation = inputMethod.observe(marker, [&] { markerReceived = true; });
    // The window posts through this center, a local of the test, so the root has to be dropped
    // before the test returns.
    fakes.notificationCenter = &application;

    root().settings().update([](AISettings &s) { s.capsLockConversionEnabled = false; });
    // Signals of one connection arrive in order: once the marker is in, so is everything before it.
    application.post(marker);
    // Without the marker the count below would prove nothing, so the test stops here if it does
    // not arrive. With it, a second announcement sent by the same update would already have been
    // counted.
    ASSERT_TRUE(spinUntil([&] { return markerReceived; }));
    EXPECT_EQ(received, 1);
    EXPECT_EQ(storedWhenReceived, false);
    // The root goes first because it posts through the application center. The two named
    // connections are then taken out of Qt's process-wide register, so that the names do not stay
    // bound to this private bus.
    dropRoot();
    QDBusConnection::disconnectFromBus(QStringLiteral("root-app"));
    QDBusConnection::disconnectFromBus(QStringLiteral("root-im"));
}

// Follows three copies of the address: the form's value, the root's active settings and storage.
// Typing moves only the first, and acceptance lets the typed address into storage.
TEST_F(QuillvaneSettingsViewTest, AnEditedConnectionStaysOutOfStorageUntilACheckAcceptsIt)
{
    // Taken before the first edit, as the address that both storage and the active settings must
    // keep while the typed one is unverified.
    const QString acceptedURL = stored().baseURL;
    // Two updates stand for typing: a half-written address, then the full one. Neither counts as a
    // change of the stored settings, so both counters stay at 0.
    root().settings().update([](AISettings &s) { s.baseURL = QStringLiteral("https://typed.exa"); });
    root().settings().update([](AISettings &s) { s.baseURL = kTypedURL; });

    // Typed, as the page writes it at every key: nothing stored changed, so
    // nothing is saved or announced.
    EXPECT_EQ(saves(), 0);
    EXPECT_EQ(fakes.settingsChangedPosts(), 0);
    EXPECT_EQ(stored().baseURL, acceptedURL);
    EXPECT_EQ(root().activeSettings().baseURL, acceptedURL);
    EXPECT_EQ(root().settings().value().baseURL, kTypedURL); // the form keeps what was typed
    // Other fields of the same value still reach storage.
    root().settings().update([](AISettings &s) { s.capsLockActionMenuEnabled = false; });
    EXPECT_FALSE(stored().capsLockActionMenuEnabled);
    EXPECT_EQ(stored().baseURL, acceptedURL);

    // The account page saves what passed its check, then tells the root.
    const AISettings verified = root().settings().value();
    verified.save({}, fakes.settings());
    root().connectionVerified(verified);
    // The ordinary edit forces one more save after acceptance. The stored address must stay the
    // typed one, which shows that the root has moved its accepted connection on and does not put
    // the earlier one back.
    root().settings().update([](AISettings &s) { s.optionReturnConversionEnabled = false; });
    EXPECT_EQ(stored().baseURL, kTypedURL);
    EXPECT_FALSE(stored().optionReturnConversionEnabled);
}

// Traces the quiet spell across two edits. With the first edit at 0 ms and the second at 500 ms,
// nothing is written by 1200 ms, and the push runs at 1250 ms, which is 750 ms after the second
// edit. Each edit thus starts the wait again.
TEST_F(QuillvaneSettingsViewTest, AcceptedCredentialsArePushedOnceAfterAQuietSpellForEveryProviderTheBurstChanged)
{
    // Accepted: an Ark key and an OpenRouter key.
    AISettings accepted = root().settings().value();
    accepted.apiKey = QStringLiteral("ark-1");
    accepted.byokAPIKeys.insert(rawValue(BYOKProvider::openRouter), QStringLiteral("or-1"));
    accepted.save({}, fakes.settings());
    root().connectionVerified(accepted);
    root().settings().set(accepted);
    // Accepting the keys changes them and so plans a push of its own. One second is longer than
    // the 750 ms wait, so that push is over before the writes are counted.
    fakes.clock.advance(1s);
    const int writesBefore = syncedWrites();

    // Each provider's key edited and put back: stored unchanged, push planned.
    const auto editAndRestore = [this](std::function<void(AISettings &, const QString &)> setKey, const QString &back) {
        root().settings().update([&](AISettings &s) { setKey(s, QStringLiteral("typing")); });
        root().settings().update([&](AISettings &s) { setKey(s, back); });
    };
    editAndRestore([](AISettings &s, const QString &key) { s.apiKey = key; }, QStringLiteral("ark-1"));
    fakes.clock.advance(500ms);
    editAndRestore([](AISettings &s, const QString &key) { s.byokAPIKeys[rawValue(BYOKProvider::openRouter)] = key; },
                   QStringLiteral("or-1"));
    EXPECT_TRUE(root().hasPendingCredentialSync());
    // Now 1200 ms after the first edit but only 700 ms after the second, so a timer that was not
    // restarted would already have written.
    fakes.clock.advance(700ms);
    EXPECT_EQ(syncedWrites(), writesBefore);
    fakes.clock.advance(50ms);
    EXPECT_FALSE(root().hasPendingCredentialSync());
    // An absent item turns into an empty credential here, so a missing push shows up as a failed
    // comparison and not as a read of an empty optional.
    EXPECT_EQ(synced(BYOKProvider::ark).value_or(SyncedBYOKCredential{}).apiKey, u"ark-1");
    EXPECT_EQ(synced(BYOKProvider::openRouter).value_or(SyncedBYOKCredential{}).apiKey, u"or-1");
    const int writesAfterPush = syncedWrites();
    // Five more seconds without an edit must add no write: the push runs once and does not plan
    // itself again.
    fakes.clock.advance(5s);
    EXPECT_EQ(syncedWrites(), writesAfterPush);
}

// Guards against a push that works from settings remembered when it was planned: if it wrote such
// a copy back, the toggle changed in the meantime would return to its old value.
TEST_F(QuillvaneSettingsViewTest, AChangeStoredWhileAPushWaitsIsNotUndoneByThePush)
{
    AISettings accepted = root().settings().value();
    accepted.apiKey = QStringLiteral("ark-1");
    // Acceptance comes before set(), since a key the root does not yet know as accepted would be
    // held back like the typed address above.
    root().connectionVerified(accepted);
    root().settings().set(accepted); // the key accepted and changed: a push waits
    ASSERT_TRUE(root().hasPendingCredentialSync());
    root().settings().update([](AISettings &s) { s.capsLockConversionEnabled = false; });
    // One second passes the 750 ms wait, so both checks below look at the state after the push.
    fakes.clock.advance(1s);
    EXPECT_FALSE(stored().capsLockConversionEnabled);
    EXPECT_EQ(synced(BYOKProvider::ark).value_or(SyncedBYOKCredential{}).apiKey, u"ark-1");
}

// The clock is never advanced here, so the credential found after dropRoot() can only come from
// the root's own end, not from the timer.
TEST_F(QuillvaneSettingsViewTest, APendingPushRunsAtOnceWhenTheWindowGoes)
{
    AISettings accepted = root().settings().value();
    accepted.apiKey = QStringLiteral("ark-1");
    root().connectionVerified(accepted);
    root().settings().set(accepted);
    ASSERT_TRUE(root().hasPendingCredentialSync());
    EXPECT_FALSE(synced(BYOKProvider::ark));
    dropRoot();
    EXPECT_EQ(synced(BYOKProvider::ark).value_or(SyncedBYOKCredential{}).apiKey, u"ark-1");
    // No timer may stay behind in the clock, as it would later fire for a root that no longer
    // exists.
    EXPECT_EQ(fakes.clock.pendingCount(), 0u);
}

// Builds a reference root that reads the keychain itself, then a second one from answers collected
// on another thread, and compares the two for a working keychain and two failing ones.
TEST_F(QuillvaneSettingsViewTest, KeychainAnswersReadOnAnotherThreadServeTheRootAsItsOwnReadWould)
{
    // With no status the fake keychain answers from what is stored in it; with a status, reads
    // fail with that status.
    struct Case {
        const char *name;
        std::optional<int32_t> keychainStatus; // every read answers this
    };
    const Case cases[] = {{"stored key and session", std::nullopt},
                          {"no secret service", KeychainStatus::notAvailable},
                          {"locked", KeychainStatus::interactionNotAllowed}};
    AISettings withKey;
    withKey.serviceMode = ServiceMode::customKey;
    withKey.apiKey = QStringLiteral("own-key");
    withKey.save({}, fakes.settings());
    // Key and session are stored before the loop sets a failing status, so all three cases start
    // from the same keychain content and differ only in how reads are answered.
    saveKeychainCodable(fakes.keychain, KeychainItems::session,
                        QuillvaneNativeSession{QStringLiteral("token"), QStringLiteral("ada@example.test"), std::nullopt});
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        fakes.keychain.setPersistentStatus(FakeKeychainStore::Operation::copyData, each.keychainStatus);
        dropRoot();
        // The reference values are copied out, and their root is dropped before the second window
        // is built, so the two do not live side by side on the same fakes.
        const AISettings ownSettings = root().settings().value();
        const std::optional<QString> ownSession = root().accountStore().sessionEmail();
        dropRoot();

        // The view itself names the items it needs at the start, so the reading thread needs no
        // root to exist.
        const QList<KeychainItem> items = QuillvaneSettingsView::keychainItemsAtStart();
        // The async policy forces a real second thread; a deferred call would run inside get() on
        // this one. The get() below waits for the result, so the reads are over before this thread
        // uses the keychain again.
        std::future<QList<KeychainCopyResult>> answers =
            std::async(std::launch::async, [this, items] { return readKeychainItems(fakes.keychain, items); });
        const QList<KeychainCopyResult> answered = answers.get();
        // Counted after the other thread has finished, so any increase from here on is a read made
        // by the new window itself.
        const int readsBefore = fakes.keychain.callCount(FakeKeychainStore::Operation::copyData);
        QuillvaneSettingsView started(fakes.services(), answered);

        EXPECT_EQ(fakes.keychain.callCount(FakeKeychainStore::Operation::copyData), readsBefore);
        EXPECT_EQ(started.settings().value(), ownSettings);
        EXPECT_EQ(started.activeSettings(), ownSettings);
        EXPECT_EQ(started.accountStore().sessionEmail(), ownSession);
        if (each.keychainStatus) {
            // A failed read must be remembered as unreadable and not pass for a provider without a
            // key, and the session counts as absent.
            EXPECT_FALSE(started.settings().value().unreadableKeyProviders.empty());
            EXPECT_EQ(started.accountStore().sessionEmail(), std::nullopt);
        } else {
            EXPECT_EQ(started.settings().value().apiKey, withKey.apiKey);
            EXPECT_EQ(started.accountStore().sessionEmail(), u"ada@example.test");
        }
    }
}

// Follows a credential from another machine through appear(): folded into the settings, stored and
// announced once, and pushed back after the pause.
TEST_F(QuillvaneSettingsViewTest, AppearanceFoldsInSynchronisedCredentialsWithOneSave)
{
    // Written straight to the keychain under the Ark account, so it reaches the window only
    // through the synchronised credentials. Address, model and key arrive together and must still
    // cost one save.
    SyncedCredentialKeychain::write(fakes.keychain,
                                    {SyncedBYOKCredential::currentVersion, QStringLiteral("https://ark.example.test/api/v3"),
                                     QStringLiteral("doubao-x"), QStringLiteral("from-another-machine")},
                                    SyncedCredentialKeychain::accountFor(rawValue(BYOKProvider::ark)));
    // Creates the window before the counter is read, so that writes made during its construction
    // are not taken for the push checked at the end.
    root();
    const int writesBefore = syncedWrites();
    appearAndBootstrap();

    EXPECT_EQ(saves(), 1);
    EXPECT_EQ(fakes.settingsChangedPosts(), 1);
    EXPECT_EQ(stored().apiKey, u"from-another-machine");
    EXPECT_EQ(root().settings().value(), root().activeSettings());
    // The provider that differs from what the window showed is pushed back after the pause.
    fakes.clock.advance(800ms);
    EXPECT_GT(syncedWrites(), writesBefore);
}

// Runs the blocking load and merge first as a reference, then appear(), and compares settings and
// logged failures. The counters prove that appear() took one asynchronous batch and no blocking
// read.
TEST_F(QuillvaneSettingsViewTest, TheReloadAfterTheFirstFrameBlocksOnNoKeychainReadAndEndsAsABlockingReloadWould)
{
    struct Case {
        const char *name;
        bool synced;                          // another machine's key waits in the synchronised keychain
        std::optional<int32_t> keychainStatus; // every keychain call answers this
    };
    // The order matters: nothing removes the synchronised key between passes, so the case without
    // one comes first.
    const Case cases[] = {{"nothing synchronised", false, std::nullopt},
                          {"a key from another machine", true, std::nullopt},
                          {"no secret service", true, KeychainStatus::notAvailable}};
    // The keychain's complaints, in order.
    const auto failures = [](ScopedLogCapture &log) {
        QStringList lines;
        for (const LogRecord &record : log->records())
            if (record.event.endsWith(u" failed"))
                lines.append(record.category + u' ' + record.message());
        return lines;
    };
    using Op = FakeKeychainStore::Operation;
    // A returning user's settings, stored where both programs read them.
    AISettings().save({}, fakes.settings());
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        dropRoot();
        if (each.synced)
            SyncedCredentialKeychain::write(fakes.keychain,
                                            {SyncedBYOKCredential::currentVersion, QStringLiteral("https://openrouter.ai/api/v1"),
                                             QStringLiteral("openai/gpt-4o"), QStringLiteral("sk-or-elsewhere")},
                                            SyncedCredentialKeychain::accountFor(rawValue(BYOKProvider::openRouter)));
        // Set after the key has been written, because in the last case the write would otherwise
        // fail too. All four operations get the status, and an empty one clears what an earlier
        // pass set.
        for (const Op op : {Op::add, Op::update, Op::copyData, Op::remove})
            fakes.keychain.setPersistentStatus(op, each.keychainStatus);
        // The window is built outside both log captures, so complaints from its own first load
        // appear in neither list.
        root();

        AISettings blocking;
        QStringList blockingFailures;
        {
            // This capture ends with its block, before the one for appear() starts, so each list
            // holds the failures of one way of reading.
            ScopedLogCapture log;
            blocking = AISettings::load(fakes.settings()).mergingSyncedCredentials(fakes.settings());
            blockingFailures = failures(log);
        }
        // Read after the reference load, whose own blocking reads must not be charged to appear().
        const int blockingReadsBefore = fakes.keychain.blockingReadCount();
        const int batchesBefore = fakes.keychain.asyncBatchCount();
        ScopedLogCapture log;
        root().appear();
        // The account's bootstrap waits on the network by now.
        EXPECT_EQ(fakes.keychain.blockingReadCount(), blockingReadsBefore);
        EXPECT_EQ(fakes.keychain.asyncBatchCount(), batchesBefore + 1);
        // Checked right after appear() returns, without turning the event loop in between: the
        // merged settings must already be in the form and in the active settings.
        EXPECT_EQ(root().settings().value(), blocking);
        EXPECT_EQ(root().activeSettings(), blocking);
        EXPECT_EQ(failures(log), blockingFailures);
        if (each.keychainStatus) {
            EXPECT_FALSE(blockingFailures.isEmpty());
        } else {
            EXPECT_EQ(blocking.byokAPIKeys.contains(rawValue(BYOKProvider::openRouter)), each.synced);
        }
        settle(root());
    }
}

// With no synchronised credential to fold in, the reload at appearance finds the stored values
// again and must not count as a change.
TEST_F(QuillvaneSettingsViewTest, AppearanceWithNothingToFoldInStoresAndAnnouncesNothing)
{
    appearAndBootstrap();
    EXPECT_EQ(saves(), 0);
    EXPECT_EQ(fakes.settingsChangedPosts(), 0);
}

TEST_F(QuillvaneSettingsViewTest, OnboardingIsPresentedWhileItsVersionIsBelowTwo)
{
    // Absent comes first because the seeded value stays in the suite when the root is dropped.
    // Absent, 0 and 1 present the guide, 2 does not.
    for (const std::optional<qint64> version : {std::optional<qint64>(), std::optional<qint64>(0), std::optional<qint64>(1),
                                               std::optional<qint64>(2)}) {
        SCOPED_TRACE(version ? QString::number(*version).toStdString() : "absent");
        dropRoot();
        if (version)
            fakes.suites.standardSuite()->seed(QuillvaneSettingsView::kOnboardingVersionKey, *version);
        root().appear();
        EXPECT_EQ(root().isShowingOnboarding(), !version || *version < 2);
    }
    // Lets the last window's start-up finish before the fixture is taken down.
    ASSERT_TRUE(spinUntil([this] { return root().accountStore().hasCompletedBootstrap(); }));
}

// Walks one window through the ways to leave and reopen the guide. Opening a section only sets it
// aside, while dismissing and completing both store version 2 and differ in the completed flag and
// the section shown.
TEST_F(QuillvaneSettingsViewTest, OnboardingWaysOutAndWaysBack)
{
    QSignalSpy presented(&root(), &QuillvaneSettingsView::showingOnboardingChanged);
    root().setOnboardingVersion(0); // stored 0 reads as 0: no change, nothing presented
    EXPECT_FALSE(root().isShowingOnboarding());

    // The tutorial button presents it even though the version is 0 already.
    root().reopenOnboarding();
    EXPECT_TRUE(root().isShowingOnboarding());
    root().openSectionFromOnboarding(MacSettingsSection::account);
    EXPECT_FALSE(root().isShowingOnboarding());
    EXPECT_EQ(root().selection().value(), MacSettingsSection::account);
    // The version stays at 0 because the guide was set aside, not finished; this is what sets it
    // apart from dismissing, which stores 2.
    EXPECT_EQ(root().onboardingVersion(), 0);
    // Set aside for the section, it comes back once a connection check passes.
    root().system().setLastConnectionOK(false);
    EXPECT_FALSE(root().isShowingOnboarding());
    root().system().setLastConnectionOK(true);
    EXPECT_TRUE(root().isShowingOnboarding());

    // Set Up Later leaves the window where the guide was opened; a check
    // passing later brings nothing back.
    root().dismissOnboarding();
    EXPECT_FALSE(root().isShowingOnboarding());
    EXPECT_EQ(root().onboardingVersion(), 2);
    EXPECT_FALSE(root().didCompleteOnboarding());
    EXPECT_EQ(root().selection().value(), MacSettingsSection::account);
    // Clearing the result first makes the following true a fresh pass, so the guide staying away
    // is due to its dismissal and not to an unchanged value.
    root().system().setLastConnectionOK(std::nullopt);
    root().system().setLastConnectionOK(true);
    EXPECT_FALSE(root().isShowingOnboarding());

    // Set back below 2 from elsewhere: presented at once.
    root().setOnboardingVersion(1);
    EXPECT_TRUE(root().isShowingOnboarding());
    // Moves off the overview first, so that finding the overview selected after completion proves
    // a move.
    root().selection().set(MacSettingsSection::privacy);
    root().completeOnboarding();
    EXPECT_FALSE(root().isShowingOnboarding());
    EXPECT_EQ(root().onboardingVersion(), 2);
    EXPECT_TRUE(root().didCompleteOnboarding());
    EXPECT_EQ(root().selection().value(), MacSettingsSection::overview);
    // Three presentations and three departures: reopened, section opened, check passed, dismissed,
    // version set to 1, completed. The calls that expect no change in between must not signal
    // either.
    EXPECT_EQ(presented.count(), 6);
}

// Start-up events are held until analytics consent is given and then come out in order. Once
// setup_ready is recorded, losing readiness and regaining it must not record it again.
TEST_F(QuillvaneSettingsViewTest, StartUpEventsWaitForConsentAndSetupReadyIsRecordedOnce)
{
    // Ready on the own-key road: AI consent, the input method enabled, a configured key.
    AIDataConsent::grant(fakes.settings());
    fakes.installEnabledInputMethod();
    AISettings ownKey;
    ownKey.serviceMode = ServiceMode::customKey;
    ownKey.byokProviderID = rawValue(BYOKProvider::openAICompatible);
    ownKey.baseURL = QStringLiteral("https://api.example.test/v1");
    ownKey.model = QStringLiteral("model-1");
    ownKey.apiKey = QStringLiteral("key-1");
    ownKey.save({}, fakes.settings());
    LastConnectionStatus::set(true, fakes.settings()); // its check passed

    appearAndBootstrap();
    EXPECT_TRUE(fakes.capturedEvents().isEmpty()); // analytics consent is off

    fakes.analytics.setConsent(true);
    EXPECT_EQ(fakes.capturedEvents(), (QStringList{QStringLiteral("app_opened"), QStringLiteral("setup_ready")}));

    // Leaving ready and coming back, changing settings, changing section: nothing more.
    AIDataConsent::revoke(fakes.settings());
    // The refresh makes the system state see the revoked consent, so readiness is really lost
    // before it is granted again.
    root().system().refresh();
    AIDataConsent::grant(fakes.settings());
    root().selection().set(MacSettingsSection::conversion); // refreshes the system state
    EXPECT_TRUE(root().system().consentGranted());
    root().settings().update([](AISettings &s) { s.capsLockConversionEnabled = false; });
    // Switching analytics consent off and on again must not replay the start-up events: the total
    // stays at the two already captured.
    fakes.analytics.setConsent(false);
    fakes.analytics.setConsent(true);
    EXPECT_EQ(fakes.capturedEvents().size(), 2);
}

// A required update must not cut the start short: the settings are still reloaded, the guide is
// presented and the opening is recorded.
TEST_F(QuillvaneSettingsViewTest, StartUpWorkRunsWhileAnUpdateIsRequired)
{
    controlPlane.setPolicyStatus(QStringLiteral("update_required"));
    fakes.suites.sharedSuite()->seed(ProductAnalytics::kConsentKey, true);
    // The window has to load its settings before the toggle is changed below; otherwise the first
    // load would already hold false and the reload would prove nothing.
    root();
    // Stored by the input method's side after the window loaded its settings.
    fakes.suites.sharedSuite()->seed(AISettingsKeys::kCapsLockConversionKey, false);

    appearAndBootstrap();
    EXPECT_TRUE(root().accountStore().isUpdateRequired());
    EXPECT_FALSE(root().settings().value().capsLockConversionEnabled); // reloaded
    EXPECT_TRUE(root().isShowingOnboarding());
    // Analytics consent was stored beforehand, so the opening is recorded, but setup was never
    // made ready here and setup_ready must be missing.
    EXPECT_EQ(fakes.capturedEvents(), QStringList{QStringLiteral("app_opened")});
}

// Drops the window while its first request is under way and checks that the answer starts no
// further work.
TEST_F(QuillvaneSettingsViewTest, TheBootstrapStopsWithTheWindow)
{
    fakes.suites.sharedSuite()->seed(ProductAnalytics::kConsentKey, true);
    root().appear();
    // The guarded pointer turns null when the store is destroyed, which is how the test sees that
    // the store ended with the window.
    QPointer<QuillvaneAccountStore> store = &root().accountStore();
    // The start-up has to be running at this point, or dropping the window would interrupt
    // nothing.
    ASSERT_TRUE(store->isBusy());
    dropRoot();
    EXPECT_TRUE(store.isNull());
    // The request in flight is answered into a flow whose store is gone.
    ASSERT_TRUE(spinUntil([this] { return controlPlane.requestCount("GET", "/v1/client-policy") == 1; }));
    // Twenty turns of at most 10 ms each give the answer time to arrive and a wrongly continued
    // start-up time to send its next request.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(controlPlane.requestCount("GET", "/v1/convert-config"), 0);
    // Analytics consent is on, so an empty list means that the start-up stopped and not that
    // events were held back.
    EXPECT_TRUE(fakes.capturedEvents().isEmpty());
}

// The choice is kept as raw text, stored as it is set, and turned into a language when read; the
// copy follows at once without a new window.
TEST_F(QuillvaneSettingsViewTest, TheInterfaceLanguageIsStoredAsItIsChosen)
{
    fakes.suites.standardSuite()->seed(kInterfaceLanguageKey, QStringLiteral("english"));
    EXPECT_EQ(root().interfaceLanguage(), MacInterfaceLanguage::english);
    EXPECT_FALSE(root().copy().isChinese());
    root().interfaceLanguageRaw().set(QStringLiteral("simplifiedChinese"));
    EXPECT_EQ(fakes.suites.standardSuite()->string(kInterfaceLanguageKey).valueOr({}), u"simplifiedChinese");
    EXPECT_TRUE(root().copy().isChinese());
    // The raw text accepts any string. One that names no known language reads as the system
    // setting.
    root().interfaceLanguageRaw().set(QStringLiteral("klingon"));
    EXPECT_EQ(root().interfaceLanguage(), MacInterfaceLanguage::system);
}

// A change of section triggers the refresh, not the act of choosing, so picking the current
// section again reads nothing.
TEST_F(QuillvaneSettingsViewTest, ChoosingASectionReadsTheSystemStateAgain)
{
    QSignalSpy assigned(&root().system(), &MacSystemState::fieldAssigned);
    root().selection().set(MacSettingsSection::inputMethod);
    EXPECT_TRUE(assigned.contains(QVariantList{QVariant::fromValue(MacSystemState::Field::installation)}));
    // Emptied so that the check after the second choice sees only what that choice caused.
    assigned.clear();
    root().selection().set(MacSettingsSection::inputMethod);
    EXPECT_TRUE(assigned.isEmpty());
}

} // namespace
} // namespace quill::test
