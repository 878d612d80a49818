/*
 * Checks how the pack store loads, normalises, writes back and saves lexicon packs, and how it
 * answers exact shortcut lookups from them. A load reads the shared suite, decodes and normalises
 * the packs, writes them back if that changed anything, and keeps the result in a pack cache; a
 * lookup then asks the enabled packs in priority order. The packs are read once per cache, while
 * the disabled list takes effect at the next lookup. For that reason a test makes a new cache
 * wherever it needs a restarted program, and seeds its packs before the first load or lookup.
 */
#include "shared/resources/lexicon/LexiconPackStore.h"
#include "shared/resources/lexicon/LexiconBuiltInPacks.h"
#include "shared/resources/lexicon/LexiconPackList.h"
#include "platform/prefs/SqlitePreferenceSuites.h"

#include "tests/resources/lexicon/LexiconTestPacks.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace quill {
namespace {

using test::builtInPack;
using test::encodePacks;
using test::makePack;
using test::packIds;

const QString kBrands = lexicon::kPlatformBrandsPackId;
const QString kShorts = lexicon::kChineseBaseShortsPackId;
// Chinese stands second on purpose of the lookups below: the language has to be in the list, not
// at its head.
const QStringList kChinese{QStringLiteral("english"), QStringLiteral("chinese")};

// One program's view: its own pack cache (a fresh cache is a fresh process)
// over suites that may be shared with another "process".
class LexiconPackStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<test::FakePreferenceSuite> shared() { return suites.sharedSuite(); }
    // Takes raw bytes, so a test can also store data that does not decode. It has an effect on
    // packs only before their first load.
    void store(const QByteArray &bytes) { shared()->seed(LexiconPackStore::kSyncPacksKey, bytes); }
    std::optional<PreferenceValue> stored() { return shared()->value(LexiconPackStore::kSyncPacksKey); }
    // Replaces the whole list; ids from an earlier call are enabled again unless they are
    // repeated.
    void disable(QStringList ids) { shared()->seed(LexiconPackStore::kDisabledIdsKey, ids); }

    test::FakePreferenceSuites suites;
    test::ManualClock clock;
    ConvertConfigCache configCache{QByteArray()};
    LexiconPackCache cache;
    LexiconPackStore packs{suites, clock, cache, configCache};
};

