// The configuration document is read at every conversion, polish and explain
// request: a cached read (one preference read, no parsing), a reload of the
// default copy, and the rendering of the convert prompt. Real SQLite suite.
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "shared/resources/config/ConvertConfigStore.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace quill {
namespace {

struct Fixture {
    QTemporaryDir folder;
    SystemClock clock;
    SqlitePreferenceSuites suites{folder.path(), QStringLiteral("com.halvoric.inputmethod.Quillvane")};
    ConvertConfigCache cache{ConvertConfigStore::defaultCopyText()};
    ConvertConfigStore store{suites, clock, cache};
};

// Warm cache, stored version 0: no reload.
void BM_CurrentCached(benchmark::State &state)
{
    Fixture f;
    if (auto suite = f.suites.open(kSharedSuiteName))
        suite->setInteger(ConvertConfigStore::kConfigVersionKey, 0);
    f.store.current();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.store.current());
    if (f.cache.decodeCount() != 1)
        state.SkipWithError("a cached read decoded the document");
}
BENCHMARK(BM_CurrentCached)->Repetitions(5)->ReportAggregatesOnly(true);

// Nothing stored: every reload decodes the default copy.
void BM_ReloadDefaultCopy(benchmark::State &state)
{
    QTemporaryDir folder;
    SqlitePreferenceSuites suites{folder.path(), QStringLiteral("com.halvoric.inputmethod.Quillvane")};
    const SystemClock clock;
    for (auto _ : state) {
        ConvertConfigCache cache(ConvertConfigStore::defaultCopyText());
        benchmark::DoNotOptimize(ConvertConfigStore(suites, clock, cache).current());
    }
}
BENCHMARK(BM_ReloadDefaultCopy)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Decoding the default copy alone (its text already in memory).
void BM_DecodeDefaultCopy(benchmark::State &state)
{
    const QByteArray text = ConvertConfigStore::defaultCopyText();
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvertConfigDocument::decode(text));
}
BENCHMARK(BM_DecodeDefaultCopy)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RenderConvertTemplateThreeLanguages(benchmark::State &state)
{
    const ConvertConfigDocument doc = ConvertConfigStore::defaultDocument();
    const QStringList ids{QStringLiteral("english"), QStringLiteral("chinese"), QStringLiteral("japanese"),
                          QStringLiteral("spanish")};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            doc.renderConvertTemplate(ids, QStringLiteral("chinese"), QStringLiteral("natural"), false));
}
BENCHMARK(BM_RenderConvertTemplateThreeLanguages)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
} // namespace quill

BENCHMARK_MAIN();
