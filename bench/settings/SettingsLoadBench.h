#pragma once

#include "platform/keychain/KeychainStore.h"
#include "platform/prefs/PreferenceSuite.h"

#include <benchmark/benchmark.h>

namespace quill::bench {

// The state the input method loads at every key event: a configured own-key
// user whose settings were saved by the application.
void seedConfiguredOwnKeyUser(PreferenceSuites &suites, KeychainStore &keychain);

// Measures `AISettings::load` over the given services.
void measureLoad(benchmark::State &state, PreferenceSuites &suites, KeychainStore &keychain);

} // namespace quill::bench