TEST_F(LexiconPackStoreTest, BuiltInPacksCarryTheBrandTermsAndTheShortcutTable)
{
    const QList<LexiconSyncPack> builtIns = lexicon::builtInPacks();
    // The built-in order is brands, then shortcuts, although their priorities are 10 and 100.
    // Normalising sorts by falling priority and so gives the opposite order, which lets later
    // tests tell an unnormalised fallback from a normalised list.
    ASSERT_EQ(packIds(builtIns), (QList<QString>{kBrands, kShorts}));
    const LexiconSyncPack &brands = builtIns[0];
    const LexiconSyncPack &shorts = builtIns[1];
    EXPECT_EQ(brands.slug, QStringLiteral("common-technology-names"));
    EXPECT_EQ(brands.title.value(QStringLiteral("zh")), QStringLiteral("常用科技名称"));
    EXPECT_EQ(brands.capabilities, QStringList{QStringLiteral("prompt_glossary")});
    EXPECT_EQ((QList<qint64>{brands.priority, brands.version}), (QList<qint64>{10, 3}));
    EXPECT_EQ(brands.contentHash, QStringLiteral("bundled-v3"));
    EXPECT_FALSE(brands.payload.localExact.has_value());
    EXPECT_EQ(shorts.slug, QStringLiteral("chinese-base-shorts"));
    EXPECT_EQ(shorts.actions, QStringList{QStringLiteral("convert")});
    EXPECT_EQ((QList<qint64>{shorts.priority, shorts.version}), (QList<qint64>{100, 2}));
    EXPECT_EQ(shorts.contentHash, QStringLiteral("bundled-v2"));
    EXPECT_TRUE(shorts.payload.entries.isEmpty() && shorts.payload.phrases.isEmpty());

    const QList<LexiconSyncPack::Entry> &terms = brands.payload.entries;
    ASSERT_EQ(terms.size(), 42);
    ASSERT_EQ(lexicon::platformBrandTerms().size(), 42);
    // Ids count from 1 and rows from 0, so row 25 is b26. The forms start with the preferred
    // spelling, followed by its lower case and then any added forms; README and API are listed in
    // the one spelling alone.
    const struct {
        qsizetype row;
        QString id;
        QStringList surface;
    } rows[] = {
        {0, QStringLiteral("b1"), {QStringLiteral("Quillvane"), QStringLiteral("quillvane")}},
        {1, QStringLiteral("b2"), {QStringLiteral("ChatGPT"), QStringLiteral("chatgpt"), QStringLiteral("Chat GPT")}},
        {25, QStringLiteral("b26"),
         {QStringLiteral("Visual Studio Code"), QStringLiteral("visual studio code"), QStringLiteral("VS Code"),
          QStringLiteral("vscode")}},
        {35, QStringLiteral("b36"), {QStringLiteral("PostgreSQL"), QStringLiteral("postgresql"), QStringLiteral("Postgres")}},
        {40, QStringLiteral("b41"), {QStringLiteral("README")}},
        {41, QStringLiteral("b42"), {QStringLiteral("API")}},
    };
    for (const auto &r : rows) {
        const LexiconSyncPack::Entry &term = terms[r.row];
        EXPECT_EQ(term.id, r.id);
        EXPECT_EQ(term.preferred, r.surface.first());
        EXPECT_EQ(term.surface, r.surface) << r.id.toStdString();
        EXPECT_EQ(term.doNotTranslate, true);
        EXPECT_EQ(term.tags, QStringList{QStringLiteral("technology")});
        EXPECT_FALSE(term.aliases || term.notes);
    }

    const QMap<QString, QString> table = shorts.payload.localExact->value(QStringLiteral("chinese"));
    // A lookup for any other language finds no table in this pack.
    EXPECT_EQ(shorts.payload.localExact->size(), 1);
    EXPECT_EQ(table.size(), 134);
    EXPECT_EQ(table, lexicon::chineseBaseShortsTable());
    EXPECT_EQ(table.value(QStringLiteral("baba")), QStringLiteral("爸爸"));
    EXPECT_EQ(table.value(QStringLiteral("nihao")), QStringLiteral("你好"));
    EXPECT_EQ(table.value(QStringLiteral("qingchaoshou")), QStringLiteral("请查收"));
    EXPECT_EQ(table.value(QStringLiteral("yihuirjian")), QStringLiteral("一会儿见"));
    EXPECT_EQ(table.value(QStringLiteral("zhongwu")), QStringLiteral("中午"));
    EXPECT_EQ(lexicon::retiredPackIds(),
              (QStringList{QStringLiteral("pack_legal_zh_starter"), QStringLiteral("pack_medical_demo")}));
}

