/*
 * Exercises a store that keeps one record per host as a JSON array under a single preference key,
 * newest record first. The fixture gives each test fresh fake suites, a manual clock and a store
 * built on both. Tests write through the store, through a second store on the same suites, or by
 * seeding a raw value, then check the result through lookup, loadAll or the raw suite. The last
 * test wraps the suites so that another write lands just before a compare-and-set, which makes the
 * store's read out of date.
 */
#include "inputmethod/hostpolicy/HostPolicyStore.h"

#include "tests/inputmethod/InputMethodPrinters.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/log/CapturingLogSink.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace quill {
namespace {

using namespace std::chrono_literals;

using Replace = HostReplaceMode;
using Outcome = HostReplacementOutcome;
using Reason = HostConvertReason;

const QString kKey = HostPolicyStore::kRecordsKey;

// Keeps the list's order, so comparing the result with a QStringList checks which hosts are
// present and also which is newest.
QStringList keysOf(const QList<HostPolicyRecord> &records)
{
    QStringList keys;
    for (const HostPolicyRecord &record : records)
        keys.append(record.surfaceKey);
    return keys;
}

class HostPolicyStoreTest : public ::testing::Test {
protected:
    // Takes the store as an argument because several tests record through a second store on the
    // same suites. The returned flag is the store's own report of success, left for the caller to
    // assert.
    bool verifiedRange(HostPolicyStore &on, const QString &host)
    {
        return on.recordHostOutcome(host, Replace::range, Outcome::verified, Reason::documentRelative);
    }
    // Reads the shared suite directly, so it shows what was really written and not what the store
    // remembers.
    std::optional<PreferenceValue> stored() { return suites.sharedSuite()->value(kKey); }

    test::FakePreferenceSuites suites;
    test::ManualClock clock;
    // Members are constructed in the order they are declared, and the store takes the suites and
    // the clock, so it has to stay below them.
    HostPolicyStore store{suites, clock};
};

TEST_F(HostPolicyStoreTest, OutcomesAreStoredNewestFirstAsJsonData)
{
    ASSERT_TRUE(verifiedRange(store, QStringLiteral("gedit")));
    // Puts exactly 30 seconds between the two records; the time checks at the end of the test
    // depend on it.
    clock.advance(30s);
    ASSERT_TRUE(store.recordHostOutcome(QStringLiteral("kate"), Replace::caretDelete, Outcome::sent,
                                        Reason::typedBufferDefault));

    const std::optional<PreferenceValue> value = stored();
    // The array must be held as bytes. The same JSON held as text counts as undecodable in a later
    // test.
    ASSERT_TRUE(value && std::holds_alternative<QByteArray>(*value));
    const json::Decoded<QJsonArray> array = json::parseArray(std::get<QByteArray>(*value));
    ASSERT_TRUE(array.has_value());
    EXPECT_EQ(keysOf(*HostPolicyRecord::listFromJson(*array)), (QStringList{"kate", "gedit"}));
    EXPECT_EQ(keysOf(store.loadAll()), (QStringList{"kate", "gedit"}));

    const HostPolicyRecord gedit = store.lookup(QStringLiteral("gedit"));
    EXPECT_EQ(gedit.rangeVerified, 1);
    // The clock has not moved since kate was recorded, so gedit's stamp is still 30 seconds behind
    // it: recording kate did not touch it.
    EXPECT_EQ(gedit.updatedAt, clock.now().addSecs(-30));
    EXPECT_EQ(store.lookup(QStringLiteral("kate")).updatedAt, clock.now());
}

TEST_F(HostPolicyStoreTest, StandardSuiteServesWhenTheSharedOneCannotOpen)
{
    suites.setCannotOpen(kSharedSuiteName);
    ASSERT_TRUE(verifiedRange(store, QStringLiteral("gedit")));
    EXPECT_FALSE(suites.sharedSuite()->contains(kKey));
    EXPECT_TRUE(suites.standardSuite()->contains(kKey));
    // The lookup has to fall back to the same suite as the write did, or the record just stored
    // would not be found.
    EXPECT_EQ(store.lookup(QStringLiteral("gedit")).rangeVerified, 1);
}

// Lookups keep the decoded array until the suite changes; whatever changes it
// (another program's record, a raw value, this store's own write) is seen at
// the next lookup.
TEST_F(HostPolicyStoreTest, LookupsReadTheSuiteAgainOnlyOnceItChanged)
{
    // Counts the reads of the array's key since the previous call and then empties the call log,
    // so every call starts a new count.
    const auto arrayReads = [this] {
        int reads = 0;
        for (const test::FakePreferenceCall &call : suites.sharedSuite()->calls())
            reads += call.kind == test::FakePreferenceCall::Kind::value && call.key == kKey;
        suites.sharedSuite()->clearCalls();
        return reads;
    };
    // Plays the other program: it shares the suites with the fixture's store but keeps its own
    // decoded array.
    HostPolicyStore other{suites, clock};
    ASSERT_TRUE(verifiedRange(other, QStringLiteral("gedit")));
    EXPECT_EQ(store.lookup(QStringLiteral("gedit")).rangeVerified, 1);
    // Drops the reads made so far. From here the store already holds the decoded array, so the
    // lookups below must cost none.
    arrayReads();
    EXPECT_EQ(store.lookup(QStringLiteral("gedit")).rangeVerified, 1);
    // A host without a record is answered from the held array too, with a default record that
    // carries the key.
    EXPECT_EQ(store.lookup(QStringLiteral("kate")), recordFor("kate"));
    EXPECT_EQ(keysOf(store.loadAll()), QStringList{"gedit"});
    EXPECT_EQ(arrayReads(), 0);

    // The changes run in this order on one suite, and each starts from what the one before it
    // left.
    const std::function<void()> changes[] = {
        [&] { ASSERT_TRUE(verifiedRange(other, QStringLiteral("gedit"))); },
        [&] {
            HostPolicyRecord seeded = recordFor("gedit");
            seeded.rangeVerified = 7;
            suites.sharedSuite()->seed(kKey, json::encode(*HostPolicyRecord::listToJson({seeded})));
        },
        [&] { ASSERT_TRUE(verifiedRange(store, QStringLiteral("gedit"))); },
        [&] { suites.sharedSuite()->remove(kKey); },
    };
    // The count stands at 1 before the loop. The other store's outcome makes it 2, the seeded
    // array sets it to 7, this store's own outcome makes it 8, and removing the key leaves the
    // default 0.
    const int expected[] = {2, 7, 8, 0};
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        changes[i]();
        EXPECT_EQ(store.lookup(QStringLiteral("gedit")).rangeVerified, expected[i]);
    }

