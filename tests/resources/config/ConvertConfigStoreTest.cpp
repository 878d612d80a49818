/*
 * Checks how ConvertConfigStore picks the document to serve and what it leaves in the preference
 * suites. A read goes through a ConvertConfigCache: the stored JSON is decoded when the stored
 * version key calls for it, the default copy stands in when nothing usable is stored, and a
 * minimal document is used when even that cannot be decoded. The fixture builds a new store for
 * each call over one shared suite set, clock and cache, so state that lasts between calls sits in
 * those and not in the store. Decode counts and recorded suite calls show whether an answer came
 * from the cache. The second half covers writing: key order, entity tags, check times, failed
 * writes, and a second cache that stands for another process.
 */
#include "shared/resources/config/ConvertConfigStore.h"

#include "tests/support/clock/ManualClock.h"
#include "tests/support/log/CapturingLogSink.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quill {
namespace {

using namespace std::chrono_literals;
using test::FakePreferenceCall;
using test::FakePreferenceSuites;
using test::ManualClock;
using Doc = ConvertConfigDocument;

// A document the application might have stored: the default copy under
// another version and id.
Doc documentWithVersion(qint64 version)
{
    // Apart from version and id this is the default copy, so it passes through encoding and
    // decoding unchanged. The id repeats the version given here, "stored-12" for 12, which shows
    // which document is being served even where the version key next to it says something else.
    Doc d = ConvertConfigStore::defaultDocument();
    d.configVersion = version;
    d.configId = QStringLiteral("stored-%1").arg(version);
    return d;
}

// Counts reads of one key from the calls the fake suite has recorded. Tests use it to show that an
// answer came from memory, or call clearCalls() first to leave out earlier reads.
int readsOf(const test::FakePreferenceSuite &suite, const QString &key)
{
    int count = 0;
    for (const FakePreferenceCall &call : suite.calls())
        count += call.kind == FakePreferenceCall::Kind::value && call.key == key;
    return count;
}

// Each test gets an empty cache of its own: a fresh "process".
class ConvertConfigStoreTest : public ::testing::Test {
protected:
    // Returns a new store each time, over the same suites, clock and cache. Two calls in a row
    // therefore behave like one long-lived store, and whatever the second one remembers must have
    // been kept in the cache.
    ConvertConfigStore reader() { return ConvertConfigStore(suites, clock, cache); }

    // What the application's store operation leaves in the suite, written
    // directly (as the other process would) so the reader's cache is untouched.
    void seedStored(const QByteArray &json, qint64 version)
    {
        // The JSON and the version key are separate entries, and the version is passed separately
        // for that reason: tests can store a document under a version that is not its own.
        suites.sharedSuite()->seed(ConvertConfigStore::kJsonKey, json);
        suites.sharedSuite()->seed(ConvertConfigStore::kConfigVersionKey, version);
    }