TEST_F(LexiconPackStoreTest, NormalisationDropsRetiredUpgradesBuiltInsAndSortsStably)
{
    // Gives the shortcut pack a version, a hash and a one-row table of its own. The table makes a
    // kept copy differ from the bundled pack, which a comparison of ids would not show.
    const auto shortsWith = [](qint64 version, const QString &hash) {
        LexiconSyncPack pack = builtInPack(kShorts);
        pack.version = version;
        pack.contentHash = hash;
        pack.payload.localExact = LexiconExactTables{{QStringLiteral("chinese"), {{QStringLiteral("x"), QStringLiteral("y")}}}};
        return pack;
    };
    const LexiconSyncPack server100 = makePack(QStringLiteral("pack_server"), 100);
    const LexiconSyncPack server50 = makePack(QStringLiteral("pack_mid"), 50);
    const LexiconSyncPack brands = builtInPack(kBrands);
    const LexiconSyncPack shorts = builtInPack(kShorts);
    // The bundled shortcut pack has version 2, so version 1 is out of date. Version 5 is kept when
    // its hash is its own, but replaced when the hash is of the bundled kind, even though 5 is
    // higher than 2.
    const LexiconSyncPack oldShorts = shortsWith(1, QStringLiteral("sha"));
    const LexiconSyncPack newerOwnShorts = shortsWith(5, QStringLiteral("sha"));
    const LexiconSyncPack newerBundledShorts = shortsWith(5, QStringLiteral("bundled-v5"));
    // Missing built-ins are added before sorting: from a retired pack at 500, pack_mid at 50 and a
    // retired pack at 1, the result is shortcuts at 100, pack_mid at 50 and brands at 10. In the
    // last case the server pack and the shortcuts tie at 100, and the server pack stays ahead
    // because it came first.
    const struct {
        const char *name;
        QList<LexiconSyncPack> input;
        QList<LexiconSyncPack> expected;
    } cases[] = {
        {"empty", {}, {shorts, brands}},
        {"built-in order", {brands, shorts}, {shorts, brands}},
        {"lower version replaced", {oldShorts, brands}, {shorts, brands}},
        {"higher own version kept", {newerOwnShorts, brands}, {newerOwnShorts, brands}},
        {"bundled copy replaced", {newerBundledShorts, brands}, {shorts, brands}},
        {"retired dropped",
         {makePack(QStringLiteral("pack_medical_demo"), 500), server50, makePack(QStringLiteral("pack_legal_zh_starter"), 1)},
         {shorts, server50, brands}},
        {"equal priorities keep their order", {server100, brands, shorts}, {server100, shorts, brands}},
    };
    // Ids are compared first for a short failure message. They are the same whether a built-in was
    // kept or replaced, so the full comparison in the next loop decides those cases.
    for (const auto &c : cases)
        EXPECT_EQ(packIds(lexicon::normalizeSyncedPacks(c.input)), packIds(c.expected)) << c.name;
    for (const auto &c : cases)
        EXPECT_EQ(lexicon::normalizeSyncedPacks(c.input), c.expected) << c.name;
}

