// The exact lookup runs before every conversion and the glossary block with
// every prompt: both on the real SQLite preference suite, packs cached.
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "shared/resources/lexicon/LexiconPackStore.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace quill {
namespace {

struct Fixture {
    QTemporaryDir folder;
    SystemClock clock;
    SqlitePreferenceSuites suites{folder.path(), QStringLiteral("com.halvoric.inputmethod.Quillvane")};
    ConvertConfigCache configCache{ConvertConfigStore::defaultCopyText()};
    LexiconPackCache cache;
    LexiconPackStore store{suites, clock, cache, configCache};

    Fixture()
    {
        // A disabled list is present, so every read finds a value.
        if (auto suite = suites.open(kSharedSuiteName))
            suite->setStringList(LexiconPackStore::kDisabledIdsKey, {QStringLiteral("pack_other")});
        store.loadSyncedPacks();
    }
};

const QStringList kLanguages{QStringLiteral("english"), QStringLiteral("chinese")};

void BM_LocalExactHit(benchmark::State &state)
{
    Fixture f;
    const QString text = QStringLiteral("nihao");
    for (auto _ : state)
        benchmark::DoNotOptimize(f.store.localExactConversion(text, std::nullopt, kLanguages));
}
BENCHMARK(BM_LocalExactHit);

void BM_LocalExactTableMiss(benchmark::State &state)
{
    Fixture f;
    const QString text = QStringLiteral("zheshiyigeceshi");
    for (auto _ : state)
        benchmark::DoNotOptimize(f.store.localExactConversion(text, std::nullopt, kLanguages));
}
BENCHMARK(BM_LocalExactTableMiss);

void BM_GlossaryBlock200Characters(benchmark::State &state)
{
    Fixture f;
    QString input = QStringLiteral("Please ask Claude to open the GitHub issue in VS Code, then check the iPhone "
                                   "build on TestFlight and post a note in Slack. 明天早上我们再讨论 PostgreSQL 迁移, ok? "
                                   "Thanks, and say hi to the team!!");
    input = input.left(200).leftJustified(200, u'.');
    for (auto _ : state)
        benchmark::DoNotOptimize(f.store.glossaryInjectionBlock(QStringLiteral("convert"), input, 24, 8));
}
BENCHMARK(BM_GlossaryBlock200Characters);

} // namespace
} // namespace quill

BENCHMARK_MAIN();