    FakePreferenceSuites suites;
    ManualClock clock;
    // Receives the text to decode when no usable document is stored. Tests that need a broken
    // default copy or a second process build their own cache next to this one.
    ConvertConfigCache cache{ConvertConfigStore::defaultCopyText()};
};

TEST_F(ConvertConfigStoreTest, NothingStoredGivesTheDefaultCopyOnceThenTheCache)
{
    EXPECT_EQ(reader().current(), ConvertConfigStore::defaultDocument());
    EXPECT_EQ(reader().current().configVersion, 10);
    // One decode for two calls. The calls to defaultDocument() on the expected side are not
    // counted by this cache.
    EXPECT_EQ(cache.decodeCount(), 1);
    EXPECT_EQ(readsOf(*suites.sharedSuite(), ConvertConfigStore::kJsonKey), 1);

    for (int i = 0; i < 3; ++i)
        reader().current();
    EXPECT_EQ(cache.decodeCount(), 1) << "a call without reload parses nothing";
    EXPECT_EQ(readsOf(*suites.sharedSuite(), ConvertConfigStore::kJsonKey), 1);
}

// The reload rule: reload when the stored version is non-zero and differs
// from the cached document's own version and from the stored version the
// document was read under.
TEST_F(ConvertConfigStoreTest, ReloadsOnlyWhenTheStoredVersionDiffersFromTheCachedDocument)
{
    // The steps build on each other: the suite and the cache carry over, and a step without JSON
    // changes the version key alone. Steps cannot be reordered or removed without working out the
    // expected values again.
    struct Step {
        const char *name;
        std::optional<QByteArray> json; // written before the call, with `version`
        qint64 version;
        qint64 expectedVersion;
        QString expectedId;
        int expectedDecodes; // added by this call
    };
    const QByteArray v12 = documentWithVersion(12).encode();
    const QByteArray v11 = documentWithVersion(11).encode();
    const QByteArray other12 = documentWithVersion(13).encode(); // content differs, version key says 12
    // Worked through: version 11 stored under key 13 differs from the cached 12, so it is loaded
    // and remembered with both numbers. After that, key 13 matches the one it was read under and
    // key 11 matches the document itself, so neither reloads. Under key 14 the stored JSON fails
    // and the default copy is decoded after it, which makes two decodes for each call until a
    // decodable document arrives.
    const Step steps[] = {
        {"first call loads the stored document", v12, 12, 12, "stored-12", 1},
        {"same version: cache", std::nullopt, 12, 12, "stored-12", 0},
        {"same version, other content: cache", other12, 12, 12, "stored-12", 0},
        {"version 0: cache, whatever the JSON", v11, 0, 12, "stored-12", 0},
        {"inner version 11 under key 13 reloads", v11, 13, 11, "stored-11", 1},
        {"... once: 13 is the key it was read under", std::nullopt, 13, 11, "stored-11", 0},
        {"key 11, the document's own version: cache", std::nullopt, 11, 11, "stored-11", 0},
        {"key 13 again: cache", std::nullopt, 13, 11, "stored-11", 0},
        {"undecodable JSON displaces the good document", QByteArray("{\"config_version\": 14}"), 14, 10,
         "convert-config-v1", 2},
        {"... and is read again at every call, so a repair is seen", std::nullopt, 14, 10, "convert-config-v1", 2},
        {"a decodable document ends it", documentWithVersion(14).encode(), 14, 14, "stored-14", 1},
        {"... then the cache serves", std::nullopt, 14, 14, "stored-14", 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.json)
            seedStored(*step.json, step.version);
        else
            suites.sharedSuite()->seed(ConvertConfigStore::kConfigVersionKey, step.version);
        // The counter runs on through all steps, so the difference is taken around a single call
        // to current().
        const int before = cache.decodeCount();
        const Doc doc = reader().current();
        EXPECT_EQ(doc.configVersion, step.expectedVersion);
        EXPECT_EQ(doc.configId, step.expectedId);
        EXPECT_EQ(cache.decodeCount() - before, step.expectedDecodes);
    }
}

TEST_F(ConvertConfigStoreTest, VersionKeyThatDiffersFromTheDocumentIsLoggedOncePerDecode)
{
    test::ScopedLogCapture logs;
    // The document says 11 and the key says 12. The first read decodes and logs; the next two find
    // 12 as the key it was read under and use the cache, so they log nothing more.
    seedStored(documentWithVersion(11).encode(), 12);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reader().current().configVersion, 11);
    // A matching pair forces another decode, to show that it is the mismatch that is logged and
    // not the decoding.
    seedStored(documentWithVersion(13).encode(), 13);
    EXPECT_EQ(reader().current().configVersion, 13);

    const QList<LogRecord> mismatches = logs->withEvent(u"configVersionMismatch"_qs);
    ASSERT_EQ(mismatches.size(), 1);
    // The "stored" field is the version key, and "document" is the version inside the JSON.
    EXPECT_EQ(mismatches[0].fields, (LogFields{{u"stored"_qs, u"12"_qs}, {u"document"_qs, u"11"_qs}}));
}