// A second copy of an id used to survive the first pass (and, with a higher
// priority, be sorted ahead and replaced at the next load): every id now
// keeps only its first copy, so normalising again changes nothing.
TEST_F(LexiconPackStoreTest, NormalisationKeepsTheFirstCopyOfAnIdAndIsStable)
{
    // Takes the pack by value and changes the copy, so the built-in packs defined below stay as
    // they are.
    const auto copyOf = [](LexiconSyncPack pack, qint64 priority, qint64 version, const QString &hash) {
        pack.priority = priority;
        pack.version = version;
        pack.contentHash = hash;
        return pack;
    };
    const LexiconSyncPack brands = builtInPack(kBrands);
    const LexiconSyncPack shorts = builtInPack(kShorts);
    const LexiconSyncPack staleBrandsLow = copyOf(brands, 0, 0, QStringLiteral("sha-old"));
    const LexiconSyncPack staleBrandsTop = copyOf(brands, 1000, 0, QStringLiteral("sha-older"));
    const LexiconSyncPack ownBrandsTop = copyOf(brands, 1000, 7, QStringLiteral("sha-own"));
    const LexiconSyncPack ownShorts = copyOf(shorts, 100, 5, QStringLiteral("sha-own"));
    const LexiconSyncPack server = makePack(QStringLiteral("pack_server"), 50);
    const LexiconSyncPack serverNewer = copyOf(server, 500, 2, QStringLiteral("sha-2"));
    // The first copy of an id is chosen before versions are looked at. With a stale brands pack at
    // version 0 in front and an own copy at version 7 behind it, the version 7 copy is dropped,
    // and the stale one is then replaced by the bundled version 3. In the opposite order version 7
    // stays. A synced id follows the same rule, so the copy at priority 500 wins only when it
    // stands first.
    const struct {
        const char *name;
        QList<LexiconSyncPack> input;
        QList<LexiconSyncPack> expected;
    } cases[] = {
        {"stale built-in twice, low first", {staleBrandsLow, staleBrandsTop}, {shorts, brands}},
        {"stale built-in twice, top first", {staleBrandsTop, staleBrandsLow}, {shorts, brands}},
        {"own copy first, stale after", {ownBrandsTop, staleBrandsLow, shorts}, {ownBrandsTop, shorts}},
        {"stale first, own copy after", {staleBrandsLow, ownBrandsTop, shorts}, {shorts, brands}},
        {"built-in beside its own newer copy", {shorts, ownShorts, brands}, {shorts, brands}},
        {"own newer copy beside the built-in", {ownShorts, shorts, brands}, {ownShorts, brands}},
        {"synced id twice", {server, serverNewer, brands, shorts}, {shorts, server, brands}},
        {"synced id twice, newer first", {serverNewer, server}, {serverNewer, shorts, brands}},
        {"three copies", {server, server, server}, {shorts, server, brands}},
    };
    for (const auto &c : cases) {
        const QList<LexiconSyncPack> once = lexicon::normalizeSyncedPacks(c.input);
        EXPECT_EQ(packIds(once), packIds(c.expected)) << c.name;
        EXPECT_EQ(once, c.expected) << c.name;
        // A result that changed again here would cause another write at each start.
        EXPECT_EQ(lexicon::normalizeSyncedPacks(once), once) << c.name;
    }

    // Two starts of a program: the second loads what the first wrote back
    // and finds nothing to change.
    store(encodePacks({staleBrandsLow, staleBrandsTop}));
    // Both stale copies are gone and the bundled pack has taken their place, at its own priority
    // of 10 and not at 1000.
    EXPECT_EQ(packs.loadSyncedPacks(), (QList<LexiconSyncPack>{shorts, brands}));
    const std::optional<PreferenceValue> afterFirst = stored();
    // Forgets the write of the first load, so the count below belongs to the second start alone.
    shared()->clearCalls();
    // An empty cache over the same suites makes the second store read again, as a restarted
    // program would.
    LexiconPackCache restarted;
    EXPECT_EQ(LexiconPackStore(suites, clock, restarted, configCache).loadSyncedPacks(),
              (QList<LexiconSyncPack>{shorts, brands}));
    EXPECT_EQ(shared()->writeCallCount(), 0);
    EXPECT_EQ(stored(), afterFirst);
}

