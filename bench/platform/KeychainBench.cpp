// Keychain calls through libsecret against the test keyring (run under
// tests/run-with-keyring.sh, which scripts/bench does for *_keyring).

#include "platform/keychain/SecretKeychainStore.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quill;

const KeychainQuery kQuery{.service = QStringLiteral("com.example.bench"), .account = QStringLiteral("credential-v1")};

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

void BM_KeychainCopyDataMissing(benchmark::State &state)
{
    SecretKeychainStore store;
    const KeychainQuery missing{.service = QStringLiteral("com.example.bench"), .account = QStringLiteral("missing")};
    for (auto _ : state)
        benchmark::DoNotOptimize(store.copyData(missing));
}
BENCHMARK(BM_KeychainCopyDataMissing);

void BM_KeychainUpdate(benchmark::State &state)
{
    SecretKeychainStore store;
    ensureItem(store, state);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.update(kQuery, QByteArray(600, 'u')));
}
BENCHMARK(BM_KeychainUpdate);

} // namespace

BENCHMARK_MAIN();
