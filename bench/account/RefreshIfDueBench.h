#pragma once

#include "platform/keychain/KeychainStore.h"

#include <benchmark/benchmark.h>

namespace quill::bench {

// The check the input method makes before each managed conversion:
// `RefreshGate::refreshManagedCredentialIfDue` with a stored credential that
// is not due, so it reads, decodes and compares, and starts nothing. Each
// round times one check and, alternating with it, one plain read of the same
// keychain item (the floor any check must pay), and reports the median and
// 99th percentile of both in microseconds and the ratio of the medians.
void measureRefreshIfDue(benchmark::State &state, KeychainStore &keychain);

} // namespace quill::bench