TEST_F(LexiconPackStoreTest, LoadWritesBackOnlyWhatNormalisationChanged)
{
    // Sorted by falling priority, 100 and then 10, with both built-ins present: the form that
    // normalising leaves unchanged.
    const QList<LexiconSyncPack> normalized{builtInPack(kShorts), builtInPack(kBrands)};
    LexiconSyncPack incomplete = makePack(QStringLiteral("pack_server"), 5);
    QJsonObject lacksHash = incomplete.toJson();
    lacksHash.remove(QStringLiteral("content_hash"));
    // One good pack beside one without its hash. The bad one makes the whole list unusable: the
    // expected result is the built-in fallback, not the good pack plus additions.
    const QByteArray undecodable = json::encode(QJsonArray{builtInPack(kShorts).toJson(), lacksHash});

    // The order in effective shows which path was taken: brands first means that the built-in
    // packs were used as they are, shortcuts first means that a stored list was decoded and
    // normalised. What cannot be decoded, or has the wrong type, is left in place and not
    // overwritten. An empty array does decode, so it is filled up and written.
    const struct {
        const char *name;
        std::optional<PreferenceValue> stored;
        QList<QString> effective;
        bool written;
    } cases[] = {
        {"nothing stored", std::nullopt, {kBrands, kShorts}, false},
        {"empty array", PreferenceValue(QByteArray("[]")), {kShorts, kBrands}, true},
        {"built-ins in built-in order", PreferenceValue(encodePacks(lexicon::builtInPacks())),
         {kShorts, kBrands}, true},
        {"already normalised", PreferenceValue(encodePacks(normalized)), {kShorts, kBrands}, false},
        {"retired packs", PreferenceValue(encodePacks({builtInPack(kShorts), makePack(QStringLiteral("pack_medical_demo"), 1), builtInPack(kBrands)})),
         {kShorts, kBrands}, true},
        {"one pack undecodable", PreferenceValue(undecodable), {kBrands, kShorts}, false},
        {"not JSON", PreferenceValue(QByteArray("[{")), {kBrands, kShorts}, false},
        {"text instead of data", PreferenceValue(QString::fromUtf8(encodePacks(normalized))), {kBrands, kShorts}, false},
    };
    for (const auto &c : cases) {
        // Each case needs its own suites and cache, since a cache that has loaded once would give
        // the first case's packs to the rest.
        test::FakePreferenceSuites processSuites;
        LexiconPackCache processCache;
        const LexiconPackStore store(processSuites, clock, processCache, configCache);
        // Seeding after the store is constructed is early enough, because the packs are read at
        // the load and not in the constructor.
        if (c.stored)
            processSuites.sharedSuite()->seed(LexiconPackStore::kSyncPacksKey, *c.stored);

        const QList<LexiconSyncPack> effective = store.loadSyncedPacks();
        EXPECT_EQ(packIds(effective), c.effective) << c.name;
        // Seeding is not counted as a write, so the number shows the store's own calls.
        EXPECT_EQ(processSuites.sharedSuite()->writeCallCount(), c.written ? 1 : 0) << c.name;
        const std::optional<PreferenceValue> after = processSuites.sharedSuite()->value(LexiconPackStore::kSyncPacksKey);
        if (c.written)
            EXPECT_EQ(after, PreferenceValue(encodePacks(effective))) << c.name;
        else
            EXPECT_EQ(after, c.stored) << c.name;
    }
}

TEST_F(LexiconPackStoreTest, LoadsOncePerProcessAndFallsBackToStandardSuite)
{
    // With the shared suite unavailable, the read and the write-back both go to the standard
    // suite.
    suites.setCannotOpen(kSharedSuiteName);
    suites.standardSuite()->seed(LexiconPackStore::kSyncPacksKey,
                                 encodePacks({makePack(QStringLiteral("pack_a"), 200)}));
    // pack_a was stored alone; the load added the built-ins behind it, at 200, 100 and 10.
    EXPECT_EQ(packIds(packs.loadSyncedPacks()), (QList<QString>{QStringLiteral("pack_a"), kShorts, kBrands}));
    EXPECT_TRUE(suites.standardSuite()->contains(LexiconPackStore::kSyncPacksKey));
    // The fake still hands out the shared suite directly, so the test can see that nothing was
    // written there.
    EXPECT_FALSE(shared()->contains(LexiconPackStore::kSyncPacksKey));

    // Later changes reach this process only when it starts again.
    suites.standardSuite()->seed(LexiconPackStore::kSyncPacksKey, QByteArray("[]"));
    suites.standardSuite()->clearCalls();
    EXPECT_EQ(packs.loadSyncedPacks().first().packId, QStringLiteral("pack_a"));
    // The second load did not even read the suite; the answer came from the cache.
    EXPECT_TRUE(suites.standardSuite()->calls().isEmpty());
}