    // A change of another key reads the array again, with the same answer.
    ASSERT_TRUE(verifiedRange(other, QStringLiteral("gedit")));
    // Counting starts again at 1 because the last change removed the whole array.
    EXPECT_EQ(store.lookup(QStringLiteral("gedit")).rangeVerified, 1);
    arrayReads();
    suites.sharedSuite()->setValue(QStringLiteral("unrelated"), PreferenceValue(true));
    EXPECT_EQ(store.lookup(QStringLiteral("gedit")).rangeVerified, 1);
    EXPECT_EQ(arrayReads(), 1);
}

TEST_F(HostPolicyStoreTest, KeysAreTrimmedAndBlankKeysNeverStored)
{
    ASSERT_TRUE(verifiedRange(store, QStringLiteral(" gedit\n")));
    ASSERT_TRUE(verifiedRange(store, QStringLiteral("gedit")));
    EXPECT_EQ(keysOf(store.loadAll()), QStringList{"gedit"});
    // Both spellings above went to one record, hence 2, and the lookup trims its argument in the
    // same way.
    EXPECT_EQ(store.lookup(QStringLiteral("\tgedit ")).rangeVerified, 2);

    EXPECT_EQ(store.lookup(QStringLiteral("unseen")), recordFor("unseen"));
    // A blank key yields a record with an empty key, not one that carries the blanks.
    EXPECT_EQ(store.lookup(QStringLiteral(" \n")), HostPolicyRecord{});

    // Forgets the two successful writes above, so that the zero below speaks only for the refused
    // ones.
    suites.sharedSuite()->clearCalls();
    EXPECT_FALSE(verifiedRange(store, QStringLiteral(" \n ")));
    EXPECT_FALSE(store.save(recordFor("  ")));
    EXPECT_EQ(suites.sharedSuite()->writeCallCount(), 0);
}

