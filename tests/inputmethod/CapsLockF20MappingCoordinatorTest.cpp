#include "inputmethod/keymapping/CapsLockF20MappingCoordinator.h"
#include "inputmethod/keymapping/StartedLaterKeyMapping.h"
#include "platform/keyboard/GnomeKeyboardOptionStore.h"
#include "shared/settings/AISettings.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/keyboard/CountingOptionStore.h"
#include "tests/support/keyboard/FakeCapsLockLatch.h"
#include "tests/support/keyboard/FakeKeyboardOptionStore.h"
#include "tests/support/keyboard/FakeSessionKeymap.h"
#include "tests/support/keyboard/MemorySettingsBackend.h"
#include "tests/support/keychain/FakeKeychainStore.h"
#include "tests/support/log/CapturingLogSink.h"
#include "tests/support/notification/FakeNotificationCenter.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

// Readable failure output for option lists.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quill {
namespace {

class CoordinatorFixture {
protected:
    CoordinatorFixture() { test::useMemorySettingsBackend(); }

    SettingsContext settings()
    {
        return SettingsContext(suites, keychain, clock, configCache, ServiceOrigins{}, [] { return QStringList(); });
    }
    void setSwitches(bool capsLock, bool optionReturn)
    {
        suites.sharedSuite()->setBoolean(AISettingsKeys::kCapsLockConversionKey, capsLock);
        suites.sharedSuite()->setBoolean(AISettingsKeys::kOptionReturnConversionKey, optionReturn);
    }
    std::unique_ptr<CapsLockF20MappingCoordinator> makeCoordinator(KeyboardOptionStore &store)
    {
        return std::make_unique<CapsLockF20MappingCoordinator>(store, keymap, suites, latch, notifications, clock,
                                                               settings(), triggerFlags);
    }
    std::optional<QStringList> recorded() { return CapsOptionRecord(suites).load(); }

    test::FakePreferenceSuites suites;
    test::FakeKeychainStore keychain;
    test::ManualClock clock;
    ConvertConfigCache configCache{ConvertConfigStore::defaultCopyText()};
    test::FakeNotificationCenter notifications;
    test::FakeCapsLockLatch latch;
    // GNOME Shell's keymap, following the store's list at once unless a
    // test says otherwise.
    test::FakeSessionKeymap keymap;
    TriggerFlagsCache triggerFlags;
};

// ---- the round trips, over the fake store and over GNOME's GSettings ----

enum class StoreKind { fake, gsettings };

class CoordinatorRoundTripTest : public CoordinatorFixture, public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override
    {
        if (GetParam() == StoreKind::fake)
            m_backing = std::make_unique<test::FakeKeyboardOptionStore>();
        else
            m_backing = std::make_unique<GnomeKeyboardOptionStore>();
        m_store.emplace(*m_backing);
        keymap.follow(m_backing.get());
    }
    // The user's list, set as the desktop would (not counted).
    void setUserOptions(const QStringList &options) { ASSERT_TRUE(m_backing->setOptions(options)); }
    std::expected<QStringList, KeyboardOptionError> options() { return m_backing->options(); }
    test::CountingOptionStore &store() { return *m_store; }

private:
    std::unique_ptr<KeyboardOptionStore> m_backing;
    std::optional<test::CountingOptionStore> m_store;
};

TEST_P(CoordinatorRoundTripTest, SelectingInstallsTheTriggerOnceAndLeavingGivesTheUsersListBackExactly)
{
    const struct {
        QStringList user;
        QStringList installed;
        int installWrites;
    } cases[] = {
        {{}, {"caps:none"}, 1},
        {{"caps:escape", "compose:ralt"}, {"compose:ralt", "caps:none"}, 1},
        // Set before us, the user's own "caps:none" stays theirs.
        {{"caps:none"}, {"caps:none"}, 0},
        {{"compose:ralt", "caps:none"}, {"compose:ralt", "caps:none"}, 0},
        {{"caps:none", "compose:ralt"}, {"compose:ralt", "caps:none"}, 1},
        {{"ctrl:nocaps"}, {"caps:none"}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user.join(u',').toStdString());
        setUserOptions(c.user);
        store().writes = 0;
        const auto coordinator = makeCoordinator(store());
        coordinator->start();
        EXPECT_EQ(store().writes, 0) << "not selected at launch";

        coordinator->selectedInputSourceDidChange(true);
        EXPECT_EQ(options(), c.installed);
        EXPECT_EQ(store().writes, c.installWrites);
        EXPECT_TRUE(coordinator->isArmed(TriggerKey::capsLock));
        EXPECT_TRUE(recorded()) << "recorded while installed";

        coordinator->refresh(QStringLiteral("controller"));
        coordinator->refresh(QStringLiteral("controller"));
        EXPECT_EQ(store().writes, c.installWrites) << "a refresh that finds everything in place writes nothing";

        coordinator->selectedInputSourceDidChange(false);
        EXPECT_EQ(options(), c.user);
        EXPECT_FALSE(coordinator->isArmed(TriggerKey::capsLock));
        EXPECT_FALSE(coordinator->isArmed(TriggerKey::optionReturn));
        EXPECT_EQ(recorded(), std::nullopt);
    }
}