// The other program saves new packs between this process's read and its
// write-back: the write-back must not erase them.
TEST_F(LexiconPackStoreTest, WriteBackLeavesPacksSavedMeanwhile)
{
    // Passes each call on to the wrapped suites and slips in one save by the other program at a
    // chosen open. It holds the wrapped suites by reference, so they have to outlive it.
    class RacingSuites final : public PreferenceSuites {
    public:
        RacingSuites(test::FakePreferenceSuites &inner, QByteArray racingSave)
            : m_inner(inner), m_racingSave(std::move(racingSave))
        {
        }
        std::shared_ptr<PreferenceSuite> open(const QString &name) override
        {
            // The save lands after the read, as the write-back opens the suite
            // again.
            auto suite = m_inner.open(name);
            // The counter is compared before it is raised, so this holds for the second open
            // alone: the first open, for the read, sees 0 and the second sees 1.
            if (m_opens++ == 1)
                m_inner.sharedSuite()->seed(LexiconPackStore::kSyncPacksKey, m_racingSave);
            return suite;
        }
        QString standardSuiteName() const override { return m_inner.standardSuiteName(); }

    private:
        test::FakePreferenceSuites &m_inner;
        QByteArray m_racingSave;
        int m_opens = 0;
    };

    // An empty array decodes but lacks the built-ins, so the load has a reason to write back.
    store(QByteArray("[]"));
    const QByteArray appSave = encodePacks({makePack(QStringLiteral("pack_bought"), 300)});
    RacingSuites racing(suites, appSave);
    const LexiconPackStore racingStore(racing, clock, cache, configCache);

    // This process goes on with what it read, so the pack bought in between is not in its list.
    EXPECT_EQ(packIds(racingStore.loadSyncedPacks()), (QList<QString>{kShorts, kBrands}));
    // It tried once, as one compare-and-set, and wrote nothing.
    ASSERT_EQ(shared()->writeCallCount(), 1);
    // The write is tied to the bytes that were read. They were the empty array, the suite now
    // holds the other program's packs, and so the exchange is refused.
    EXPECT_EQ(shared()->calls().last().kind, test::FakePreferenceCall::Kind::compareAndSet);
    EXPECT_EQ(stored(), PreferenceValue(appSave));
}

TEST_F(LexiconPackStoreTest, LoadIsSafeFromSeveralThreads)
{
    // Makes a write-back due, so a second load by another thread could show up as a second write.
    store(QByteArray("[]"));
    // The vector has its final size before the threads start, and each lambda refers to one
    // element, so no two threads write to the same result.
    std::vector<QList<LexiconSyncPack>> results(4);
    std::vector<std::thread> threads;
    for (auto &result : results)
        threads.emplace_back([&] { result = packs.loadSyncedPacks(); });
    for (auto &thread : threads)
        thread.join();
    for (const auto &result : results)
        EXPECT_EQ(packIds(result), (QList<QString>{kShorts, kBrands}));
    // Four loads at the same time share one read result and one write.
    EXPECT_EQ(shared()->writeCallCount(), 1);
}