TEST_F(HostPolicyStoreTest, KeysThatWouldNotReadBackAsWrittenAreNeverStored)
{
    // Qt's JSON reader drops a leading U+FEFF: stored under such a key, a
    // record would read back under another and every outcome add a copy.
    for (const QString &name : {QStringLiteral("\uFEFFgedit"), QStringLiteral("ged\u200Bit"), QStringLiteral("gedit\a"),
                                QStringLiteral("gedit") + QChar(0xDB40) + QChar(0xDC01), QStringLiteral("gedit") + QChar(0xD800)}) {
        SCOPED_TRACE(name.toStdString());
        // Repeated because a store that accepted such a key could add another copy on each
        // outcome.
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(verifiedRange(store, name));
        EXPECT_FALSE(store.save(recordFor(name)));
        // As with a blank key, the answer is an empty record that does not carry the refused key.
        EXPECT_EQ(store.lookup(name), HostPolicyRecord{});
    }
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(HostPolicyStoreTest, CopiesOfOneHostFromAnOlderVersionBecomeOneRecord)
{
    HostPolicyRecord newer = recordFor("gedit");
    newer.rangeVerified = 2;
    HostPolicyRecord older = recordFor("gedit");
    older.rangeVerified = 1;
    // The array is newest first, so the copy with count 2 stands before the one with 1. The last
    // entry becomes a copy of gedit only once its key is trimmed.
    const QList<HostPolicyRecord> copies{newer, recordFor("kate"), older, recordFor(" gedit\n")};
    suites.sharedSuite()->seed(kKey, json::encode(*HostPolicyRecord::listToJson(copies)));

    EXPECT_EQ(store.lookup(QStringLiteral("gedit")).rangeVerified, 2);
    ASSERT_TRUE(verifiedRange(store, QStringLiteral("gedit")));
    EXPECT_EQ(keysOf(store.loadAll()), (QStringList{"gedit", "kate"}));
    // The outcome is added to the front copy's 2, giving 3, and the other copies are dropped;
    // loadAll above lists gedit once, moved to the front.
    EXPECT_EQ(store.lookup(QStringLiteral("gedit")).rangeVerified, 3);
}

TEST_F(HostPolicyStoreTest, KeepsThe200MostRecentlyUpdatedHostsOnceEach)
{
    // 200 hosts stored, newest first: app199 ... app0.
    QList<HostPolicyRecord> full;
    // Counts down because the array is newest first: app0 ends up last and is the one to go when
    // app200 arrives.
    for (int i = 199; i >= 0; --i)
        full.append(recordFor(QStringLiteral("app%1").arg(i)));
    suites.sharedSuite()->seed(kKey, json::encode(*HostPolicyRecord::listToJson(full)));

    ASSERT_TRUE(store.save(recordFor("app200")));
    QList<HostPolicyRecord> records = store.loadAll();
    ASSERT_EQ(records.size(), HostPolicyStore::kMaximumRecords);
    EXPECT_EQ(records.first().surfaceKey, "app200");
    EXPECT_EQ(records.last().surfaceKey, "app1");

    // Updating a host that is already stored moves it to the front without using another place.
    // Were it added as a second copy, app1 would be pushed off the end.
    ASSERT_TRUE(verifiedRange(store, QStringLiteral("app100")));
    records = store.loadAll();
    ASSERT_EQ(records.size(), HostPolicyStore::kMaximumRecords);
    EXPECT_EQ(records.first().surfaceKey, "app100");
    EXPECT_EQ(records.first().rangeVerified, 1);
    EXPECT_EQ(keysOf(records).count(QStringLiteral("app100")), 1);
    EXPECT_EQ(records[1].surfaceKey, "app200");
    EXPECT_EQ(records.last().surfaceKey, "app1");
}

TEST_F(HostPolicyStoreTest, UndecodableStoredArrayReadsAsEmpty)
{
    HostPolicyRecord kate = recordFor("kate");
    // A count other than the default lets the lookup below tell the stored kate from the default
    // record of an unknown host.
    kate.rangeVerified = 3;
    const QJsonObject good = *kate.toJson();
    QJsonObject bad = *recordFor("gedit").toJson();
    // No replace mode has this name, so the record fails to decode and takes the whole array with
    // it, the valid kate included.
    bad.insert(QStringLiteral("preferredReplace"), QStringLiteral("sideways"));
    const QList<PreferenceValue> undecodable{
        PreferenceValue(json::encode(QJsonArray{good, bad})),
        PreferenceValue(QByteArray("not json")),
        PreferenceValue(QString::fromUtf8(json::encode(QJsonArray{good}))), // text, not data
    };
    for (const PreferenceValue &value : undecodable) {
        suites.sharedSuite()->seed(kKey, value);
        EXPECT_TRUE(store.loadAll().isEmpty());
        EXPECT_EQ(store.lookup(QStringLiteral("kate")), recordFor("kate"));

        // An undecodable value must not block recording: the write replaces it with a new array
        // that holds only this host.
        ASSERT_TRUE(verifiedRange(store, QStringLiteral("gedit")));
        EXPECT_EQ(keysOf(store.loadAll()), QStringList{"gedit"});
    }
}

TEST_F(HostPolicyStoreTest, UnchangedOutputCountsAsNothingWritten)
{
    // Range and verified would normally raise rangeVerified. The reason takes precedence, so only
    // notWritten grows, and the outcome counts neither for the mode nor as a failure.
    ASSERT_TRUE(store.recordHostOutcome(QStringLiteral("gedit"), Replace::range, Outcome::verified,
                                        Reason::unchangedOutput));
    const HostPolicyRecord record = store.lookup(QStringLiteral("gedit"));
    EXPECT_EQ(record.notWritten, 1);
    EXPECT_EQ(record.rangeVerified, 0);
    EXPECT_EQ(record.preferredReplace, std::nullopt);
    EXPECT_EQ(record.confidence, 0);
    EXPECT_EQ(record.consecutiveFail, 0);
    EXPECT_EQ(record.lastReason, "unchanged_output");
}

TEST_F(HostPolicyStoreTest, RecordThatCannotBeEncodedLeavesTheArrayAsItWas)
{
    ASSERT_TRUE(verifiedRange(store, QStringLiteral("gedit")));
    const std::optional<PreferenceValue> before = stored();
    HostPolicyRecord broken = recordFor("kate");
    // JSON has no number for infinity, so this record cannot be encoded.
    broken.confidence = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(store.save(broken));
    EXPECT_EQ(stored(), before);
}

TEST_F(HostPolicyStoreTest, FailingWritesAreReportedAndLogged)
{
    // Has to exist before the failing write, or the log line would not be captured.
    test::ScopedLogCapture log;
    suites.sharedSuite()->setWritesFail(true);
    EXPECT_FALSE(verifiedRange(store, QStringLiteral("gedit")));
    const QList<LogRecord> failures = log->withEvent(QStringLiteral("hostPolicySaveFailed"));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].value(QStringLiteral("client")), "gedit");
    EXPECT_EQ(failures[0].level, LogLevel::error);
}

