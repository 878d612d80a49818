/*
 * Exercises the writing side of LexiconPackStore (saving, installing, resetting and switching
 * packs), plus the freshness check and the catalogue functions. The store works with an in-memory
 * cache handed to it and a shared preference suite, so the tests compare what the store returns
 * with what the suite holds. A store given the same suites but another cache stands for another
 * process, which sees a changed pack list only if it first loads after the change. A manual clock
 * makes stamps exact and lets the freshness limit be crossed at will. The catalogue tests at the
 * end use none of this state.
 */
#include "shared/resources/lexicon/LexiconPackStore.h"
#include "shared/resources/lexicon/LexiconBuiltInPacks.h"
#include "shared/resources/lexicon/LexiconCatalog.h"

#include "tests/resources/lexicon/LexiconTestPacks.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using namespace std::chrono_literals;
using test::builtInPack;
using test::encodePacks;
using test::makePack;
using test::packIds;

const QString kBrands = lexicon::kPlatformBrandsPackId;
const QString kShorts = lexicon::kChineseBaseShortsPackId;
const QString kFetchedAt = LexiconPackStore::kSyncFetchedAtKey;

// GoogleTest builds a new fixture for each test, so suites, clock and caches start afresh and no
// saved pack carries over into the next test.
class LexiconPackStoreWritingTest : public ::testing::Test {
protected:
    std::shared_ptr<test::FakePreferenceSuite> shared() { return suites.sharedSuite(); }
    std::optional<PreferenceValue> stored(const QString &key) { return shared()->value(key); }
    // Decodes the list straight from the suite, past the store and its cache, so a test can tell a
    // persisted change from one held only in memory. The marker strings keep failures apart: the
    // first means the key is absent or holds another type, the second that the bytes are not a
    // valid pack list.
    QList<QString> storedPackIds()
    {
        const auto value = stored(LexiconPackStore::kSyncPacksKey);
        if (!value || !std::holds_alternative<QByteArray>(*value))
            return {QStringLiteral("<no data>")};
        const auto array = json::parseArray(std::get<QByteArray>(*value));
        // A parse error is passed on as the list's own error, so malformed JSON and a bad pack
        // both end in the second marker.
        const auto list = array ? LexiconSyncPack::listFromJson(*array) : std::unexpected(array.error());
        return list ? packIds(*list) : QList<QString>{QStringLiteral("<undecodable>")};
    }
    // Dividing by 1000.0 gives a double that keeps the milliseconds as a fraction. The type
    // matters as much as the number: PreferenceValue is a variant, and an integer alternative
    // would not compare equal to a stored double.
    double nowSeconds() const { return clock.now().toMSecsSinceEpoch() / 1000.0; }

    // Members are constructed in declaration order and app is built from the other four, so it has
    // to stay last.
    test::FakePreferenceSuites suites;
    test::ManualClock clock;
    ConvertConfigCache configCache{QByteArray()};
    LexiconPackCache cache;
    LexiconPackStore app{suites, clock, cache, configCache};
};

TEST_F(LexiconPackStoreWritingTest, SaveNormalisesStoresStampsAndIsCurrentAtOnce)
{
    // The input method loaded its list before the save.
    LexiconPackCache inputMethodCache;
    // This store shares the suites but has its own cache. The lookup below fills that cache before
    // the save; without it the first load would come afterwards and already give the new answer.
    const LexiconPackStore inputMethod(suites, clock, inputMethodCache, configCache);
    ASSERT_EQ(inputMethod.localExactConversion(QStringLiteral("nihao"), std::nullopt, {QStringLiteral("chinese")}),
              QStringLiteral("你好"));

    // The application's own lookups ran before too: what they built from the
    // old list must not outlive it.
    ASSERT_EQ(app.localExactConversion(QStringLiteral("nihao"), std::nullopt, {QStringLiteral("chinese")}),
              QStringLiteral("你好"));
    const QString mineTerm = QStringLiteral("- [pack_mine] Mine\n");
    ASSERT_FALSE(app.glossaryInjectionBlock(QStringLiteral("convert"), QString(), 24, 8).contains(mineTerm));

    // Priority 150 puts this pack ahead of the built-in ones at 100 and 10, so its output for
    // nihao must win over the built-in answer.
    LexiconSyncPack mine = makePack(QStringLiteral("pack_mine"), 150,
                                    {lexicon::kLocalExactCapability, lexicon::kPromptGlossaryCapability});
    mine.payload.localExact = LexiconExactTables{{QStringLiteral("chinese"), {{QStringLiteral("nihao"), QStringLiteral("您好")}}}};
    mine.payload.entries = {test::makeEntry(QStringLiteral("m"), QStringLiteral("Mine"))};
    // Two packs go in and three come out: pack_medical_demo is dropped, both built-in packs are
    // added, and the result is sorted by falling priority, 150, 100, 10.
    app.saveSyncedPacks({makePack(QStringLiteral("pack_medical_demo"), 1), mine});

    const QList<QString> expected{QStringLiteral("pack_mine"), kShorts, kBrands};
    EXPECT_EQ(packIds(app.loadSyncedPacks()), expected);
    EXPECT_EQ(storedPackIds(), expected);
    // The clock has not moved since the save, so the stamp must match to the last digit.
    EXPECT_EQ(stored(kFetchedAt), PreferenceValue(nowSeconds()));
    EXPECT_EQ(app.localExactConversion(QStringLiteral("nihao"), std::nullopt, {QStringLiteral("chinese")}),
              QStringLiteral("您好"));
    EXPECT_TRUE(app.glossaryInjectionBlock(QStringLiteral("convert"), QString(), 24, 8).contains(mineTerm));
    // The running input method keeps its list until it starts again.
    EXPECT_EQ(inputMethod.localExactConversion(QStringLiteral("nihao"), std::nullopt, {QStringLiteral("chinese")}),
              QStringLiteral("你好"));
    // An empty cache over the same suites plays the restart: the first lookup has to load the list
    // that the save persisted.
    LexiconPackCache restartedCache;
    const LexiconPackStore restarted(suites, clock, restartedCache, configCache);
    EXPECT_EQ(restarted.localExactConversion(QStringLiteral("nihao"), std::nullopt, {QStringLiteral("chinese")}),
              QStringLiteral("您好"));
}

