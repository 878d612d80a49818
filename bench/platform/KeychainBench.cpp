// Keychain calls through libsecret against the test keyring (run under
// tests/run-with-keyring.sh, which scripts/bench does for *_keyring).

#include "bench/support/Percentiles.h"
#include "platform/keychain/SecretKeychainStore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <vector>

namespace {

using namespace quill;
using bench::percentile;

const KeychainQuery kQuery{.service = QStringLiteral("com.example.bench"), .account = QStringLiteral("credential-v1")};

// An item already there is fine, since the benchmark functions run several times against one
// keyring. Its bytes may then come from an earlier update, but every value written under kQuery is
// 600 bytes long, so the reads stay comparable. After SkipWithError the caller's timing loop does
// not run its body.
void ensureItem(SecretKeychainStore &store, benchmark::State &state)
{
    const int32_t status = store.add(kQuery, QByteArray(600, 'k'), KeychainAccessibility::afterFirstUnlock);
    if (status != KeychainStatus::success && status != KeychainStatus::duplicateItem)
        state.SkipWithError("no keyring (run under tests/run-with-keyring.sh)");
}

void BM_KeychainCopyData(benchmark::State &state)
{
    SecretKeychainStore store;
    ensureItem(store, state);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.copyData(kQuery));
}
BENCHMARK(BM_KeychainCopyData)->Repetitions(5)->ReportAggregatesOnly(true);

// Nothing in these benchmarks stores the account "missing", so each call measures a lookup that
// finds no item.
void BM_KeychainCopyDataMissing(benchmark::State &state)
{
    SecretKeychainStore store;
    const KeychainQuery missing{.service = QStringLiteral("com.example.bench"), .account = QStringLiteral("missing")};
    for (auto _ : state)
        benchmark::DoNotOptimize(store.copyData(missing));
}
BENCHMARK(BM_KeychainCopyDataMissing);

// Also what the process keeps for each update, past the first few (run with
// G_SLICE=always-malloc, so that GLib's own allocations show).
void BM_KeychainUpdate(benchmark::State &state)
{
    SecretKeychainStore store;
    ensureItem(store, state);
    // Lets allocations made once, on the first calls, happen before the heap is measured.
    for (int i = 0; i < 10; ++i)
        store.update(kQuery, QByteArray(600, 'w'));
    const size_t before = mallinfo2().uordblks;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.update(kQuery, QByteArray(600, 'u')));
    // Both sizes become double before the subtraction, because an unsigned difference would wrap
    // if less were in use at the end. With 1000 bytes more after 500 updates it reports 2. The
    // lower bound of 1 avoids dividing by zero when the run was skipped.
    state.counters["kept_bytes_per_update"] =
        (double(mallinfo2().uordblks) - double(before)) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_KeychainUpdate);

// Four items of one service, two stored and two missing (the own-key reads of
// the settings load): one call each against one batch, alternating.
void BM_KeychainFourReadsOneByOneAgainstBatch(benchmark::State &state)
{
    SecretKeychainStore store;
    QList<KeychainQuery> queries;
    // The order matters: the first two accounts are stored below by index, and the last two are
    // left missing.
    for (const char *account : {"api-key-v2-ark", "api-key-v2-openRouter", "api-key-v2-openAICompatible", "api-key-v1"})
        queries.append({.service = QStringLiteral("com.example.bench.batch"), .account = QString::fromLatin1(account)});
    for (const KeychainQuery &stored : {queries[0], queries[1]}) {
        const int32_t status = store.add(stored, "\"sk-bench-0000000000000000\"", KeychainAccessibility::afterFirstUnlock);
        if (status != KeychainStatus::success && status != KeychainStatus::duplicateItem)
            return state.SkipWithError("no keyring (run under tests/run-with-keyring.sh)");
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> single, batched;
    auto timed = [](auto &&read) {
        const auto start = Clock::now();
        read();
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    // Each iteration times both ways back to back, so a slow spell of the keyring service tends to
    // touch both.
    for (auto _ : state) {
        single.push_back(timed([&] {
            for (const KeychainQuery &query : queries)
                benchmark::DoNotOptimize(store.copyData(query));
        }));
        batched.push_back(timed([&] { benchmark::DoNotOptimize(store.copyDataBatch(queries)); }));
    }
    state.counters["one_by_one_median_us"] = percentile(single, 0.5);
    state.counters["batch_median_us"] = percentile(batched, 0.5);
    state.counters["one_by_one_p99_us"] = percentile(single, 0.99);
    state.counters["batch_p99_us"] = percentile(batched, 0.99);
    // Above 1 the batch is faster: 800 us against 200 us gives 4. The tiny lower bound keeps the
    // divisor from being zero.
    state.counters["ratio_median"] = percentile(single, 0.5) / std::max(percentile(batched, 0.5), 1e-9);
}
// The fixed count gives 300 samples of each way, so the p99 rests on about the three slowest.
BENCHMARK(BM_KeychainFourReadsOneByOneAgainstBatch)->Unit(benchmark::kMicrosecond)->Iterations(300);

} // namespace

BENCHMARK_MAIN();