TEST_F(LexiconPackStoreTest, LocalExactAnswersOnlyWholeLowerCaseShortcuts)
{
    // White space around the text is removed, the ideographic space included, and a context of
    // nothing but white space counts as none. After that the text must equal a table key exactly:
    // a capital, a digit, a tone mark, an apostrophe, an inner space or an extra letter gives no
    // answer. The language name is compared with its case, so "Chinese" does not select the table.
    const struct {
        QString text;
        std::optional<QString> context;
        QStringList languages;
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral("nihao"), std::nullopt, kChinese, QStringLiteral("你好")},
        {QStringLiteral("  nihao\n"), std::nullopt, kChinese, QStringLiteral("你好")},
        {QStringLiteral("\u3000xiexie\t"), QStringLiteral(" \n\r\n "), kChinese, QStringLiteral("谢谢")},
        {QStringLiteral("nihao"), QStringLiteral(""), {QStringLiteral("chinese")}, QStringLiteral("你好")},
        {QStringLiteral("Nihao"), std::nullopt, kChinese, std::nullopt},
        {QStringLiteral("ni hao"), std::nullopt, kChinese, std::nullopt},
        {QStringLiteral("nihao1"), std::nullopt, kChinese, std::nullopt},
        {QStringLiteral("nǐhǎo"), std::nullopt, kChinese, std::nullopt},
        {QStringLiteral("ni'hao"), std::nullopt, kChinese, std::nullopt},
        {QStringLiteral("nihaoo"), std::nullopt, kChinese, std::nullopt},
        {QStringLiteral(""), std::nullopt, kChinese, std::nullopt},
        {QStringLiteral(" \n "), std::nullopt, kChinese, std::nullopt},
        {QStringLiteral("nihao"), QStringLiteral("Hi,"), kChinese, std::nullopt},
        {QStringLiteral("nihao"), std::nullopt, {QStringLiteral("english"), QStringLiteral("japanese")}, std::nullopt},
        {QStringLiteral("nihao"), std::nullopt, {QStringLiteral("Chinese")}, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(packs.localExactConversion(c.text, c.context, c.languages), c.expected)
            << c.text.toStdString() << " / " << c.context.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST_F(LexiconPackStoreTest, SwitchingThePackOffTakesEffectAtTheNextLookup)
{
    // This first lookup also loads the packs, so the changes that follow reach a store that is
    // already running.
    ASSERT_EQ(packs.localExactConversion(QStringLiteral("nihao"), std::nullopt, kChinese), QStringLiteral("你好"));
    // The list holds an unrelated id as well, so the pack has to be found in it and not just at
    // its start.
    disable({QStringLiteral("pack_other"), kShorts});
    EXPECT_EQ(packs.localExactConversion(QStringLiteral("nihao"), std::nullopt, kChinese), std::nullopt);
    disable({QStringLiteral("pack_other")});
    EXPECT_EQ(packs.localExactConversion(QStringLiteral("nihao"), std::nullopt, kChinese), QStringLiteral("你好"));
    // A disabled list of another type counts as empty.
    shared()->seed(LexiconPackStore::kDisabledIdsKey, QString(kShorts));
    EXPECT_EQ(packs.localExactConversion(QStringLiteral("nihao"), std::nullopt, kChinese), QStringLiteral("你好"));
}

// The same on the real suites, with the application as a second program on
// the same files: the disabled list is kept between lookups, so this shows
// it is read again after every change, the other program's or its own.
TEST_F(LexiconPackStoreTest, SwitchingAPackOffInTheOtherProgramTakesEffectAtTheNextLookup)
{
    // Declared first so that it is destroyed last, after the suites that work on files in this
    // folder.
    QTemporaryDir folder;
    SqlitePreferenceSuites inputMethodSuites(folder.path(), QStringLiteral("com.halvoric.inputmethod.Quillvane"));
    SqlitePreferenceSuites appSuites(folder.path(), QStringLiteral("com.halvoric.Quillvane"));
    // A cache of its own makes the application a separate program; with the fixture's cache the
    // two stores would share what they have loaded.
    LexiconPackCache appCache;
    LexiconPackStore app(appSuites, clock, appCache, configCache);
    // Priority 150 puts this table ahead of the built-in shortcuts at 100. Both know nihao and
    // give different answers, so the answer shows which packs are enabled.
    LexiconSyncPack polite = makePack(QStringLiteral("pack_polite"), 150, {lexicon::kLocalExactCapability});
    polite.payload.localExact = LexiconExactTables{{QStringLiteral("chinese"), {{QStringLiteral("nihao"), QStringLiteral("您好")}}}};
    // Has to come before the input method's first lookup, because that lookup loads the packs for
    // good.
    app.saveSyncedPacks({polite});
    const LexiconPackStore inputMethod(inputMethodSuites, clock, cache, configCache);
    const auto lookup = [&](const LexiconPackStore &store) {
        return store.localExactConversion(QStringLiteral("nihao"), std::nullopt, kChinese);
    };

    // The steps build on one another. When the top pack comes back on, the shortcuts are still
    // off. The list of another type then counts as empty, which enables both packs, and switching
    // the top pack off afterwards starts from that empty list, so the shortcuts answer again.
    const struct {
        const char *step;
        std::function<void()> change;
        std::optional<QString> expected;
    } steps[] = {
        {"all enabled", [] {}, QStringLiteral("您好")},
        {"top pack off", [&] { app.setPackEnabled(polite.packId, false); }, QStringLiteral("你好")},
        {"both off", [&] { app.setPackEnabled(kShorts, false); }, std::nullopt},
        {"top pack on", [&] { app.setPackEnabled(polite.packId, true); }, QStringLiteral("您好")},
        {"list of another type", [&] { appSuites.open(kSharedSuiteName)->setString(LexiconPackStore::kDisabledIdsKey, polite.packId); },
         QStringLiteral("您好")},
        {"off from the reader's own connection",
         [&] { LexiconPackStore(inputMethodSuites, clock, cache, configCache).setPackEnabled(polite.packId, false); },
         QStringLiteral("你好")},
    };
    for (const auto &s : steps) {
        s.change();
        EXPECT_EQ(lookup(inputMethod), s.expected) << s.step;
        // The second question meets a list that has been kept since the first and must give the
        // same answer.
        EXPECT_EQ(lookup(inputMethod), s.expected) << s.step << ", asked again";
        // The application has to follow too when the change came from the other connection, as in
        // the last step.
        EXPECT_EQ(lookup(app), s.expected) << s.step << ", in the application";
    }
}

TEST_F(LexiconPackStoreTest, HigherPrioritySyncedTablesAnswerFirst)
{
    const QString convert = QStringLiteral("convert");
    const QString exact = lexicon::kLocalExactCapability;
    // Replaces the pack's tables with a single one that knows nihao alone, in the given language.
    const auto withTable = [](LexiconSyncPack pack, const QString &language, const QString &output) {
        pack.payload.localExact = LexiconExactTables{{language, {{QStringLiteral("nihao"), output}}}};
        return pack;
    };
    // Each case stores one pack, and loading adds the built-in shortcuts at priority 100, whose
    // answer is the fallback. At an equal 100 the stored pack comes first, because the sort keeps
    // the order and the missing built-ins are added behind it. An empty output counts as no answer
    // and the search goes on. A pack without the convert action or the exact capability is passed
    // over even at 150.
    const struct {
        const char *name;
        QList<LexiconSyncPack> stored;
        QString expected;
    } cases[] = {
        {"higher priority wins", {withTable(makePack(QStringLiteral("p"), 150, {exact}), QStringLiteral("chinese"), QStringLiteral("您好"))}, QStringLiteral("您好")},
        {"empty output asks the next pack", {withTable(makePack(QStringLiteral("p"), 150, {exact}), QStringLiteral("chinese"), QString())}, QStringLiteral("你好")},
        {"lower priority loses", {withTable(makePack(QStringLiteral("p"), 50, {exact}), QStringLiteral("chinese"), QStringLiteral("您好"))}, QStringLiteral("你好")},
        {"equal priority stored first wins", {withTable(makePack(QStringLiteral("p"), 100, {exact}), QStringLiteral("chinese"), QStringLiteral("您好"))}, QStringLiteral("您好")},
        {"without convert", {withTable(makePack(QStringLiteral("p"), 150, {exact}, {QStringLiteral("polish")}), QStringLiteral("chinese"), QStringLiteral("您好"))}, QStringLiteral("你好")},
        {"without capability", {withTable(makePack(QStringLiteral("p"), 150, {}, {convert}), QStringLiteral("chinese"), QStringLiteral("您好"))}, QStringLiteral("你好")},
        {"other language only", {withTable(makePack(QStringLiteral("p"), 150, {exact}), QStringLiteral("japanese"), QStringLiteral("您好"))}, QStringLiteral("你好")},
    };
    for (const auto &c : cases) {
        test::FakePreferenceSuites processSuites;
        LexiconPackCache processCache;
        const LexiconPackStore store(processSuites, clock, processCache, configCache);
        // The store exists already but has not loaded, so its first lookup reads these packs.
        processSuites.sharedSuite()->seed(LexiconPackStore::kSyncPacksKey, encodePacks(c.stored));
        EXPECT_EQ(store.localExactConversion(QStringLiteral("nihao"), std::nullopt, kChinese), c.expected) << c.name;
    }
}

} // namespace
} // namespace quill