TEST_F(ConvertConfigStoreTest, StoredValuesThatAreNotADocumentGiveTheDefaultCopy)
{
    struct Case {
        const char *name;
        PreferenceValue json;
    };
    // The first case holds a perfectly good document, but as text instead of bytes, so it is
    // refused for its type alone. The other two have the right type and fail in parsing and in
    // decoding.
    const Case cases[] = {
        {"not data", PreferenceValue(QString::fromUtf8(documentWithVersion(12).encode()))},
        {"not JSON", PreferenceValue(QByteArray("not json"))},
        {"required member missing", PreferenceValue(QByteArray("{}"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new cache makes each case a first load, with nothing kept from the case before.
        ConvertConfigCache fresh(ConvertConfigStore::defaultCopyText());
        suites.sharedSuite()->seed(ConvertConfigStore::kJsonKey, c.json);
        suites.sharedSuite()->seed(ConvertConfigStore::kConfigVersionKey, qint64(12));
        EXPECT_EQ(ConvertConfigStore(suites, clock, fresh).current(), ConvertConfigStore::defaultDocument());
        EXPECT_EQ(suites.sharedSuite()->values().value(ConvertConfigStore::kJsonKey), c.json) << "left as it is";
    }
}

TEST_F(ConvertConfigStoreTest, BrokenDefaultCopyGivesTheMinimalFallback)
{
    // Valid JSON, but with nearly every required member missing, so the default copy cannot be
    // decoded either and the last fallback is reached.
    ConvertConfigCache broken(QByteArray("{\"schema_version\": 1}"));
    const Doc doc = ConvertConfigStore(suites, clock, broken).current();
    EXPECT_EQ(doc, ConvertConfigStore::minimalFallbackDocument());
    EXPECT_EQ(doc.configId, "fallback");
    EXPECT_EQ(doc.configVersion, 0);
    EXPECT_EQ(doc.ttlSeconds, 60);
    EXPECT_TRUE(doc.languages.isEmpty());
    EXPECT_TRUE(doc.promptSets.isEmpty());
    EXPECT_FALSE(doc.actions);
    // The fallback has no languages and no prompt sets, yet it still carries the built-in
    // catalogue of nodes and models.
    EXPECT_EQ(doc.managedInference, ManagedInferenceConfig::builtIn());
    // Set in code: this member is filled by no decoded document, so only a document built in
    // memory can have it.
    EXPECT_EQ(doc.protectedPlaceholderContract, "Copy every [[QUILLVANE_PROTECTED_*]] token exactly once.\n");

    // Cached like any other result.
    ConvertConfigStore(suites, clock, broken).current();
    // The second call does not try the broken text again. This differs from stored JSON that
    // cannot be decoded, which is read again at every call as long as its version key asks for a
    // reload.
    EXPECT_EQ(broken.decodeCount(), 1);
}

TEST_F(ConvertConfigStoreTest, ReturnsACopy)
{
    Doc doc = reader().current();
    // Changes the returned document in a plain member and in a list. If either were shared with
    // the cache, the next read would show the change.
    doc.configId = "changed";
    doc.languages.clear();
    EXPECT_EQ(reader().current(), ConvertConfigStore::defaultDocument());
}

TEST_F(ConvertConfigStoreTest, UnopenableSharedSuiteFallsBackToTheStandardSuite)
{
    // Only the shared suite is refused. Reading, storing and the entity tag must then all use the
    // standard suite, and the last line shows that nothing was written to the shared one.
    suites.setCannotOpen(kSharedSuiteName);
    suites.standardSuite()->seed(ConvertConfigStore::kJsonKey, documentWithVersion(12).encode());
    suites.standardSuite()->seed(ConvertConfigStore::kConfigVersionKey, qint64(12));
    EXPECT_EQ(reader().current().configVersion, 12);

    reader().store(documentWithVersion(15), QStringLiteral("\"e\""));
    EXPECT_EQ(suites.standardSuite()->values().value(ConvertConfigStore::kConfigVersionKey), PreferenceValue(qint64(15)));
    EXPECT_EQ(reader().cachedETag(), "\"e\"");
    EXPECT_TRUE(suites.sharedSuite()->values().isEmpty());
}

TEST_F(ConvertConfigStoreTest, ConcurrentReadersSeeWholeDocumentsWhileTheApplicationStores)
{
    const Doc first = documentWithVersion(21);
    const Doc second = documentWithVersion(22);
    // Stored before the threads start, so a reader can meet the first or the second document but
    // not the default copy, which would be counted as mixed.
    reader().store(first, std::nullopt);
    // Counted in an atomic because four threads add to it; the one assertion is made on the main
    // thread after the joins.
    std::atomic<int> mixed = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                // Each pass builds a store of its own over the shared cache, so what is under test
                // is the locking of the cache and the suite. The whole document is compared: the
                // id of one with the version of the other would match neither.
                const Doc doc = reader().current();
                if (doc != first && doc != second)
                    ++mixed;
            }
        });
    }
    // Alternates between the versions, starting with 22 at i = 0, so each store changes the
    // version key and gives the readers a reason to look again.
    for (int i = 0; i < 100; ++i)
        reader().store(i % 2 ? first : second, std::nullopt);
    // The threads use locals and fixture members by reference, so they must end before the counter
    // is read and before the test returns.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(mixed, 0);
}

