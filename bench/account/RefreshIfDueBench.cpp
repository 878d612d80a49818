#include "RefreshIfDueBench.h"

#include "bench/support/Percentiles.h"
#include "platform/clock/Clock.h"
#include "platform/json/Json.h"
#include "shared/account/credentials/RefreshGate.h"
#include "shared/records/ManagedInferenceCredential.h"
#include "shared/settings/KeychainItemStore.h"

#include <chrono>
#include <vector>

namespace quill::bench {
void measureRefreshIfDue(benchmark::State &state, KeychainStore &keychain)
{
    SystemClock clock;
    const QDateTime now = clock.now();
    const ManagedInferenceCredential credential{QStringLiteral("https://gateway.quillvane.invalid/v1"),
                                                QStringLiteral("bench-key-0000000000000000"),
                                                QStringLiteral("quill-standard"), now.addDays(2), now.addDays(1),
                                                QStringLiteral("credential-bench")};
    if (!saveKeychainCodable(keychain, KeychainItems::managedInference, credential)) {
        state.SkipWithError("cannot store the credential");
        return;
    }

    int renewals = 0;
    RefreshGate gate(clock, keychain, [&renewals]() -> QCoro::Task<bool> {
        ++renewals;
        co_return true;
    });

    std::vector<double> checks;
    std::vector<double> reads;
    for (auto _ : state) {
        checks.push_back(microsecondsOf([&] { gate.refreshManagedCredentialIfDue(); }));
        reads.push_back(microsecondsOf([&] {
            auto data = readKeychainData(keychain, KeychainItems::managedInference);
            benchmark::DoNotOptimize(data);
        }));
    }
    if (renewals != 0)
        state.SkipWithError("a credential that is not due started a renewal");

    const double checkMedian = percentile(checks, 0.5);
    const double readMedian = percentile(reads, 0.5);
    state.counters["check_p50_us"] = checkMedian;
    state.counters["check_p99_us"] = percentile(checks, 0.99);
    state.counters["read_p50_us"] = readMedian;
    state.counters["read_p99_us"] = percentile(reads, 0.99);
    state.counters["check_per_read"] = readMedian > 0 ? checkMedian / readMedian : 0;
}

} // namespace quill::bench