TEST_F(LexiconPackStoreWritingTest, FailedSaveLeavesTheSyncStale)
{
    // Only one write is set to fail, yet both keys must be absent afterwards. A stamp written
    // after the failed pack write would succeed and make the sync look fresh although nothing was
    // stored.
    shared()->failNextWrites(1);
    app.saveSyncedPacks({makePack(QStringLiteral("pack_mine"), 5)});
    // The suite holds no list, so pack_mine can only come from memory: the running process keeps
    // using the packs it failed to persist. Priority 5 sorts it behind the built-in 10.
    EXPECT_EQ(packIds(app.loadSyncedPacks()), (QList<QString>{kShorts, kBrands, QStringLiteral("pack_mine")}));
    EXPECT_FALSE(stored(LexiconPackStore::kSyncPacksKey).has_value());
    EXPECT_FALSE(stored(kFetchedAt).has_value());
    EXPECT_FALSE(app.isSyncFresh(clock.now(), 1h));
}

TEST_F(LexiconPackStoreWritingTest, InstallReplacesEveryCopyAndSwitchesThePackOn)
{
    LexiconSyncPack old = makePack(QStringLiteral("pack_dl"), 50);
    // pack_dl is stored twice on purpose; the install has to leave a single copy, the new one.
    shared()->seed(LexiconPackStore::kSyncPacksKey, encodePacks({old, builtInPack(kShorts), old, builtInPack(kBrands)}));
    shared()->seed(LexiconPackStore::kDisabledIdsKey, QStringList{QStringLiteral("pack_dl"), QStringLiteral("pack_z")});
    LexiconSyncPack fresh = makePack(QStringLiteral("pack_dl"), 50);
    fresh.version = 9;

    app.installSyncedPack(fresh);
    const QList<LexiconSyncPack> effective = app.loadSyncedPacks();
    // At priority 50 the installed pack lands between the built-in packs at 100 and 10, which is
    // why index 1 is compared next.
    EXPECT_EQ(packIds(effective), (QList<QString>{kShorts, QStringLiteral("pack_dl"), kBrands}));
    EXPECT_EQ(effective[1], fresh);
    EXPECT_EQ(storedPackIds(), packIds(effective));
    // Only the installed id leaves the disabled list; pack_z stays, although no such pack is
    // stored.
    EXPECT_EQ(stored(LexiconPackStore::kDisabledIdsKey), PreferenceValue(QStringList{QStringLiteral("pack_z")}));
    EXPECT_TRUE(app.isPackEnabled(QStringLiteral("pack_dl")));

    // An outdated copy of a built-in pack gives the built-in pack.
    LexiconSyncPack outdated = builtInPack(kShorts);
    outdated.version = 1;
    outdated.payload.localExact = LexiconExactTables{};
    // This seed replaces the whole disabled list. Installing must switch the pack on even though
    // the copy handed in is discarded for the built-in one.
    shared()->seed(LexiconPackStore::kDisabledIdsKey, QStringList{kShorts});
    app.installSyncedPack(outdated);
    EXPECT_EQ(app.loadSyncedPacks().first(), builtInPack(kShorts));
    EXPECT_TRUE(app.isPackEnabled(kShorts));
}