// ---- application side ----

TEST_F(ConvertConfigStoreTest, CachedETagIsTrimmedAndBlankMeansNone)
{
    struct Case {
        const char *name;
        std::optional<PreferenceValue> stored;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"plain", PreferenceValue(QStringLiteral("W/\"abc\"")), QStringLiteral("W/\"abc\"")},
        {"blank and line break around", PreferenceValue(QStringLiteral(" \"abc\"\n")), QStringLiteral("\"abc\"")},
        {"only blanks", PreferenceValue(QStringLiteral("  \t ")), std::nullopt},
        {"not text", PreferenceValue(qint64(7)), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before has left, so that the "absent" case and any later one start
        // without a tag.
        suites.sharedSuite()->remove(ConvertConfigStore::kETagKey);
        if (c.stored)
            suites.sharedSuite()->seed(ConvertConfigStore::kETagKey, *c.stored);
        EXPECT_EQ(reader().cachedETag(), c.expected);
    }
}

// A tag the transport would refuse in If-None-Match (a server sent a control
// character) would stop every later check: it is never kept.
TEST_F(ConvertConfigStoreTest, AnEntityTagThatCannotBeSentBackIsNeverKept)
{
    for (const QString &tag : {QStringLiteral("\"v1\x01\""), QStringLiteral("\"v1\x7f\""), QStringLiteral("\"a\rb\"")}) {
        SCOPED_TRACE(tag.toStdString());
        // Stores a good tag first. The unusable one must then not merely be skipped: the old tag
        // has to go as well, since it belongs to the document that was just replaced.
        reader().store(documentWithVersion(3), QStringLiteral("\"ok\""));
        reader().store(documentWithVersion(4), tag);
        EXPECT_FALSE(suites.sharedSuite()->contains(ConvertConfigStore::kETagKey));
        EXPECT_EQ(reader().current().configVersion, 4); // the document itself is stored

        // One stored by an older version is dropped at the next check.
        suites.sharedSuite()->seed(ConvertConfigStore::kETagKey, tag);
        // Capturing starts after the two stores, so the single event expected below comes from
        // reading the seeded tag.
        test::ScopedLogCapture log;
        // Reading has a side effect here: a stored tag that cannot be sent is reported as none,
        // removed from the suite and logged once.
        EXPECT_EQ(reader().cachedETag(), std::nullopt);
        EXPECT_FALSE(suites.sharedSuite()->contains(ConvertConfigStore::kETagKey));
        EXPECT_EQ(log->withEvent(QStringLiteral("configETagDropped")).size(), 1);
    }
    // Blanks and line breaks around a tag are trimmed when it is sent, not refused.
    reader().store(documentWithVersion(5), QStringLiteral(" \"v5\"\r\n"));
    EXPECT_EQ(reader().cachedETag(), QStringLiteral("\"v5\""));
}

