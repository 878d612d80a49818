/*
 * Checks how the caps:none option gets into the desktop's keyboard option list and out again
 * without losing the user's choices. The list functions are tested first on plain lists: one
 * computes the list to install, the other merges the user's earlier list into whatever the list
 * holds at removal time. removeCapsTrigger and capsTriggerBackSince then run on a fake store whose
 * content and errors the tests set. CapsOptionRecord keeps the user's list between install and
 * removal, so its tests cover both its own format and older records. The last group runs
 * GnomeKeyboardOptionStore itself, with a second store object playing another writer.
 */
#include "platform/keyboard/CapsLockOptions.h"
#include "platform/keyboard/CapsOptionRecord.h"
#include "platform/keyboard/GnomeKeyboardOptionStore.h"
#include "tests/support/clock/SpinUntil.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/keyboard/FakeKeyboardOptionStore.h"
#include "tests/support/keyboard/MemorySettingsBackend.h"
#include "tests/support/log/CapturingLogSink.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure output for option lists.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quill {
namespace {

using test::FakeKeyboardOptionStore;

TEST(CapsLockOptionsTest, InstallTakesOutEveryCapsOptionAndRestoreBringsTheUserListBackExactly)
{
    // In the second row the install takes caps:escape out, leaves compose:ralt and appends
    // caps:none. The trigger goes at the end of the list in every row, even where the user had it
    // first.
    const struct {
        QStringList user;
        QStringList installed;
        // What the install took out and a removal has to bring back. The user's own caps:none is
        // not listed here, since it is moved at most and never lost.
        QStringList displaced;
    } cases[] = {
        {{}, {"caps:none"}, {}},
        {{"caps:escape", "compose:ralt"}, {"compose:ralt", "caps:none"}, {"caps:escape"}},
        // The user's own "caps:none", wherever it stood, stays theirs.
        {{"caps:none", "compose:ralt"}, {"compose:ralt", "caps:none"}, {}},
        {{"compose:ralt", "caps:none"}, {"compose:ralt", "caps:none"}, {}},
        {{"caps:none"}, {"caps:none"}, {}},
        // Removed, not outranked: ctrl:nocaps would win over caps:none.
        {{"ctrl:nocaps"}, {"caps:none"}, {"ctrl:nocaps"}},
        {{"ctrl:nocaps", "caps:none"}, {"caps:none"}, {"ctrl:nocaps"}},
        // Other options keep their place and order.
        {{"grp:alt_shift_toggle", "ctrl:swapcaps", "lv3:ralt_switch", "compose:caps"},
         {"grp:alt_shift_toggle", "lv3:ralt_switch", "caps:none"},
         {"ctrl:swapcaps", "compose:caps"}},
        // Compared exactly.
        {{"caps:escapes", "Caps:escape", "caps:capslock"}, {"caps:escapes", "Caps:escape", "caps:capslock", "caps:none"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user.join(u',').toStdString());
        const CapsTriggerInstall install = capsTriggerInstalled(c.user);
        EXPECT_EQ(install.options, c.installed);
        EXPECT_EQ(install.displaced, c.displaced);
        EXPECT_EQ(capsTriggerInstalled(install.options).options, c.installed) << "installing twice changes nothing";
        // The user's list has to be handed in because the installed list alone is ambiguous: the
        // second, third and fourth rows all install as compose:ralt, caps:none, yet each must
        // return to a different list.
        EXPECT_EQ(capsTriggerRemoved(install.options, c.user), c.user);
    }
}

TEST(CapsLockOptionsTest, AListChangedSinceTheInstallLosesOnlyWhatTheInstallChanged)
{
    // Each row is a list that somebody edited between install and removal, so simply writing the
    // old list back would undo that edit.
    const struct {
        const char *name;
        QStringList user;
        // What the store holds when the removal runs, normally with our caps:none still in it.
        QStringList current;
        QStringList restored;
    } cases[] = {
        {"an option added", {"caps:escape", "compose:ralt"}, {"compose:ralt", "caps:none", "grp:alt_shift_toggle"},
         {"caps:escape", "compose:ralt", "grp:alt_shift_toggle"}},
        {"an option removed", {"grp:alt_shift_toggle", "ctrl:swapcaps", "lv3:ralt_switch", "compose:caps"},
         {"grp:alt_shift_toggle", "caps:none"}, {"grp:alt_shift_toggle", "ctrl:swapcaps", "compose:caps"}},
        {"their own caps:none kept", {"compose:ralt", "caps:none"}, {"caps:none", "grp:alt_shift_toggle"},
         {"caps:none", "grp:alt_shift_toggle"}},
        {"our option taken out", {"compose:ralt", "caps:escape"}, {"compose:ralt"}, {"compose:ralt", "caps:escape"}},
        {"nothing left to anchor to", {"compose:ralt", "caps:escape"}, {"grp:alt_shift_toggle", "caps:none"},
         {"grp:alt_shift_toggle", "caps:escape"}},
        // A Caps option the user chose meanwhile wins over the displaced ones.
        {"a Caps option chosen", {"caps:escape"}, {"compose:ralt", "caps:none", "caps:backspace"},
         {"compose:ralt", "caps:backspace"}},
        {"the displaced one chosen again", {"caps:escape"}, {"caps:escape", "caps:none"}, {"caps:escape"}},
        // An older version's record: the displaced options alone.
        {"displaced options only", {"caps:escape"}, {"compose:ralt", "caps:none"}, {"compose:ralt", "caps:escape"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Options the install never touches follow the current list, and displaced ones return
        // next to their old neighbours. In "an option removed", lv3:ralt_switch stays gone because
        // the user dropped it, while ctrl:swapcaps and compose:caps come back behind
        // grp:alt_shift_toggle. With no neighbour left, as in "nothing left to anchor to",
        // caps:escape goes to the end.
        EXPECT_EQ(capsTriggerRemoved(c.current, c.user), c.restored);
    }
}

TEST(CapsLockOptionsTest, AListWithAnEntryThatIsNoOptionNameIsUnreadable)
{
    // Colons, underscores and hyphens are all legal in a name, so a valid list comes back
    // unchanged.
    EXPECT_EQ(checkedKeyboardOptions({"caps:escape", "compose:caps-altgr", "lv3:ralt_switch"}),
              (QStringList{"caps:escape", "compose:caps-altgr", "lv3:ralt_switch"}));
    // The comma entry would be read as two options once the list is joined. The trailing newline
    // is worth its own case because $ in a Perl-style pattern also matches just before a final
    // newline.
    for (const QString &entry : {QString(), QStringLiteral("caps:escape,compose:ralt"), QStringLiteral(" caps:escape"),
                                 QStringLiteral("caps:\u00e9"), QStringLiteral("caps:none\n")}) {
        SCOPED_TRACE(entry.toStdString());
        // One bad entry rejects the whole list. Skipping it would mean that the next write
        // silently drops something the user had stored.
        EXPECT_EQ(checkedKeyboardOptions({"compose:ralt", entry}), std::unexpected(KeyboardOptionError::unreadable));
    }
}

TEST(CapsLockOptionsTest, RemovingTheTriggerWritesOnlyAChangedReadableList)
{
    // This is what an install makes of the user list below, so the first removal has both a
    // trigger to take out and caps:escape to bring back.
    FakeKeyboardOptionStore store({"compose:ralt", "caps:none"});
    const QStringList user{"caps:escape", "compose:ralt"};
    // The result carries the list as it now stands and whether it had to be written. The same list
    // with false, as in the next call, means the store was left alone.
    EXPECT_EQ(removeCapsTrigger(store, user), (CapsTriggerRemoval{user, true}));
    EXPECT_EQ(store.stored(), user);

    // Forgets the write just made, so that the check for no writes further down covers only the
    // three calls that must not write.
    store.clearCalls();
    // The store now holds caps:escape and compose:ralt without caps:none. The empty user list does
    // not make the removal drop caps:escape, because that option is in the current list.
    EXPECT_EQ(removeCapsTrigger(store, {}), (CapsTriggerRemoval{user, false})) << "nothing of ours left";
    store.setStored({"compose:ralt", ""});
    EXPECT_EQ(removeCapsTrigger(store, {}), std::unexpected(KeyboardOptionError::unreadable));
    // The list does hold a trigger to remove, so the read error is the only thing that keeps a
    // write from happening.
    store.setStored({"caps:none"});
    store.setReadError(KeyboardOptionError::unsupported);
    EXPECT_EQ(removeCapsTrigger(store, {}), std::unexpected(KeyboardOptionError::unsupported));
    EXPECT_TRUE(store.writes().isEmpty());

    // With reads working again the removal gets as far as its write. A failed write must be
    // reported and must leave caps:none in the store.
    store.setReadError(std::nullopt);
    store.setWriteError(KeyboardOptionError::notWritten);
    EXPECT_EQ(removeCapsTrigger(store, {}), std::unexpected(KeyboardOptionError::notWritten));
    EXPECT_EQ(store.stored(), QStringList{"caps:none"});
}

TEST(CapsLockOptionsTest, OurOptionIsBackSinceAPutBackOnlyWhereThePutBackTookItOut)
{
    // The answer is true only where caps:none stands in the present list but not in the one put
    // back. In the third row both hold it, so it is the user's own and no sign of a new install.
    const struct {
        const char *name;
        QStringList putBack;
        QStringList now;
        bool back;
    } cases[] = {
        {"another engine's install", {"caps:escape"}, {"compose:ralt", "caps:none"}, true},
        {"the list as put back", {"caps:escape"}, {"caps:escape"}, false},
        {"the user's own caps:none, put back", {"caps:none"}, {"caps:none"}, false},
        {"an unreadable list", {"caps:escape"}, {"caps:none", ""}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeKeyboardOptionStore store(c.now);
        // The last row does contain caps:none, but its empty entry makes the list unreadable, and
        // an unreadable list counts as not back.
        EXPECT_EQ(capsTriggerBackSince(store, c.putBack), c.back);
    }
}

TEST(CapsOptionRecordTest, KeepsTheUsersListInTheInputMethodsOwnSuiteAndReadsOlderRecords)
{
    // The standard suite gets a different name from the input method's suite, so a record written
    // to the wrong one shows up in the check on standardSuite below.
    test::FakePreferenceSuites suites(QStringLiteral("com.halvoric.mac.Other"));
    CapsOptionRecord record(suites);
    EXPECT_EQ(record.load(), std::nullopt);

    // An empty user list is still a record. Loading must tell it from no record at all, which is
    // std::nullopt, or an install over an empty list would look as if it had never happened.
    EXPECT_TRUE(record.save({}));
    EXPECT_EQ(record.load(), QStringList()) << "recorded, with nothing displaced";
    EXPECT_TRUE(record.save({"caps:escape", "compose:ralt", "ctrl:nocaps"}));
    EXPECT_EQ(record.load(), (QStringList{"caps:escape", "compose:ralt", "ctrl:nocaps"}));
    const std::shared_ptr<test::FakePreferenceSuite> own = suites.suite(kInputMethodSuiteName);
    // What older versions read: the displaced options.
    EXPECT_EQ(own->stringList(CapsOptionRecord::kDisplacedOptionsKey).valueOr({}), (QStringList{"caps:escape", "ctrl:nocaps"}));
    EXPECT_FALSE(suites.standardSuite()->contains(CapsOptionRecord::kDisplacedOptionsKey));

    // An older version's record, or a list that does not match it: the
    // displaced options alone, and only Caps options.
    const struct {
        const char *name;
        // The value stored under the newer key, or std::nullopt to leave that key out.
        std::optional<QStringList> user;
    } older[] = {
        {"no list", std::nullopt},
        {"a list that displaced others", QStringList{"caps:backspace", "compose:ralt"}},
        {"a list that is no option list", QStringList{"caps:escape", "caps:escape,compose:ralt"}},
    };
    for (const auto &o : older) {
        SCOPED_TRACE(o.name);
        // Of these three, only caps:escape may come back: terminate:ctrl_alt_bksp is no Caps
        // option and caps:none is the trigger itself. In the second row the user list would
        // displace caps:backspace, which disagrees with this key, so that list is ignored.
        own->seed(CapsOptionRecord::kDisplacedOptionsKey, QStringList{"caps:escape", "terminate:ctrl_alt_bksp", "caps:none"});
        if (o.user)
            own->seed(CapsOptionRecord::kUserOptionsKey, *o.user);
        else
            own->remove(CapsOptionRecord::kUserOptionsKey);
        EXPECT_EQ(record.load(), QStringList{"caps:escape"});
    }
    own->seed(CapsOptionRecord::kDisplacedOptionsKey, QStringLiteral("caps:escape"));
    EXPECT_EQ(record.load(), std::nullopt) << "a value of another type";

    EXPECT_TRUE(record.save({"caps:escape"}));
    EXPECT_TRUE(record.clear());
    EXPECT_EQ(record.load(), std::nullopt);
    // Clearing has to take both keys, not just the displaced options that load falls back on.
    EXPECT_FALSE(own->contains(CapsOptionRecord::kUserOptionsKey));
    // A suite that cannot be opened makes save report failure, while load answers as if nothing
    // were recorded.
    suites.setCannotOpen(kInputMethodSuiteName);
    EXPECT_FALSE(record.save({"caps:escape"}));
    EXPECT_EQ(record.load(), std::nullopt);
}

class GnomeKeyboardOptionStoreTest : public ::testing::Test {
protected:
    void SetUp() override { test::useMemorySettingsBackend(); }
};

TEST_F(GnomeKeyboardOptionStoreTest, ReadsAndWritesTheDesktopsOptionList)
{
    GnomeKeyboardOptionStore store;
    ASSERT_TRUE(store.setOptions({"compose:ralt", "caps:escape"}));
    EXPECT_EQ(store.options(), (QStringList{"compose:ralt", "caps:escape"}));
    // A second store object reads the first one's write, so settings outlive the object that wrote
    // them. For that reason each test that expects a certain list sets it first.
    EXPECT_EQ(GnomeKeyboardOptionStore().options(), (QStringList{"compose:ralt", "caps:escape"})) << "one backend per process";
    ASSERT_TRUE(store.setOptions({}));
    EXPECT_EQ(store.options(), QStringList());
}

TEST_F(GnomeKeyboardOptionStoreTest, AnotherWritersListIsHeardOfAndLeavesOurWriteSaved)
{
    test::ensureCoreApplication();
    GnomeKeyboardOptionStore ours;
    GnomeKeyboardOptionStore theirs;
    int changes = 0;
    // The handler is for other writers only. Two writes follow, one from each store, and the count
    // must end at one.
    ours.setChangeHandler([&] { ++changes; });
    ASSERT_TRUE(ours.setOptions({"compose:ralt", "caps:none"}));
    ASSERT_TRUE(theirs.setOptions({"caps:escape"}));
    ASSERT_TRUE(test::spinUntil([&] { return changes > 0; }));
    EXPECT_EQ(changes, 1) << "our own write is not another's";
    // Even with no time to wait, our write counts as saved although another list has replaced it
    // since. Being overwritten later is not a failed save.
    EXPECT_EQ(ours.flush(std::chrono::milliseconds(0)), OptionListSave::saved);
    EXPECT_EQ(ours.options(), QStringList{"caps:escape"});
}

TEST_F(GnomeKeyboardOptionStoreTest, AnEntryThatIsNoOptionMakesTheListUnreadable)
{
    GnomeKeyboardOptionStore store;
    // Writing does not check the entries, so a malformed list can be stored here. The check
    // happens when the list is read.
    ASSERT_TRUE(store.setOptions({"compose:ralt", "caps:escape,ctrl:nocaps"}));
    test::ScopedLogCapture log;
    EXPECT_EQ(store.options(), std::unexpected(KeyboardOptionError::unreadable));
    EXPECT_EQ(log->withEvent(QStringLiteral("keyboardOptions")).size(), 1);
}

TEST_F(GnomeKeyboardOptionStoreTest, WithoutTheSchemaEveryCallIsUnsupportedAndSaysSoOnce)
{
    // The store looks for its schema in the folder it is given, and this one is empty.
    QTemporaryDir emptySchemaFolder;
    test::ScopedLogCapture log;
    GnomeKeyboardOptionStore store(emptySchemaFolder.path());
    EXPECT_TRUE(log->withEvent(QStringLiteral("keyboardOptions")).isEmpty()) << "the settings open at the first call";
    EXPECT_EQ(store.options(), std::unexpected(KeyboardOptionError::unsupported));
    EXPECT_EQ(store.setOptions({"caps:none"}), std::unexpected(KeyboardOptionError::unsupported));
    EXPECT_EQ(store.options(), std::unexpected(KeyboardOptionError::unsupported));
    // Three calls failed above, but the missing schema is logged only for the first of them.
    const QList<LogRecord> lines = log->withEvent(QStringLiteral("keyboardOptions"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].value(QStringLiteral("status")), QStringLiteral("unsupported"));
}

} // namespace
} // namespace quill
