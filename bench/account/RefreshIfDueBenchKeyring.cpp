// The due check over the Secret Service keychain; run inside
// tests/run-with-keyring.sh so it uses a throw-away keyring.
#include "bench/account/RefreshIfDueBench.h"

#include "platform/keychain/SecretKeychainStore.h"

namespace {

void BM_RefreshIfDueNotDueSecretKeychain(benchmark::State &state)
{
    quill::SecretKeychainStore keychain;
    quill::bench::measureRefreshIfDue(state, keychain);
}
BENCHMARK(BM_RefreshIfDueNotDueSecretKeychain)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
