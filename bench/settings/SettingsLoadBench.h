#pragma once

#include "platform/keychain/KeychainStore.h"
#include "platform/prefs/PreferenceSuite.h"

#include <benchmark/benchmark.h>

namespace quill::bench {

// The state the input method loads at every key event: a configured own-key
// user whose settings were saved by the application.
void seedConfiguredOwnKeyUser(PreferenceSuites &suites, KeychainStore &keychain);

// Measure `AISettings::load` over the given services, with the median and
// p99 as counters.
void measureLoad(benchmark::State &state, PreferenceSuites &suites, KeychainStore &keychain);
// The trigger switches while the suite does not change: kept behind its
// change stamp (`TriggerFlagsCache`, what the key path asks) against read
// from the suite (`TriggerFlags::load`), one of each per iteration.
void measureTriggerFlags(benchmark::State &state, PreferenceSuites &suites, KeychainStore &keychain);
// Alternates the load reading the own keys in one batch with the load
// reading them one by one (as it did before batching), one of each per
// iteration; the counters give both and the ratio of the medians.
void measureLoadBatchedAgainstItemByItem(benchmark::State &state, PreferenceSuites &suites, KeychainStore &keychain);

} // namespace quill::bench
