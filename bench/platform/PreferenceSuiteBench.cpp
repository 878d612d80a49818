// Reads and writes of one small value in a warm suite database (a temporary
// folder under $TMPDIR). Reads must stay well under 10 us, writes under 1 ms.

#include "bench/support/Percentiles.h"
#include "platform/prefs/SqlitePreferenceSuites.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace quill;

struct WarmSuite {
    explicit WarmSuite(SqliteSynchronous synchronous)
        : suites(dir.path(), QStringLiteral("com.example.bench"), synchronous), suite(suites.open(kSharedSuiteName))
    {
        suite->setInteger(QStringLiteral("convert_config_v1_config_version"), 42);
        suite->setString(QStringLiteral("ai_provider"), QStringLiteral("managed"));
        for (int i = 0; i < 50; ++i) // a suite of realistic size
            suite->setString(QStringLiteral("filler_%1").arg(i), QString(200, QLatin1Char('x')));
    }
    QTemporaryDir dir;
    SqlitePreferenceSuites suites;
    std::shared_ptr<PreferenceSuite> suite;
};

void BM_PreferenceReadInteger(benchmark::State &state)
{
    WarmSuite warm(SqliteSynchronous::full);
    for (auto _ : state)
        benchmark::DoNotOptimize(warm.suite->integer(QStringLiteral("convert_config_v1_config_version")));
}
BENCHMARK(BM_PreferenceReadInteger)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PreferenceReadText(benchmark::State &state)
{
    WarmSuite warm(SqliteSynchronous::full);
    for (auto _ : state)
        benchmark::DoNotOptimize(warm.suite->string(QStringLiteral("ai_provider")));
}
BENCHMARK(BM_PreferenceReadText)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PreferenceReadAbsent(benchmark::State &state)
{
    WarmSuite warm(SqliteSynchronous::full);
    for (auto _ : state)
        benchmark::DoNotOptimize(warm.suite->boolean(QStringLiteral("product_analytics_consent_v1")));
}
BENCHMARK(BM_PreferenceReadAbsent)->Repetitions(5)->ReportAggregatesOnly(true);

// state.range(0): 0 = synchronous NORMAL, 1 = FULL (the default).
void BM_PreferenceWriteInteger(benchmark::State &state)
{
    WarmSuite warm(state.range(0) ? SqliteSynchronous::full : SqliteSynchronous::normal);
    qint64 value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(warm.suite->setInteger(QStringLiteral("convert_config_v1_config_version"), ++value));
}
BENCHMARK(BM_PreferenceWriteInteger)->ArgName("full")->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true);

// FULL and NORMAL side by side, one write of each per iteration, each in its
// own database on the same disk; the median and p99 of each, since the
// fsync of FULL shows in the tail.
void BM_PreferenceWriteFullAgainstNormal(benchmark::State &state)
{
    WarmSuite full(SqliteSynchronous::full);
    WarmSuite normal(SqliteSynchronous::normal);
    std::vector<double> fullTimes;
    std::vector<double> normalTimes;
    qint64 value = 0;
    const auto timedWrite = [&value](WarmSuite &warm) {
        return bench::microsecondsOf([&] {
            benchmark::DoNotOptimize(warm.suite->setInteger(QStringLiteral("convert_config_v1_config_version"), ++value));
        });
    };
    for (auto _ : state) {
        fullTimes.push_back(timedWrite(full));
        normalTimes.push_back(timedWrite(normal));
    }
    state.counters["full_median_us"] = bench::percentile(fullTimes, 0.5);
    state.counters["full_p99_us"] = bench::percentile(fullTimes, 0.99);
    state.counters["normal_median_us"] = bench::percentile(normalTimes, 0.5);
    state.counters["normal_p99_us"] = bench::percentile(normalTimes, 0.99);
}
BENCHMARK(BM_PreferenceWriteFullAgainstNormal)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_PreferenceCompareAndSet(benchmark::State &state)
{
    WarmSuite warm(SqliteSynchronous::full);
    qint64 value = 42;
    for (auto _ : state) {
        warm.suite->compareAndSet(QStringLiteral("convert_config_v1_config_version"), value, value + 1);
        ++value;
    }
}
BENCHMARK(BM_PreferenceCompareAndSet)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
