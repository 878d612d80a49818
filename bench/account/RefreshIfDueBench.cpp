/*
 * Stores one credential in the given keychain, then times two operations in turn in every round:
 * the gate's check on the in-memory copy and a read of the stored item. The two sample lists are
 * compared at the end, and a counter in the renewal callback shows whether the check stayed on its
 * idle path.
 */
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
    // Both dates lie ahead of `now`, by two days and by one, so neither passes during a run
    // shorter than a day.
    const ManagedInferenceCredential credential{QStringLiteral("https://gateway.quillvane.invalid/v1"),
                                                QStringLiteral("bench-key-0000000000000000"),
                                                QStringLiteral("quill-standard"), now.addDays(2), now.addDays(1),
                                                QStringLiteral("credential-bench")};
    // The timed read needs this item in place; without it the loop would measure a lookup that
    // finds nothing.
    if (!saveKeychainCodable(keychain, KeychainItems::managedInference, credential)) {
        state.SkipWithError("cannot store the credential");
        return;
    }

    // Declared before the gate, whose callback holds a reference to it.
    int renewals = 0;
    RefreshGate gate(clock, keychain, [&renewals]() -> QCoro::Task<bool> {
        ++renewals;
        co_return true;
    });

    std::vector<double> checks;
    std::vector<double> reads;
    for (auto _ : state) {
        checks.push_back(microsecondsOf([&] { gate.refreshManagedCredentialIfDue(credential); }));
        reads.push_back(microsecondsOf([&] {
            auto data = readKeychainData(keychain, KeychainItems::managedInference);
            benchmark::DoNotOptimize(data);
        }));
    }
    // Tested after the loop, so the test adds nothing to the timed samples.
    if (renewals != 0)
        state.SkipWithError("a credential that is not due started a renewal");

    reportSideBySide(state, "check", checks, "read", reads);
}

} // namespace quill::bench