TEST_F(ConvertConfigStoreTest, WasCheckedRecentlyWithinThirtySeconds)
{
    const QDateTime t = clock.now();
    // The suite keeps times as a double in seconds since the epoch, while Qt gives milliseconds.
    // Dividing by 1000.0 rather than 1000 keeps the fraction.
    const double checkedAt = t.toMSecsSinceEpoch() / 1000.0;
    struct Case {
        const char *name;
        std::optional<PreferenceValue> stored;
        double secondsLater;
        bool expected;
    };
    // The limit is exclusive: 29.9 seconds count as recent and 30 do not. Zero and negative times
    // mean never checked. A stored time 100 seconds ahead gives a negative age, which is below the
    // limit and so still recent.
    const Case cases[] = {
        {"never checked", std::nullopt, 0, false},
        {"zero", PreferenceValue(0.0), 0, false},
        {"negative", PreferenceValue(-5.0), 0, false},
        {"just now", PreferenceValue(checkedAt), 0, true},
        {"29.9 s later", PreferenceValue(checkedAt), 29.9, true},
        {"30 s later", PreferenceValue(checkedAt), 30, false},
        {"stored time in the future", PreferenceValue(checkedAt + 100), 0, true},
        {"stored as another type", PreferenceValue(QStringLiteral("1")), 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        suites.sharedSuite()->remove(ConvertConfigStore::kCheckedAtKey);
        if (c.stored)
            suites.sharedSuite()->seed(ConvertConfigStore::kCheckedAtKey, *c.stored);
        EXPECT_EQ(reader().wasCheckedRecently(t.addMSecs(qint64(c.secondsLater * 1000))), c.expected);
    }
}

TEST_F(ConvertConfigStoreTest, MarkNotModifiedWritesOnlyTheTwoTimes)
{
    seedStored(documentWithVersion(12).encode(), 12);
    suites.sharedSuite()->seed(ConvertConfigStore::kETagKey, QStringLiteral("\"x\""));
    // A snapshot of all keys, including the JSON, the version and the tag, to compare with the
    // state after the call.
    const auto before = suites.sharedSuite()->values();

    // Set 1.5 seconds away from the fixture clock, so the written times can match only if they
    // come from the argument and keep their fraction.
    const QDateTime now = clock.now().addMSecs(1500);
    ConvertConfigStore store = reader();
    store.markNotModified(now);

    auto after = suites.sharedSuite()->values();
    const double seconds = now.toMSecsSinceEpoch() / 1000.0;
    // take() removes the key as it returns its value. After both times are taken out, the rest
    // must equal the snapshot, which proves that no other key was added, changed or removed.
    EXPECT_EQ(after.take(ConvertConfigStore::kCheckedAtKey), PreferenceValue(seconds));
    EXPECT_EQ(after.take(ConvertConfigStore::kFetchedAtKey), PreferenceValue(seconds));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(store.wasCheckedRecently(now.addSecs(29)));
}

TEST_F(ConvertConfigStoreTest, StoreWritesTheKeysInOrderAndIsCurrentAtOnce)
{
    // Moves the clock away from its starting time, so the times checked at the end must have been
    // read from it during the store.
    clock.advance(12250ms);
    Doc doc = documentWithVersion(12);
    // The encoder leaves this member out, so a document that still has it after the store can only
    // have come from memory and not from the stored bytes.
    doc.protectedPlaceholderContract = QStringLiteral("kept only in memory");
    reader().store(doc, QStringLiteral(" \"etag-1\"\n"));

    // Current in this process at once, without reading the suite.
    auto shared = suites.sharedSuite();
    // Forgets the calls made by store(), so that the count below covers current() alone.
    shared->clearCalls();
    EXPECT_EQ(reader().current(), doc);
    EXPECT_EQ(readsOf(*shared, ConvertConfigStore::kJsonKey), 0);
    // Not even one decode: store() puts the document itself into the cache instead of reading back
    // what it wrote.
    EXPECT_EQ(cache.decodeCount(), 0);

    // The stored bytes decode to the document without the key-less contract.
    const auto values = shared->values();
    const QByteArray json = std::get<QByteArray>(values.value(ConvertConfigStore::kJsonKey));
    EXPECT_FALSE(json.contains("protected_placeholder_contract"));
    Doc expected = doc;
    expected.protectedPlaceholderContract.reset();
    EXPECT_EQ(Doc::decode(json), expected);

    const double now = clock.now().toMSecsSinceEpoch() / 1000.0;
    EXPECT_EQ(values.value(ConvertConfigStore::kFetchedAtKey), PreferenceValue(now));
    EXPECT_EQ(values.value(ConvertConfigStore::kCheckedAtKey), PreferenceValue(now));
    EXPECT_EQ(values.value(ConvertConfigStore::kConfigVersionKey), PreferenceValue(qint64(12)));
    // The tag is kept exactly as received and trimmed when it is read, so both forms are checked.
    EXPECT_EQ(values.value(ConvertConfigStore::kETagKey), PreferenceValue(QStringLiteral(" \"etag-1\"\n")))
        << "stored untrimmed";
    EXPECT_EQ(reader().cachedETag(), "\"etag-1\"");
}

TEST_F(ConvertConfigStoreTest, StoreWritesTheVersionAfterTheJson)
{
    auto shared = suites.sharedSuite();
    reader().store(documentWithVersion(12), QStringLiteral("e"));
    QStringList written;
    // Keeps every call that is not a read. A removal would show up as well, so the list below is
    // the complete sequence of changes.
    for (const FakePreferenceCall &call : shared->calls()) {
        if (call.kind != FakePreferenceCall::Kind::value)
            written.append(call.key);
    }
    // The version is what makes another process reload, so the JSON must be in place first. With
    // the order reversed, a reader could load the old document 11 under the new key 12, remember
    // 12 as the key it was read under, and go on serving the old one. The entity tag comes last
    // because it may be written only once the document and version are stored.
    EXPECT_EQ(written, QStringList({ConvertConfigStore::kJsonKey, ConvertConfigStore::kFetchedAtKey,
                                    ConvertConfigStore::kCheckedAtKey, ConvertConfigStore::kConfigVersionKey,
                                    ConvertConfigStore::kETagKey}));
}

TEST_F(ConvertConfigStoreTest, StoreWithoutAUsableEntityTagRemovesTheStoredOne)
{
    // No tag and a tag of nothing but blanks must act alike. An old tag is seeded for each,
    // because it describes the replaced document and would be wrong for the new one.
    for (const std::optional<QString> &tag : {std::optional<QString>(), std::optional<QString>(" \n")}) {
        suites.sharedSuite()->seed(ConvertConfigStore::kETagKey, QStringLiteral("\"old\""));
        reader().store(documentWithVersion(12), tag);
        EXPECT_FALSE(suites.sharedSuite()->contains(ConvertConfigStore::kETagKey));
        EXPECT_FALSE(reader().cachedETag());
    }
}

// A stored entity tag must belong to the stored document: were it written
// after a failed write, the service would answer "not modified" from then on
// and the new document would never be stored.
TEST_F(ConvertConfigStoreTest, FailedWriteOfTheDocumentOrItsVersionLeavesTheEntityTag)
{
    // Fails every write of one key and passes everything else through.
    class FailingKeySuite final : public PreferenceSuite {
    public:
        FailingKeySuite(std::shared_ptr<PreferenceSuite> inner, QString key)
            : m_inner(std::move(inner)), m_key(std::move(key))
        {
        }
        QString name() const override { return m_inner->name(); }
        std::optional<PreferenceValue> value(const QString &key) const override { return m_inner->value(key); }
        bool setValue(const QString &key, const PreferenceValue &value) override
        {
            // For the chosen key this returns false without touching the inner suite, which leaves
            // the old value in place as a failed write would.
            return key != m_key && m_inner->setValue(key, value);
        }
        // Removing counts as a write too, and so does compareAndSet() below, so no way of changing
        // the key gets past the failure.
        bool remove(const QString &key) override { return key != m_key && m_inner->remove(key); }
        bool compareAndSet(const QString &key, const std::optional<PreferenceValue> &expected,
                           const std::optional<PreferenceValue> &replacement) override
        {
            return key != m_key && m_inner->compareAndSet(key, expected, replacement);
        }

    private:
        std::shared_ptr<PreferenceSuite> m_inner;
        QString m_key;
    };
    class FailingKeySuites final : public PreferenceSuites {
    public:
        FailingKeySuites(FakePreferenceSuites &inner, QString key) : m_inner(inner), m_key(std::move(key)) {}
        // Wraps each suite as it is opened, so the store sees the failure in whichever suite it
        // uses. A suite that cannot be opened stays null, because a wrapper around null would look
        // like an open one.
        std::shared_ptr<PreferenceSuite> open(const QString &name) override
        {
            auto suite = m_inner.open(name);
            return suite ? std::make_shared<FailingKeySuite>(suite, m_key) : nullptr;
        }
        QString standardSuiteName() const override { return m_inner.standardSuiteName(); }

    private:
        FakePreferenceSuites &m_inner;
        QString m_key;
    };

    struct Case {
        const char *name;
        QString failingKey;
        bool documentStored;
    };
    // If the JSON write fails, the old JSON and key 11 remain and the next read gives 11. If the
    // version write fails, the new JSON is stored under key 11; the cached document has version
    // 12, so the key differs, the JSON is read and 12 is served.
    const Case cases[] = {
        {"the JSON", ConvertConfigStore::kJsonKey, false},
        {"the version", ConvertConfigStore::kConfigVersionKey, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own suites and cache, apart from the fixture's, and starts from a
        // consistent stored state: document, version and tag all belong to 11.
        FakePreferenceSuites process;
        auto shared = process.sharedSuite();
        const QByteArray oldJson = documentWithVersion(11).encode();
        shared->seed(ConvertConfigStore::kJsonKey, oldJson);
        shared->seed(ConvertConfigStore::kConfigVersionKey, qint64(11));
        shared->seed(ConvertConfigStore::kETagKey, QStringLiteral("\"v11\""));
        ConvertConfigCache processCache(ConvertConfigStore::defaultCopyText());
        FailingKeySuites failing(process, c.failingKey);

        const Doc fetched = documentWithVersion(12);
        ConvertConfigStore(failing, clock, processCache).store(fetched, QStringLiteral("\"v12\""));

        // The stored version still differs from the new document's, so the
        // next read serves what is stored, as the other program does.
        EXPECT_EQ(ConvertConfigStore(failing, clock, processCache).current().configVersion, c.documentStored ? 12 : 11);
        // In both cases the tag is still the one for version 11. Where the new JSON did get
        // stored, the old tag means that the next check does not claim to have the new document
        // yet.
        EXPECT_EQ(shared->value(ConvertConfigStore::kETagKey), PreferenceValue(QStringLiteral("\"v11\"")));
        EXPECT_EQ(shared->value(ConvertConfigStore::kConfigVersionKey), PreferenceValue(qint64(11)));
        EXPECT_EQ(shared->value(ConvertConfigStore::kJsonKey),
                  PreferenceValue(c.documentStored ? fetched.encode() : oldJson));
        // Without a stored document the next fetch is not held off.
        EXPECT_EQ(ConvertConfigStore(failing, clock, processCache).wasCheckedRecently(clock.now()), c.documentStored);
    }
}

TEST_F(ConvertConfigStoreTest, StoreDropsWhatTheSchemaDoesNotKnow)
{
    QJsonObject received = QJsonDocument::fromJson(ConvertConfigStore::defaultCopyText()).object();
    // Makes sure that the input has the key at all; otherwise its absence from the stored JSON
    // further down would prove nothing.
    ASSERT_TRUE(received.contains("protected_placeholder_contract"));
    received.insert("future_block", QJsonObject{{"x", 1}});
    // Unknown members are lost at this point, in decoding. The store writes its JSON from the
    // decoded document and not from the received bytes.
    const auto doc = Doc::decode(QJsonDocument(received).toJson());
    ASSERT_TRUE(doc);
    reader().store(*doc, std::nullopt);

    const QByteArray stored = std::get<QByteArray>(suites.sharedSuite()->values().value(ConvertConfigStore::kJsonKey));
    const QJsonObject storedObject = QJsonDocument::fromJson(stored).object();
    EXPECT_FALSE(storedObject.contains("protected_placeholder_contract"));
    EXPECT_FALSE(storedObject.contains("future_block"));
    EXPECT_FALSE(storedObject["actions"].toObject().contains("models"));
    EXPECT_FALSE(storedObject["languages"].toArray()[3].toObject().contains("min_config_note"));
    // What was dropped had no effect on the document: the stored bytes decode to the same value as
    // the received ones.
    EXPECT_EQ(Doc::decode(stored), *doc);
}

// Two caches over one suite stand for the application and a running input
// method.
TEST_F(ConvertConfigStoreTest, ApplicationStoreReachesTheOtherProcessOnlyThroughAChangedVersion)
{
    ConvertConfigCache inputMethodCache(ConvertConfigStore::defaultCopyText());
    ConvertConfigStore inputMethod(suites, clock, inputMethodCache);
    ConvertConfigStore application = reader();
    // This first read fills the input method's cache with the default copy, version 10. The steps
    // below depend on it, since each reload is decided against what that cache holds.
    ASSERT_EQ(inputMethod.current().configVersion, 10);

    struct Step {
        const char *name;
        qint64 storedVersion;
        bool reloads;
    };
    // Version 10 equals that of the cached document and 0 never causes a reload, so two different
    // documents are stored without the input method noticing. Only 12 differs and is picked up.
    // That step must stay last, as the others expect the default copy.
    const Step steps[] = {
        {"same version as the input method's document", 10, false},
        {"version 0", 0, false},
        {"a new version", 12, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        Doc doc = documentWithVersion(step.storedVersion);
        // A separate id for each step makes the stored document differ from the default copy even
        // where the version is the same, so an unwanted reload would be seen.
        doc.configId = QStringLiteral("stored by the app: %1").arg(step.name);
        application.store(doc, std::nullopt);
        EXPECT_EQ(application.current(), doc) << "the application sees it at once";
        if (step.reloads)
            EXPECT_EQ(inputMethod.current(), doc);
        else
            EXPECT_EQ(inputMethod.current(), ConvertConfigStore::defaultDocument());
    }
}

TEST_F(ConvertConfigStoreTest, NonEnglishLanguages)
{
    // The fallback document has no languages, which gives an empty starting list. Its version is
    // 0, which would not make a reader reload, but store() makes it current in this cache
    // directly.
    Doc doc = ConvertConfigStore::minimalFallbackDocument();
    reader().store(doc, std::nullopt);
    EXPECT_TRUE(reader().nonEnglishLanguages().isEmpty());

    // The comparison is exact: both "english" entries are left out, "English" with a capital
    // stays, and the others keep their order.
    for (const char *id : {"english", "chinese", "English", "japanese", "english"}) {
        Doc::Language language;
        language.id = id;
        doc.languages.append(language);
    }
    reader().store(doc, std::nullopt);
    QStringList ids;
    for (const Doc::Language &language : reader().nonEnglishLanguages())
        ids.append(language.id);
    EXPECT_EQ(ids, QStringList({"chinese", "English", "japanese"}));
}

} // namespace
} // namespace quill
