// The due check over the in-memory keychain: the cost of the check's own code.
#include "bench/account/RefreshIfDueBench.h"

#include "tests/support/keychain/FakeKeychainStore.h"

namespace {

void BM_RefreshIfDueNotDueFakeKeychain(benchmark::State &state)
{
    quill::test::FakeKeychainStore keychain;
    quill::bench::measureRefreshIfDue(state, keychain);
}
BENCHMARK(BM_RefreshIfDueNotDueFakeKeychain)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