TEST_P(CoordinatorRoundTripTest, AStartAfterARunThatEndedWhileInstalledGivesTheRecordedOptionsBack)
{
    setUserOptions({"caps:escape", "compose:ralt"});
    auto crashed = makeCoordinator(store());
    crashed->start();
    crashed->selectedInputSourceDidChange(true);
    ASSERT_EQ(options(), (QStringList{"compose:ralt", "caps:none"}));
    crashed.reset(); // ends without terminate()

    const auto next = makeCoordinator(store());
    next->start();
    EXPECT_EQ(options(), (QStringList{"caps:escape", "compose:ralt"}));
    EXPECT_EQ(recorded(), std::nullopt);
    EXPECT_FALSE(next->mappingInstalled());
}

TEST_P(CoordinatorRoundTripTest, AnUnreadableListIsNeverWritten)
{
    setUserOptions({"compose:ralt", "caps:escape,ctrl:nocaps"});
    store().writes = 0;
    const auto coordinator = makeCoordinator(store());
    coordinator->start();
    coordinator->selectedInputSourceDidChange(true);
    EXPECT_EQ(store().writes, 0);
    EXPECT_FALSE(coordinator->isArmed(TriggerKey::capsLock)) << "the key still toggles the latch";
    EXPECT_TRUE(coordinator->isArmed(TriggerKey::optionReturn));

    // Installed, then the list turns unreadable: the restore writes nothing
    // and keeps what it must give back.
    setUserOptions({"caps:escape"});
    coordinator->refresh(QStringLiteral("controller"));
    ASSERT_EQ(options(), QStringList{"caps:none"});
    setUserOptions({"caps:none", ""});
    store().writes = 0;
    test::ScopedLogCapture log;
    coordinator->selectedInputSourceDidChange(false);
    EXPECT_EQ(store().writes, 0);
    EXPECT_EQ(recorded(), QStringList{"caps:escape"});
    ASSERT_EQ(log->withEvent(QStringLiteral("mappingRestore")).size(), 1);
    EXPECT_EQ(log->withEvent(QStringLiteral("mappingRestore"))[0].value(QStringLiteral("reason")), QStringLiteral("read"));
}