TEST_F(LexiconPackStoreWritingTest, EnablingEditsASortedDisabledList)
{
    const struct {
        const char *name;
        // Without a value the key is never seeded, which is a different start from an empty list.
        std::optional<PreferenceValue> before;
        QString packId;
        bool enabled;
        QStringList after;
    } cases[] = {
        {"disable into nothing", std::nullopt, QStringLiteral("pack_b"), false, {QStringLiteral("pack_b")}},
        {"disable sorts", PreferenceValue(QStringList{QStringLiteral("pack_c"), QStringLiteral("pack_a")}),
         QStringLiteral("pack_b"), false, {QStringLiteral("pack_a"), QStringLiteral("pack_b"), QStringLiteral("pack_c")}},
        {"disable twice", PreferenceValue(QStringList{QStringLiteral("pack_b")}), QStringLiteral("pack_b"), false,
         {QStringLiteral("pack_b")}},
        {"enable absent id rewrites", PreferenceValue(QStringList{QStringLiteral("pack_b"), QStringLiteral("Pack_a")}),
         QStringLiteral("pack_x"), true, {QStringLiteral("Pack_a"), QStringLiteral("pack_b")}},
        {"enable removes", PreferenceValue(QStringList{QStringLiteral("pack_a"), QStringLiteral("pack_b")}),
         QStringLiteral("pack_a"), true, {QStringLiteral("pack_b")}},
        {"other type counts as empty", PreferenceValue(QStringLiteral("pack_a")), QStringLiteral("pack_b"), false,
         {QStringLiteral("pack_b")}},
    };
    for (const auto &c : cases) {
        // New suites for each case keep the write count at one call per case and stop a disabled
        // list from leaking into the next.
        test::FakePreferenceSuites processSuites;
        // The reader exists before the seed and the write, so an answer fixed at construction
        // would fail the last check of the loop.
        const LexiconPackStore store(processSuites, clock, cache, configCache);
        LexiconPackStore writer(processSuites, clock, cache, configCache);
        if (c.before)
            processSuites.sharedSuite()->seed(LexiconPackStore::kDisabledIdsKey, *c.before);
        writer.setPackEnabled(c.packId, c.enabled);
        EXPECT_EQ(processSuites.sharedSuite()->value(LexiconPackStore::kDisabledIdsKey), PreferenceValue(c.after)) << c.name;
        // One write is expected even when the list does not change, as when pack_b is disabled
        // twice. Seeding does not add to this count.
        EXPECT_EQ(processSuites.sharedSuite()->writeCallCount(), 1) << c.name;
        EXPECT_EQ(store.isPackEnabled(c.packId), c.enabled) << c.name;
    }
}

TEST_F(LexiconPackStoreWritingTest, FreshnessFollowsTheLastSave)
{
    EXPECT_FALSE(app.isSyncFresh(clock.now(), 1h));
    // Saving an empty list still counts as a sync and sets the stamp.
    app.saveSyncedPacks({});
    clock.advance(59min);
    EXPECT_TRUE(app.isSyncFresh(clock.now(), 1h));
    // The age is now 61 minutes, past the limit of one hour that 59 minutes still met.
    clock.advance(2min);
    EXPECT_FALSE(app.isSyncFresh(clock.now(), 1h));
    // A stamp ten minutes in the future, as after the clock was set back, counts as fresh.
    shared()->seed(kFetchedAt, nowSeconds() + 600);
    EXPECT_TRUE(app.isSyncFresh(clock.now(), 1h));
    // The value is the present second, so its age alone would pass; the integer type is what makes
    // it stale.
    shared()->seed(kFetchedAt, qint64(nowSeconds())); // not a real number: never saved
    EXPECT_FALSE(app.isSyncFresh(clock.now(), 1h));
}

TEST_F(LexiconPackStoreWritingTest, ResetReturnsToTheBuiltInPacks)
{
    app.saveSyncedPacks({makePack(QStringLiteral("pack_mine"), 500)});
    app.resetSyncedPacks();
    // Reset puts the built-in packs in an order that is not by priority, 10 before 100, in the
    // cache and the suite alike. This load comes from the cache and leaves that order alone.
    EXPECT_EQ(packIds(app.loadSyncedPacks()), (QList<QString>{kBrands, kShorts}));
    EXPECT_EQ(storedPackIds(), (QList<QString>{kBrands, kShorts}));
    EXPECT_FALSE(stored(kFetchedAt).has_value());
    EXPECT_FALSE(app.isSyncFresh(clock.now(), 1h));
    EXPECT_FALSE(app.isPackSynced(QStringLiteral("pack_mine")));

    // A process loading afresh sorts the list and writes it back.
    LexiconPackCache otherCache;
    const LexiconPackStore other(suites, clock, otherCache, configCache);
    // This load must come before the check of the suite, because it is what rewrites the stored
    // list.
    EXPECT_EQ(packIds(other.loadSyncedPacks()), (QList<QString>{kShorts, kBrands}));
    EXPECT_EQ(storedPackIds(), (QList<QString>{kShorts, kBrands}));
}

