#pragma once

#include "platform/keychain/KeychainStore.h"

#include <benchmark/benchmark.h>

namespace quill::bench {

// The check the input method makes after each managed conversion:
// `RefreshGate::refreshManagedCredentialIfDue` with the credential the action
// read at its start, which is not due, so it compares and starts nothing.
// Each round times one check and, alternating with it, one blocking read of
// the same keychain item (what the check cost when it read the credential
// itself), and reports the median and 99th percentile of both in
// microseconds and the ratio of the medians.
void measureRefreshIfDue(benchmark::State &state, KeychainStore &keychain);

} // namespace quill::bench