// A suite through which another program writes, once, between this
// program's read of the array and its write.
class RacingSuite final : public PreferenceSuite {
public:
    // Holds the owner's function by reference, so a race that is set after the suite was opened
    // still takes effect, and using it up disarms every suite opened from the same owner.
    RacingSuite(std::shared_ptr<PreferenceSuite> inner, std::function<void()> &race)
        : m_inner(std::move(inner)), m_race(race)
    {
    }
    QString name() const override { return m_inner->name(); }
    std::optional<PreferenceValue> value(const QString &key) const override { return m_inner->value(key); }
    bool setValue(const QString &key, const PreferenceValue &value) override { return m_inner->setValue(key, value); }
    bool remove(const QString &key) override { return m_inner->remove(key); }
    bool compareAndSet(const QString &key, const std::optional<PreferenceValue> &expected,
                       const std::optional<PreferenceValue> &replacement) override
    {
        // The exchange empties the function before it is called, so the race runs once and a
        // second attempt goes straight through. The inner suite then compares against a value that
        // the race has already changed.
        if (const std::function<void()> race = std::exchange(m_race, {}))
            race();
        return m_inner->compareAndSet(key, expected, replacement);
    }

private:
    std::shared_ptr<PreferenceSuite> m_inner;
    std::function<void()> &m_race;
};

class RacingSuites final : public PreferenceSuites {
public:
    explicit RacingSuites(PreferenceSuites &inner) : m_inner(inner) {}
    std::shared_ptr<PreferenceSuite> open(const QString &name) override
    {
        const std::shared_ptr<PreferenceSuite> suite = m_inner.open(name);
        // A suite that cannot open stays null instead of being wrapped, so the caller still sees
        // the failure.
        return suite ? std::make_shared<RacingSuite>(suite, race) : nullptr;
    }
    QString standardSuiteName() const override { return m_inner.standardSuiteName(); }

    // Set by the test just before the call to be raced. The suites refer to it, so this object
    // must outlive them.
    std::function<void()> race;

private:
    PreferenceSuites &m_inner;
};

TEST_F(HostPolicyStoreTest, TwoProgramsRecordingAtOnceLoseNoOutcome)
{
    HostPolicyStore other{suites, clock};
    RacingSuites racing(suites);
    HostPolicyStore racer{racing, clock};

    ASSERT_TRUE(verifiedRange(store, QStringLiteral("gedit")));
    // Runs after racer has read the array and before it writes. Racer has to read again, so kate
    // goes in front of konsole and konsole is kept.
    racing.race = [&] { ASSERT_TRUE(verifiedRange(other, QStringLiteral("konsole"))); };
    ASSERT_TRUE(verifiedRange(racer, QStringLiteral("kate")));
    EXPECT_EQ(keysOf(store.loadAll()), (QStringList{"kate", "konsole", "gedit"}));

    // The same host: both outcomes count.
    racing.race = [&] { ASSERT_TRUE(verifiedRange(other, QStringLiteral("gedit"))); };
    ASSERT_TRUE(verifiedRange(racer, QStringLiteral("gedit")));
    // One outcome from the start of the test, one from the race and one from racer make 3. Writing
    // back the array as first read would give 2.
    EXPECT_EQ(store.lookup(QStringLiteral("gedit")).rangeVerified, 3);
    EXPECT_EQ(keysOf(store.loadAll()), (QStringList{"gedit", "kate", "konsole"}));
}

} // namespace
} // namespace quill
