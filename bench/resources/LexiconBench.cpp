// The exact lookup runs before every conversion and the glossary block with
// every prompt: both on the real SQLite preference suite, packs cached.
// The lookup is measured with 1, 10 and 100 exact-table packs (the built-in
// one and synced ones); the block on a 4 KB and a 400 KB input, with the
// built-in packs and with 100 times their terms.
#include "platform/json/Json.h"
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "shared/resources/lexicon/LexiconBuiltInPacks.h"
#include "shared/resources/lexicon/LexiconGlossaryBlock.h"
#include "shared/resources/lexicon/LexiconPackStore.h"
#include "tests/resources/lexicon/LexiconTestPacks.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace quill {
namespace {

// `count` exact-table packs in all: the built-in one and `count - 1` synced
// tables of 100 rows that do not hold the typed keys of the benchmarks.
QList<LexiconSyncPack> exactPacks(int count)
{
    QList<LexiconSyncPack> packs;
    for (int i = 1; i < count; ++i) {
        LexiconSyncPack pack = test::makePack(QStringLiteral("pack_exact_%1").arg(i), 50, {QStringLiteral("local_exact")});
        QMap<QString, QString> table;
        for (int row = 0; row < 100; ++row)
            table.insert(QStringLiteral("filler%1row%2").arg(i).arg(row), QStringLiteral("输出"));
        pack.payload.localExact = LexiconExactTables{{QStringLiteral("chinese"), table}};
        packs.append(pack);
    }
    return packs;
}

// 100 times the built-in brand terms: 4,158 more terms of the same shape, in
// a pack asked before the built-in one.
LexiconSyncPack manyTermsPack()
{
    LexiconSyncPack pack = test::makePack(QStringLiteral("pack_many_terms"), 20, {QStringLiteral("prompt_glossary")});
    for (int i = 0; i < 4158; ++i) {
        LexiconSyncPack::Entry entry;
        entry.id = QStringLiteral("t%1").arg(i);
        entry.preferred = QStringLiteral("Term%1Name").arg(i);
        entry.surface = {entry.preferred, entry.preferred.toLower(), QStringLiteral("term %1 name").arg(i)};
        entry.doNotTranslate = true;
        pack.payload.entries.append(entry);
    }
    return pack;
}

// Mixed Chinese, pinyin and English text naming a few terms, `kilobytes`
// long in UTF-16 code units of 2 bytes.
QString inputOf(int kilobytes)
{
    const QString paragraph = QStringLiteral(
        "Please ask Claude to open the GitHub issue in VS Code, then check the iPhone build on TestFlight "
        "and post a note in Slack. 明天早上我们再讨论 PostgreSQL 迁移, ok? wo men xia wu zai kan yi xia "
        "zhe ge wen ti, term 17 name and Term2048Name too. Thanks, and say hi to the team!! ");
    QString text;
    while (text.size() * 2 < kilobytes * 1024)
        text += paragraph;
    return text.left(kilobytes * 512);
}

struct Fixture {
    explicit Fixture(const QList<LexiconSyncPack> &synced = {})
    {
        if (auto suite = suites.open(kSharedSuiteName)) {
            // A disabled list is present, so every read finds a value.
            suite->setStringList(LexiconPackStore::kDisabledIdsKey, {QStringLiteral("pack_other")});
            if (!synced.isEmpty())
                suite->setData(LexiconPackStore::kSyncPacksKey, json::encode(LexiconSyncPack::listToJson(synced)));
        }
        store.loadSyncedPacks();
    }