TEST_P(CoordinatorRoundTripTest, WhereNothingAppliesGnomesListTheUsersListComesBackWithTheirEditAndWithoutOurs)
{
    // An X11 desktop other than GNOME: our option goes in, the keymap never
    // follows it, and it goes back out at the deadline.
    keymap.follow(nullptr);
    keymap.setSilenced(false);
    keymap.setApplier(OptionListApplier::unknown);
    const struct {
        const char *name;
        QStringList user;
        // The user's own change while our option is in, followed by a focus change.
        std::optional<QStringList> edit;
        // The program killed and started again while our option is in.
        bool restarted;
        QStringList expected;
    } cases[] = {
        {"none edited", {"caps:escape", "compose:ralt"}, std::nullopt, false, {"caps:escape", "compose:ralt"}},
        {"their caps:none first", {"caps:none", "compose:ralt"}, std::nullopt, false, {"caps:none", "compose:ralt"}},
        {"their caps:none last", {"compose:ralt", "caps:none"}, std::nullopt, false, {"compose:ralt", "caps:none"}},
        {"their caps:none alone", {"caps:none"}, std::nullopt, false, {"caps:none"}},
        {"edited meanwhile", {"caps:escape", "compose:ralt"}, QStringList{"compose:ralt", "caps:none", "grp:alt_shift_toggle"},
         false, {"caps:escape", "compose:ralt", "grp:alt_shift_toggle"}},
        {"restarted meanwhile", {"caps:escape", "compose:ralt"}, std::nullopt, true, {"caps:escape", "compose:ralt"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setUserOptions(c.user);
        auto coordinator = makeCoordinator(store());
        coordinator->start();
        coordinator->selectedInputSourceDidChange(true);
        clock.advance(CapsLockF20MappingCoordinator::kOptionListApplyDeadline / 2);
        if (c.edit) {
            setUserOptions(*c.edit);
            coordinator->refresh(QStringLiteral("controller"));
        }
        if (c.restarted) {
            coordinator.reset();
            coordinator = makeCoordinator(store());
            coordinator->start();
            coordinator->selectedInputSourceDidChange(true);
        }
        clock.advance(CapsLockF20MappingCoordinator::kOptionListApplyDeadline);
        ASSERT_TRUE(coordinator->optionListNotApplied());
        EXPECT_EQ(options(), c.expected);
        EXPECT_EQ(recorded(), std::nullopt);
        coordinator->terminate();
        EXPECT_EQ(options(), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, CoordinatorRoundTripTest, ::testing::Values(StoreKind::fake, StoreKind::gsettings),
                         [](const auto &info) { return info.param == StoreKind::fake ? "Fake" : "GSettings"; });

// ---- the latch, the arming and the observers, over the fake store ----

class CoordinatorTest : public CoordinatorFixture, public ::testing::Test {
protected:
    CoordinatorTest() { keymap.follow(&store); }
    // Advances virtual time past the wait for the keymap after a write.
    void waitOutTheKeymap() { clock.advance(CapsLockF20MappingCoordinator::kOptionListApplyDeadline); }

    test::FakeKeyboardOptionStore store;
};

TEST_F(CoordinatorTest, ALatchLeftOnIsReleasedBeforeTheKeyFallsSilent)
{
    store.setStored({"caps:escape"});
    latch.setLocked(true);
    const auto coordinator = makeCoordinator(store);
    coordinator->start();
    EXPECT_EQ(latch.releases(), 0) << "only when our option goes in";
    test::ScopedLogCapture log;
    coordinator->selectedInputSourceDidChange(true);
    EXPECT_FALSE(latch.isLocked());
    EXPECT_EQ(store.stored(), QStringList{"caps:none"});
    ASSERT_EQ(log->withEvent(QStringLiteral("alphaShiftReset")).size(), 1);
    EXPECT_EQ(log->withEvent(QStringLiteral("alphaShiftReset"))[0].value(QStringLiteral("status")), QStringLiteral("success"));

    // Our option taken out behind our back and the latch on again: the
    // reinstall keeps the user's caps:escape to give back.
    store.setStored({});
    latch.setLocked(true);
    coordinator->refresh(QStringLiteral("controller"));
    EXPECT_FALSE(latch.isLocked());
    EXPECT_EQ(store.stored(), QStringList{"caps:none"});
    EXPECT_EQ(coordinator->userOptions(), QStringList{"caps:escape"});
    coordinator->selectedInputSourceDidChange(false);
    EXPECT_EQ(store.stored(), QStringList{"caps:escape"});
}

TEST_F(CoordinatorTest, ALatchThatStaysOnBlocksTheInstallAndPutsTheUsersOptionBack)
{
    store.setStored({"compose:ralt", "caps:escape"});
    const auto coordinator = makeCoordinator(store);
    coordinator->start();
    coordinator->selectedInputSourceDidChange(true);
    store.setStored({"compose:ralt"}); // our option gone meanwhile
    latch.setLocked(true);
    latch.setStuck(true);
    test::ScopedLogCapture log;
    coordinator->refresh(QStringLiteral("controller"));
    EXPECT_EQ(store.stored(), (QStringList{"compose:ralt", "caps:escape"}));
    EXPECT_FALSE(coordinator->mappingInstalled());
    EXPECT_FALSE(coordinator->isArmed(TriggerKey::capsLock));
    EXPECT_TRUE(coordinator->isArmed(TriggerKey::optionReturn));
    EXPECT_EQ(recorded(), std::nullopt);
    ASSERT_EQ(log->withEvent(QStringLiteral("mappingInstall")).size(), 1);
    EXPECT_EQ(log->withEvent(QStringLiteral("mappingInstall"))[0].value(QStringLiteral("reason")),
              QStringLiteral("alphaShiftResetFailed"));

    // Where no client can reach the latch (Wayland) the option goes in anyway.
    latch.setUnsupported(true);
    coordinator->refresh(QStringLiteral("controller"));
    EXPECT_EQ(store.stored(), (QStringList{"compose:ralt", "caps:none"}));
    EXPECT_TRUE(coordinator->isArmed(TriggerKey::capsLock));
}

TEST_F(CoordinatorTest, WhereTheLatchIsReachableASeenLatchLeavesOurOptionIn)
{
    // X11: the install releases the latch itself, and a desktop whose list
    // applies to nothing keeps the key locking capitals as the user knows it.
    store.setStored({"caps:escape", "compose:ralt"});
    const auto coordinator = makeCoordinator(store);
    coordinator->start();
    coordinator->selectedInputSourceDidChange(true);
    ASSERT_EQ(store.stored(), (QStringList{"compose:ralt", "caps:none"}));
    const qsizetype writes = store.writes().size();
    coordinator->capsLatchSeen(true);
    EXPECT_EQ(store.stored(), (QStringList{"compose:ralt", "caps:none"}));
    EXPECT_EQ(store.writes().size(), writes);
    coordinator->terminate();
}

TEST_F(CoordinatorTest, ALatchThatComesOnWhileTheKeyIsOurTriggerIsReleasedWhereAClientReachesIt)
{
    // X11: Lock comes on after our option went in, by a Caps press before
    // the keymap followed it, then by Shift+Shift. The X server tells of the
    // latch, or (before its first answer) only the user's keys show it.
    for (const bool serverTells : {true, false}) {
        SCOPED_TRACE(serverTells ? "told by the server" : "shown by keys");
        store.setStored({"compose:ralt", "caps:escape"});
        latch.setTells(serverTells);
        latch.setLocked(false);
        keymap.follow(nullptr);
        keymap.setSilenced(false);
        const auto coordinator = makeCoordinator(store);
        coordinator->start();
        coordinator->selectedInputSourceDidChange(true);
        ASSERT_EQ(store.stored(), (QStringList{"compose:ralt", "caps:none"}));
        const qsizetype writes = store.writes().size();
        const auto lockComesOn = [&] {
            latch.setLocked(true);
            coordinator->capsLatchSeen(true);
        };

        lockComesOn();
        EXPECT_TRUE(latch.isLocked()) << "the key is still Caps Lock";
        keymap.setSilenced(true);
        EXPECT_FALSE(latch.isLocked()) << "released once the key is our trigger";
        coordinator->capsLatchSeen(false);

        lockComesOn();
        EXPECT_FALSE(latch.isLocked());
        EXPECT_TRUE(coordinator->isArmed(TriggerKey::capsLock));
        EXPECT_EQ(store.stored(), (QStringList{"compose:ralt", "caps:none"}));
        EXPECT_EQ(store.writes().size(), writes);
        coordinator->terminate();
    }
}

TEST_F(CoordinatorTest, WhereNoClientReachesTheLatchTheCapsKeyStaysCapsLockWhileTheLatchIsOn)
{
    // GNOME on Wayland: selected with a latch left on under the layout.
    store.setStored({"caps:escape", "compose:ralt"});
    latch.setUnsupported(true);
    const auto coordinator = makeCoordinator(store);
    coordinator->start();
    coordinator->selectedInputSourceDidChange(true);
    ASSERT_EQ(store.stored(), (QStringList{"compose:ralt", "caps:none"})) << "not known yet: our option goes in";

    // The first key shows the latch: the key is the user's again, so that it
    // can turn the latch off; more keys with it write nothing.
    coordinator->capsLatchSeen(true);
    EXPECT_EQ(store.stored(), (QStringList{"caps:escape", "compose:ralt"}));
    EXPECT_FALSE(coordinator->isArmed(TriggerKey::capsLock));
    EXPECT_TRUE(coordinator->isArmed(TriggerKey::optionReturn));
    const qsizetype writes = store.writes().size();
    coordinator->capsLatchSeen(true);
    coordinator->refresh(QStringLiteral("controller"));
    EXPECT_EQ(store.writes().size(), writes);

    // Turned off: our option goes back in.
    coordinator->capsLatchSeen(false);
    EXPECT_EQ(store.stored(), (QStringList{"compose:ralt", "caps:none"}));
    EXPECT_TRUE(coordinator->isArmed(TriggerKey::capsLock));

    // Seen again, then away and back: not known again until the next key.
    coordinator->capsLatchSeen(true);
    coordinator->selectedInputSourceDidChange(false);
    coordinator->selectedInputSourceDidChange(true);
    EXPECT_EQ(store.stored(), (QStringList{"compose:ralt", "caps:none"}));
    coordinator->terminate();
    EXPECT_EQ(store.stored(), (QStringList{"caps:escape", "compose:ralt"}));
    EXPECT_EQ(recorded(), std::nullopt);
}

TEST_F(CoordinatorTest, TriggersAreArmedOnlyWhileSelectedAndSwitchedOn)
{
    const struct {
        bool selected;
        bool capsSwitch;
        bool optionReturnSwitch;
        bool capsArmed;
        bool optionReturnArmed;
        QStringList options;
    } cases[] = {
        {true, true, true, true, true, {"compose:ralt", "caps:none"}},
        {true, false, true, false, true, {"caps:escape", "compose:ralt"}},
        {true, true, false, true, false, {"compose:ralt", "caps:none"}},
        {true, false, false, false, false, {"caps:escape", "compose:ralt"}},
        {false, true, true, false, false, {"caps:escape", "compose:ralt"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << c.capsSwitch << c.optionReturnSwitch);
        store.setStored({"caps:escape", "compose:ralt"});
        setSwitches(c.capsSwitch, c.optionReturnSwitch);
        const auto coordinator = makeCoordinator(store);
        coordinator->start();
        coordinator->selectedInputSourceDidChange(c.selected);
        EXPECT_EQ(coordinator->isArmed(TriggerKey::capsLock), c.capsArmed);
        EXPECT_EQ(coordinator->isArmed(TriggerKey::optionReturn), c.optionReturnArmed);
        EXPECT_EQ(store.stored(), c.options);
        coordinator->terminate();
    }
}

TEST_F(CoordinatorTest, TheSettingsNotificationReArmsAndQuittingGivesEverythingBack)
{
    store.setStored({"caps:escape"});
    const auto coordinator = makeCoordinator(store);
    coordinator->start();
    coordinator->selectedInputSourceDidChange(true);
    ASSERT_TRUE(coordinator->isArmed(TriggerKey::capsLock));

    setSwitches(false, true);
    EXPECT_TRUE(coordinator->isArmed(TriggerKey::capsLock)) << "switches are read at a refresh";
    notifications.deliver(QStringLiteral("com.halvoric.quillvane.mac.settings-did-change-not"));
    clock.advance(CapsLockF20MappingCoordinator::kSettingsQuietPeriod);
    EXPECT_TRUE(coordinator->isArmed(TriggerKey::capsLock));
    notifications.deliver(kSettingsDidChangeNotificationName);
    clock.advance(CapsLockF20MappingCoordinator::kSettingsQuietPeriod);
    EXPECT_FALSE(coordinator->isArmed(TriggerKey::capsLock));
    EXPECT_TRUE(coordinator->isArmed(TriggerKey::optionReturn));
    EXPECT_EQ(store.stored(), QStringList{"caps:escape"});

    // A burst of notifications is one refresh, after the quiet period.
    setSwitches(true, true);
    test::ScopedLogCapture log;
    for (int i = 0; i < 1000; ++i)
        notifications.deliver(kSettingsDidChangeNotificationName);
    EXPECT_EQ(store.stored(), QStringList{"caps:escape"});
    clock.advance(CapsLockF20MappingCoordinator::kSettingsQuietPeriod);
    EXPECT_EQ(store.stored(), QStringList{"caps:none"});
    EXPECT_EQ(log->withEvent(QStringLiteral("mappingRefresh")).size(), 1);

    coordinator->terminate();
    EXPECT_EQ(store.stored(), QStringList{"caps:escape"});
    EXPECT_FALSE(coordinator->isArmed(TriggerKey::capsLock));
    EXPECT_FALSE(coordinator->isArmed(TriggerKey::optionReturn));
    EXPECT_EQ(recorded(), std::nullopt);
}

TEST_F(CoordinatorTest, WithoutAKnownOptionStoreOnlyOptionReturnIsArmed)
{
    store.setReadError(KeyboardOptionError::unsupported);
    const auto coordinator = makeCoordinator(store);
    coordinator->start();
    coordinator->selectedInputSourceDidChange(true);
    EXPECT_FALSE(coordinator->isArmed(TriggerKey::capsLock));
    EXPECT_TRUE(coordinator->isArmed(TriggerKey::optionReturn));
    EXPECT_TRUE(store.writes().isEmpty());
}

TEST_F(CoordinatorTest, WhereNothingAppliesTheOptionTheCapsKeyStaysCapsLockAndTheUsersListStaysAsItWas)
{
    const QStringList user{"caps:escape", "compose:ralt"};
    const struct {
        const char *name;
        OptionListApplier applier;
        int writes;
    } cases[] = {
        // Wayland under another compositor: nothing is ever written.
        {"nobody", OptionListApplier::nobody, 0},
        // X11 under another desktop: written, then taken out again once the
        // keymap has not followed it.
        {"unknown", OptionListApplier::unknown, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store.setStored(user);
        store.clearCalls();
        keymap.follow(nullptr);
        keymap.setSilenced(false);
        keymap.setApplier(c.applier);
        setSwitches(true, true);
        const auto coordinator = makeCoordinator(store);
        coordinator->start();
        coordinator->selectedInputSourceDidChange(true);
        EXPECT_FALSE(coordinator->isArmed(TriggerKey::capsLock)) << "the key still locks capitals";
        waitOutTheKeymap();
        EXPECT_FALSE(coordinator->isArmed(TriggerKey::capsLock));
        EXPECT_TRUE(coordinator->isArmed(TriggerKey::optionReturn));
        EXPECT_EQ(store.stored(), user) << "the user's settings as they were";
        EXPECT_EQ(recorded(), std::nullopt);
        EXPECT_EQ(store.writes().size(), c.writes);

        // Later looks write nothing more, and check no keymap on a schedule.
        coordinator->refresh(QStringLiteral("controller"));
        coordinator->selectedInputSourceDidChange(false);
        coordinator->selectedInputSourceDidChange(true);
        const int reads = keymap.reads();
        waitOutTheKeymap();
        EXPECT_EQ(keymap.reads(), reads);
        EXPECT_EQ(store.writes().size(), c.writes);
        EXPECT_TRUE(coordinator->isArmed(TriggerKey::optionReturn));

        // A keymap the user silenced by other means makes the key the trigger.
        keymap.setSilenced(true);
        coordinator->refresh(QStringLiteral("controller"));
        EXPECT_TRUE(coordinator->isArmed(TriggerKey::capsLock));
        EXPECT_EQ(store.writes().size(), c.writes);
        coordinator->terminate();
    }
}

TEST_F(CoordinatorTest, WhereNothingAppliesGnomesListAKeymapSilencedByOtherMeansGetsNothingWritten)
{
    // The user silenced the key with setxkbmap on an X11 desktop other than
    // GNOME: GNOME's list, which nothing there reads, stays as it is, also
    // while the keymap is not known yet and when the program is killed.
    store.setStored({"caps:escape"});
    keymap.follow(nullptr);
    keymap.setApplier(OptionListApplier::unknown);
    keymap.setSilenced(std::nullopt);
    auto coordinator = makeCoordinator(store);
    coordinator->start();
    coordinator->selectedInputSourceDidChange(true);
    EXPECT_FALSE(coordinator->isArmed(TriggerKey::capsLock));
    keymap.setSilenced(true);
    EXPECT_TRUE(coordinator->isArmed(TriggerKey::capsLock));
    clock.advance(CapsLockF20MappingCoordinator::kOptionListApplyDeadline * 2);
    EXPECT_TRUE(coordinator->isArmed(TriggerKey::capsLock));
    coordinator.reset();
    EXPECT_TRUE(store.writes().isEmpty());
    EXPECT_EQ(recorded(), std::nullopt);
}

TEST_F(CoordinatorTest, TheCapsKeyIsArmedWhenTheKeymapFollowsTheOptionHoweverLate)
{
    // GNOME on X11: the option goes in, and GNOME Shell applies it a moment
    // later, or much later on a loaded machine.
    store.setStored({"caps:escape"});
    keymap.follow(nullptr);
    const auto coordinator = makeCoordinator(store);
    coordinator->start();
    coordinator->selectedInputSourceDidChange(true);
    EXPECT_EQ(store.stored(), QStringList{"caps:none"});
    EXPECT_FALSE(coordinator->isArmed(TriggerKey::capsLock)) << "the keymap still locks capitals";
    clock.advance(std::chrono::seconds(5));
    EXPECT_FALSE(coordinator->isArmed(TriggerKey::capsLock));
    EXPECT_EQ(store.stored(), QStringList{"caps:none"}) << "under GNOME a slow keymap is no reason to give up";

    // No focus change, no refresh: the keymap's own news arms the key.
    keymap.setSilenced(true);
    EXPECT_TRUE(coordinator->isArmed(TriggerKey::capsLock));
    EXPECT_EQ(store.writes().size(), 1);
    EXPECT_FALSE(coordinator->optionListNotApplied());

    // Taken out behind our back and put in again: the key stays armed only
    // while the keymap silences it.
    store.setStored({});
    keymap.setSilenced(false);
    EXPECT_FALSE(coordinator->isArmed(TriggerKey::capsLock));
    EXPECT_EQ(store.stored(), QStringList{"caps:none"}) << "the keymap's news refreshes too";
    keymap.setSilenced(true);
    EXPECT_TRUE(coordinator->isArmed(TriggerKey::capsLock));

    coordinator->terminate();
    EXPECT_EQ(store.stored(), QStringList{"caps:escape"});
    keymap.setSilenced(false);
    keymap.setSilenced(true);
    EXPECT_EQ(store.stored(), QStringList{"caps:escape"}) << "nothing goes in again once quit";
    EXPECT_FALSE(coordinator->isArmed(TriggerKey::capsLock));
}

// The statuses and reasons of the put-backs logged so far.
QStringList restores(test::ScopedLogCapture &log)
{
    QStringList logged;
    for (const LogRecord &record : log->withEvent(QStringLiteral("mappingRestore")))
        logged.append(record.value(QStringLiteral("status")) + u' '
                      + record.value(record.value(QStringLiteral("status")) == u"success" ? QStringLiteral("written")
                                                                                          : QStringLiteral("reason")));
    return logged;
}

TEST_F(CoordinatorTest, APutBackThatIsNotSavedAtQuitKeepsTheRecordForTheNextStart)
{
    const QStringList user{"compose:ralt", "caps:escape"};
    const QStringList ours{"compose:ralt", "caps:none"};
    const struct {
        const char *name;
        std::optional<KeyboardOptionError> writeError;
        OptionListSave answer;
        const char *reason;
    } cases[] = {
        {"refused", KeyboardOptionError::notWritten, OptionListSave::saved, "failed write"},
        // The session bus gone with the session: dconf never got the write.
        {"dropped", std::nullopt, OptionListSave::notSaved, "failed notSaved"},
        // dconf stopped: the wait ends, the write may still come or not.
        {"unanswered", std::nullopt, OptionListSave::unanswered, "failed unanswered"},
    };
    for (const auto &c : cases) {
        for (const bool selectedAtNextStart : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << " selected at the next start: " << selectedAtNextStart);
            store.setStored(user);
            auto coordinator = makeCoordinator(store);
            coordinator->start();
            coordinator->selectedInputSourceDidChange(true);
            clock.advance(CapsLockF20MappingCoordinator::kSaveCheckInterval);
            ASSERT_EQ(store.stored(), ours);

            store.setWriteError(c.writeError);
            store.setFlushAnswer(c.answer);
            store.clearCalls();
            test::ScopedLogCapture log;
            coordinator->terminate();
            EXPECT_EQ(restores(log), QStringList{c.reason}) << "never a success for a list not saved";
            EXPECT_EQ(recorded(), user);
            EXPECT_EQ(store.flushWaits(), c.writeError ? QList<std::chrono::milliseconds>{}
                                                       : QList<std::chrono::milliseconds>{kOptionListSaveWait})
                << "the wait is bounded";

            // The next session starts with our option where the write never landed.
            coordinator.reset();
            store.setWriteError(std::nullopt);
            store.setFlushAnswer(OptionListSave::saved);
            store.setStored(ours);
            store.clearCalls();
            coordinator = makeCoordinator(store);
            coordinator->start(selectedAtNextStart);
            if (selectedAtNextStart) {
                EXPECT_EQ(store.stored(), ours) << "kept as ours while selected";
                EXPECT_TRUE(store.writes().isEmpty());
                coordinator->selectedInputSourceDidChange(false);
            }
            EXPECT_EQ(store.stored(), user);
            EXPECT_EQ(recorded(), std::nullopt);
        }
    }
}

TEST_F(CoordinatorTest, APutBackWhileRunningForgetsTheRecordOnlyOnceSaved)
{
    const QStringList user{"compose:ralt", "caps:escape"};
    const QStringList ours{"compose:ralt", "caps:none"};
    store.setStored(user);
    const auto coordinator = makeCoordinator(store);
    coordinator->start();
    coordinator->selectedInputSourceDidChange(true);
    test::ScopedLogCapture log;

    // Not answered yet: looked at again until it is, never waited for.
    store.setFlushAnswer(OptionListSave::unanswered);
    coordinator->selectedInputSourceDidChange(false);
    clock.advance(CapsLockF20MappingCoordinator::kSaveCheckInterval * 3);
    EXPECT_EQ(recorded(), user);
    EXPECT_TRUE(restores(log).isEmpty());
    store.setFlushAnswer(OptionListSave::saved);
    clock.advance(CapsLockF20MappingCoordinator::kSaveCheckInterval);
    EXPECT_EQ(recorded(), std::nullopt);
    EXPECT_EQ(restores(log), QStringList{"success true"});
    EXPECT_TRUE(std::all_of(store.flushWaits().begin(), store.flushWaits().end(),
                            [](std::chrono::milliseconds wait) { return wait.count() == 0; }));

    // Dropped: our option reads as before, still ours, and goes at the next look.
    coordinator->selectedInputSourceDidChange(true);
    clock.advance(CapsLockF20MappingCoordinator::kSaveCheckInterval);
    store.setFlushAnswer(OptionListSave::notSaved);
    coordinator->selectedInputSourceDidChange(false);
    EXPECT_EQ(store.stored(), ours);
    EXPECT_EQ(recorded(), user);
    store.setFlushAnswer(OptionListSave::saved);
    coordinator->refresh(QStringLiteral("controller"));
    EXPECT_EQ(store.stored(), user);
    EXPECT_EQ(recorded(), std::nullopt);
    EXPECT_EQ(restores(log), (QStringList{"success true", "failed notSaved", "success true"}));
}

TEST_F(CoordinatorTest, APutBackIsWrittenOnceAndAnEditMadeWhileItWaitsIsTheUsers)
{
    // dconf stalled: the put-back waits for its answer while the user empties
    // their list, and the answer says saved whatever the list reads then.
    store.setStored({"ctrl:nocaps"});
    const auto coordinator = makeCoordinator(store);
    coordinator->start();
    coordinator->selectedInputSourceDidChange(true);
    clock.advance(CapsLockF20MappingCoordinator::kSaveCheckInterval);
    store.setFlushAnswer(OptionListSave::unanswered);
    test::ScopedLogCapture log;
    coordinator->selectedInputSourceDidChange(false);
    store.setStored({});
    clock.advance(CapsLockF20MappingCoordinator::kSaveCheckInterval * 5);
    coordinator->refresh(QStringLiteral("controller"));
    EXPECT_EQ(store.writes(), (QList<QStringList>{{"caps:none"}, {"ctrl:nocaps"}})) << "no write after the put-back";
    EXPECT_EQ(recorded(), QStringList{"ctrl:nocaps"}) << "kept until the answer";

    store.setFlushAnswer(OptionListSave::saved);
    clock.advance(CapsLockF20MappingCoordinator::kSaveCheckInterval);
    EXPECT_EQ(restores(log), QStringList{"success true"});
    EXPECT_EQ(recorded(), std::nullopt);
    EXPECT_FALSE(coordinator->mappingInstalled());
    coordinator->refresh(QStringLiteral("controller"));
    coordinator->terminate();
    EXPECT_EQ(store.stored(), QStringList()) << "the user's edit stays";
    EXPECT_EQ(store.writes().size(), 2);
    EXPECT_EQ(restores(log), QStringList{"success true"});
}

TEST_F(CoordinatorTest, AnotherWritersListIsFollowedAtOnceWhileSelected)
{
    // An ended engine's put-back lands late, after this one found its option
    // in place: the option goes back in, and the key is armed, without a
    // focus change. Not selected, another writer's list is theirs.
    const QStringList user{"compose:ralt", "caps:escape"};
    const QStringList ours{"compose:ralt", "caps:none"};
    store.setStored(ours);
    ASSERT_TRUE(CapsOptionRecord(suites).save(user));
    const auto coordinator = makeCoordinator(store);
    coordinator->start(true);
    ASSERT_TRUE(coordinator->isArmed(TriggerKey::capsLock));
    ASSERT_TRUE(store.writes().isEmpty());

    store.setStored(user);
    ASSERT_TRUE(CapsOptionRecord(suites).clear());
    clock.runDue();
    EXPECT_EQ(store.stored(), ours);
    EXPECT_TRUE(coordinator->isArmed(TriggerKey::capsLock));
    clock.advance(CapsLockF20MappingCoordinator::kSaveCheckInterval);
    EXPECT_EQ(recorded(), user);

    coordinator->selectedInputSourceDidChange(false);
    ASSERT_EQ(store.stored(), user);
    store.setStored({"caps:none"});
    clock.advance(CapsLockF20MappingCoordinator::kSaveCheckInterval);
    EXPECT_EQ(store.stored(), QStringList{"caps:none"});
    EXPECT_EQ(store.writes().size(), 2);
}

TEST_F(CoordinatorTest, SelectingOurEngineAgainChangesNothingHoweverLateTheNewOneComesWithinTheWindow)
{
    // The program's start, with the daemon's window for its first calls.
    constexpr std::chrono::milliseconds kWindow{150};
    const QStringList user{"compose:ralt", "caps:escape"};
    const QStringList ours{"compose:ralt", "caps:none"};
    store.setStored(user);
    std::optional<CapsLockF20MappingCoordinator> coordinator;
    StartedLaterKeyMapping mapping(
        clock, kWindow,
        [&](bool selected) -> CapsLockF20MappingCoordinator & {
            if (!coordinator) {
                coordinator.emplace(store, keymap, suites, latch, notifications, clock, settings(), triggerFlags);
                coordinator->start(selected);
            }
            return *coordinator;
        },
        coordinator);
    mapping.selectedInputSourceDidChange(true);
    clock.advance(kWindow);
    ASSERT_EQ(store.stored(), ours);
    const qsizetype writes = store.writes().size();

    // `ibus engine quillvane`, twice: the daemon destroys our engine and
    // makes a new one, the second time just as the first deselection's
    // window ends, on a busy machine late within a window of its own.
    mapping.selectedInputSourceDidChange(false);
    clock.advance(std::chrono::milliseconds(5));
    mapping.selectedInputSourceDidChange(true);
    clock.advance(kWindow - std::chrono::milliseconds(10));
    mapping.selectedInputSourceDidChange(false);
    clock.advance(kWindow - std::chrono::milliseconds(1));
    mapping.selectedInputSourceDidChange(true);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(store.writes().size(), writes);
    EXPECT_TRUE(mapping.isCapsTriggerArmed());

    // Deselected for the whole window: the user's list is back then.
    mapping.selectedInputSourceDidChange(false);
    clock.advance(kWindow - std::chrono::milliseconds(1));
    EXPECT_EQ(store.stored(), ours);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(store.stored(), user);
    EXPECT_FALSE(mapping.isOptionReturnArmed());
}

// Our record as another engine of ours sees it while this one ends: it
// clears the record once its put-back is saved, whatever this one installs
// meanwhile.
class EndingEngine final : public KeyboardOptionStore {
public:
    explicit EndingEngine(test::FakeKeyboardOptionStore &store) : m_store(store) {}
    std::expected<QStringList, KeyboardOptionError> options() override { return m_store.options(); }
    std::expected<void, KeyboardOptionError> setOptions(const QStringList &options) override
    {
        return m_store.setOptions(options);
    }
    OptionListSave flush(std::chrono::milliseconds wait) override
    {
        const OptionListSave save = m_store.flush(wait);
        if (save == OptionListSave::saved && afterSave)
            std::exchange(afterSave, nullptr)();
        return save;
    }
    void setChangeHandler(std::function<void()> changed) override { m_store.setChangeHandler(std::move(changed)); }
    std::function<void()> afterSave;

private:
    test::FakeKeyboardOptionStore &m_store;
};

TEST_F(CoordinatorTest, TwoEnginesAtOnceNeverLoseTheUsersListNorTakeOurOptionForIt)
{
    const QStringList user{"compose:ralt", "caps:escape"};
    const QStringList ours{"compose:ralt", "caps:none"};

    // The new engine starts while the old one's put-back is on its way: the
    // list still holds our option, which the record says is ours.
    store.setStored(ours);
    ASSERT_TRUE(CapsOptionRecord(suites).save(user));
    EndingEngine view(store);
    const auto next = makeCoordinator(view);
    next->start(true);
    EXPECT_TRUE(store.writes().isEmpty());
    EXPECT_EQ(next->userOptions(), user);

    // The old put-back lands and its record goes; the new engine puts its
    // option in again, and its record back once that is saved, also where
    // the old engine cleared it after the new one had written it.
    store.setStored(user);
    ASSERT_TRUE(CapsOptionRecord(suites).clear());
    store.setFlushAnswer(OptionListSave::unanswered);
    next->refresh(QStringLiteral("keymap"));
    EXPECT_EQ(store.stored(), ours);
    ASSERT_TRUE(CapsOptionRecord(suites).clear());
    store.setFlushAnswer(OptionListSave::saved);
    clock.advance(CapsLockF20MappingCoordinator::kSaveCheckInterval);
    EXPECT_EQ(recorded(), user);

    // Roles swapped: this engine ends, and the other one's option lands
    // right after this one's put-back was saved: the record stays for it.
    view.afterSave = [&] { store.setStored(ours); };
    next->terminate();
    EXPECT_EQ(recorded(), user);
}

TEST_F(CoordinatorTest, TheKeymapIsSaidToFollowOnlyWhenItDid)
{
    const struct {
        const char *name;
        std::function<void(std::unique_ptr<CapsLockF20MappingCoordinator> &)> then;
        int followed;
    } cases[] = {
        {"followed", [this](auto &) { keymap.setSilenced(true); }, 1},
        {"quit with the put-back refused",
         [this](auto &coordinator) {
             store.setWriteError(KeyboardOptionError::notWritten);
             coordinator->terminate();
         },
         0},
        {"gone", [](auto &coordinator) { coordinator.reset(); }, 0},
        {"switched off", [this](auto &coordinator) {
             setSwitches(false, true);
             coordinator->refresh(QStringLiteral("settings"));
         }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An X11 desktop other than GNOME, whose keymap has not followed yet.
        store.setStored({"caps:escape"});
        store.setWriteError(std::nullopt);
        keymap.follow(nullptr);
        keymap.setApplier(OptionListApplier::unknown);
        keymap.setSilenced(false);
        setSwitches(true, true);
        auto coordinator = makeCoordinator(store);
        coordinator->start();
        coordinator->selectedInputSourceDidChange(true);
        ASSERT_TRUE(coordinator->mappingInstalled());
        test::ScopedLogCapture log;
        c.then(coordinator);
        EXPECT_EQ(log->withEvent(QStringLiteral("keymapFollowed")).size(), c.followed);
        coordinator.reset();
        CapsOptionRecord(suites).clear();
    }
}

} // namespace
} // namespace quill