TEST_F(LexiconPackStoreWritingTest, SyncedAndEnabledQueries)
{
    app.saveSyncedPacks({makePack(QStringLiteral("pack_mine"), 5)});
    shared()->seed(LexiconPackStore::kDisabledIdsKey, QStringList{kBrands});
    EXPECT_TRUE(app.isPackSynced(QStringLiteral("pack_mine")));
    EXPECT_FALSE(app.isPackSynced(QStringLiteral("pack_other")));
    // The brands pack was not in the saved list; saving added it. Disabling it does not make it
    // unsynced, as the two states are independent.
    EXPECT_TRUE(app.isPackSynced(kBrands));
    EXPECT_FALSE(app.isPackEnabled(kBrands));
    // Enabled means only that the id is not in the disabled list, so an id that was never synced
    // is enabled too.
    EXPECT_TRUE(app.isPackEnabled(QStringLiteral("pack_other")));
}

TEST_F(LexiconPackStoreWritingTest, CatalogueRowsOfTheBuiltInPacks)
{
    const QList<LexiconCatalogItem> rows = lexicon::builtInCatalogItems();
    // Stops the test here if the size is wrong, since the two indexed reads below need both rows.
    ASSERT_EQ(rows.size(), 2);
    const LexiconCatalogItem &shorts = rows[0];
    const LexiconCatalogItem &brands = rows[1];
    EXPECT_EQ(shorts.packId, kShorts);
    EXPECT_EQ(brands.packId, kBrands);
    EXPECT_EQ((QList<qint64>{shorts.priority, *shorts.entryCount, brands.priority, *brands.entryCount}),
              (QList<qint64>{100, 134, 10, 42}));
    for (const LexiconCatalogItem &row : rows) {
        EXPECT_EQ(row.priceCredits, 0);
        EXPECT_TRUE(row.unlocked);
        EXPECT_EQ(row.lockedReason, QStringLiteral("none"));
        EXPECT_FALSE(row.skuId.has_value());
    }
    EXPECT_EQ(shorts.description->value(QStringLiteral("en")),
              QStringLiteral("Whole-input Pinyin shortcuts for replies, courtesy, and everyday phrases"));
    EXPECT_EQ(brands.description->value(QStringLiteral("zh")), QStringLiteral("保留常用 AI 产品、开发工具与系统名称的大小写"));
    EXPECT_EQ(shorts.title, builtInPack(kShorts).title);
    EXPECT_EQ(shorts.capabilities, QStringList{QStringLiteral("local_exact")});
    EXPECT_EQ(brands.contentHash, QStringLiteral("bundled-v3"));

    LexiconSyncPack other = makePack(QStringLiteral("pack_x"), 1);
    other.payload.phrases.append({QStringLiteral("p"), std::nullopt, QStringLiteral("t"), std::nullopt});
    other.payload.localExact = LexiconExactTables{{QStringLiteral("chinese"), {{QStringLiteral("a"), QStringLiteral("b")}}},
                                                  {QStringLiteral("greek"), {{QStringLiteral("c"), QStringLiteral("d")}}}};
    // The count adds phrases and the pairs of each exact table: one phrase, one chinese pair and
    // one greek pair make 3.
    const LexiconCatalogItem otherRow = lexicon::catalogItem(other);
    EXPECT_EQ(otherRow.entryCount, 3);
    EXPECT_FALSE(otherRow.description.has_value());
}

TEST_F(LexiconPackStoreWritingTest, MergedCatalogueKeepsTheServiceOrder)
{
    const QList<LexiconCatalogItem> builtIns = lexicon::builtInCatalogItems();
    LexiconCatalogItem x = builtIns[1];
    x.packId = QStringLiteral("pack_x");
    // Only the id differs from x, so the id alone must be what removes this row from the merge.
    LexiconCatalogItem legal = x;
    legal.packId = QStringLiteral("pack_legal_zh_starter");
    // The price and the lock make this row differ from the built-in one with the same id, so the
    // comparison shows which of them was kept.
    LexiconCatalogItem serviceBrands = builtIns[1];
    serviceBrands.priceCredits = 50;
    serviceBrands.unlocked = false;

    const QList<LexiconCatalogItem> merged = lexicon::mergedCatalog({x, legal, serviceBrands, x});
    // Service rows keep their places, even the repeated x; the service's brands row stands in for
    // the built-in one, and the shorts row, which the service did not send, is appended.
    EXPECT_EQ(merged, (QList<LexiconCatalogItem>{x, serviceBrands, x, builtIns[0]}));
    EXPECT_EQ(lexicon::mergedCatalog({}), builtIns);
}

} // namespace
} // namespace quill