    QTemporaryDir folder;
    SystemClock clock;
    SqlitePreferenceSuites suites{folder.path(), QStringLiteral("com.halvoric.inputmethod.Quillvane")};
    ConvertConfigCache configCache{ConvertConfigStore::defaultCopyText()};
    LexiconPackCache cache;
    LexiconPackStore store{suites, clock, cache, configCache};
};

const QStringList kLanguages{QStringLiteral("english"), QStringLiteral("chinese")};

// state.range(0): exact-table packs in the list.
void BM_LocalExactHit(benchmark::State &state)
{
    Fixture f(exactPacks(int(state.range(0))));
    const QString text = QStringLiteral("nihao");
    if (f.store.localExactConversion(text, std::nullopt, kLanguages) != QStringLiteral("你好"))
        return state.SkipWithError("no hit");
    for (auto _ : state)
        benchmark::DoNotOptimize(f.store.localExactConversion(text, std::nullopt, kLanguages));
}
BENCHMARK(BM_LocalExactHit)->ArgName("packs")->Arg(1)->Arg(10)->Arg(100)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LocalExactMiss(benchmark::State &state)
{
    Fixture f(exactPacks(int(state.range(0))));
    const QString text = QStringLiteral("zheshiyigeceshi");
    for (auto _ : state)
        benchmark::DoNotOptimize(f.store.localExactConversion(text, std::nullopt, kLanguages));
}
BENCHMARK(BM_LocalExactMiss)->ArgName("packs")->Arg(1)->Arg(10)->Arg(100)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GlossaryBlock200Characters(benchmark::State &state)
{
    Fixture f;
    const QString input = inputOf(1).left(200);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.store.glossaryInjectionBlock(QStringLiteral("convert"), input, 24, 8));
}
BENCHMARK(BM_GlossaryBlock200Characters)->Repetitions(5)->ReportAggregatesOnly(true);

// state.range(0): input size in KB; built-in packs only.
void BM_GlossaryBlockBuiltInPacks(benchmark::State &state)
{
    Fixture f;
    const QString input = inputOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(f.store.glossaryInjectionBlock(QStringLiteral("convert"), input, 24, 8));
}
BENCHMARK(BM_GlossaryBlockBuiltInPacks)
    ->ArgName("kb")
    ->Arg(4)
    ->Arg(400)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// 100 times the terms; state.range(0): input size in KB.
void BM_GlossaryBlockManyTerms(benchmark::State &state)
{
    Fixture f({manyTermsPack()});
    const QString input = inputOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(f.store.glossaryInjectionBlock(QStringLiteral("convert"), input, 24, 8));
}
BENCHMARK(BM_GlossaryBlockManyTerms)
    ->ArgName("kb")
    ->Arg(4)
    ->Arg(400)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The block alone, from the index of the cached list. state.range(0): input
// size in KB; state.range(1): 1 for the built-in terms, 100 for 100 times as
// many.
QList<LexiconSyncPack> packsWithTerms(int times)
{
    QList<LexiconSyncPack> packs = lexicon::builtInPacks();
    if (times > 1)
        packs.append(manyTermsPack());
    return packs;
}
const auto kNoneDisabled = [](const QString &) { return false; };

void BM_GlossaryAutomaton(benchmark::State &state)
{
    const LexiconGlossaryIndex index(packsWithTerms(int(state.range(1))));
    const QString input = inputOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(lexicon::glossaryBlock(lexicon::kDefaultGlossaryHeader, index, kNoneDisabled,
                                                        QStringLiteral("convert"), input, 24, 8));
}

void glossaryArgs(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"kb", "terms"})->Args({4, 1})->Args({400, 1})->Args({4, 100})->Args({400, 100});
    b->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_GlossaryAutomaton)->Apply(glossaryArgs);

// Building the automaton, once per pack list. state.range(0): terms as above.
void BM_GlossaryIndexBuild(benchmark::State &state)
{
    const QList<LexiconSyncPack> packs = packsWithTerms(int(state.range(0)));
    for (auto _ : state) {
        const auto index = std::make_unique<const LexiconGlossaryIndex>(packs);
        benchmark::DoNotOptimize(index.get());
    }
}
BENCHMARK(BM_GlossaryIndexBuild)->ArgName("terms")->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quill

BENCHMARK_MAIN();
