// The configuration document is read at every conversion, polish and explain
// request: a cached read (one preference read, no parsing), a reload of the
// default copy, and the rendering of the convert prompt. Real SQLite suite.
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "shared/resources/config/ConvertConfigStore.h"

#include <QJsonDocument>
#include <QJsonObject>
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

// The default copy with its config_version set to `version` and its prompt
// sets copied until it is `scale` times its size.
QByteArray scaledDocument(int scale, qint64 version)
{
    QJsonObject root = QJsonDocument::fromJson(ConvertConfigStore::defaultCopyText()).object();
    root.insert(QStringLiteral("config_version"), version);
    const QJsonObject sets = root.value(QStringLiteral("prompt_sets")).toObject();
    QJsonObject scaled = sets;
    for (int copy = 1; copy < scale; ++copy) {
        for (auto it = sets.begin(); it != sets.end(); ++it)
            scaled.insert(it.key() + QStringLiteral("-copy%1").arg(copy), it.value());
    }
    root.insert(QStringLiteral("prompt_sets"), scaled);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// The version key (12) differs from the version inside the stored document
// (11). state.range(0): the document's size as a multiple of the default copy.
void BM_CurrentVersionKeyDiffersFromDocument(benchmark::State &state)
{
    Fixture f;
    const QByteArray document = scaledDocument(int(state.range(0)), 11);
    if (auto suite = f.suites.open(kSharedSuiteName)) {
        suite->setData(ConvertConfigStore::kJsonKey, document);
        suite->setInteger(ConvertConfigStore::kConfigVersionKey, 12);
    }
    if (f.store.current().configVersion != 11)
        return state.SkipWithError("the stored document did not decode");
    const int decodedBefore = f.cache.decodeCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.store.current());
    state.counters["decodes_per_read"] =
        benchmark::Counter(f.cache.decodeCount() - decodedBefore, benchmark::Counter::kAvgIterations);
    state.counters["document_bytes"] = double(document.size());
}
BENCHMARK(BM_CurrentVersionKeyDiffersFromDocument)
    ->ArgName("scale")
    ->Arg(1)
    ->Arg(100)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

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
