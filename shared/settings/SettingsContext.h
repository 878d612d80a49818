#pragma once

#include "platform/clock/Clock.h"
#include "platform/keychain/KeychainStore.h"
#include "platform/prefs/PreferenceSuite.h"
#include "shared/resources/config/ConvertConfigStore.h"
#include "shared/settings/ServiceOrigins.h"

#include <QStringList>

#include <functional>

namespace quill {

// What the settings operations read and write: the preference suites, the
// keychain, the clock and the configuration document cache of the process,
// the service origins and the user's preferred languages. Holds references
// only; the program (or the test) owns the services.
struct SettingsContext {
    PreferenceSuites &suites;
    KeychainStore &keychain;
    const Clock &clock;
    ConvertConfigCache &configCache = ConvertConfigCache::shared();
    ServiceOrigins origins = {};
    // The system's preferred languages, most preferred first (BCP 47 tags).
    std::function<QStringList()> preferredLanguages = systemPreferredLanguages;

    // The current configuration document (the shared document store).
    ConvertConfigDocument currentConfig() const { return ConvertConfigStore(suites, clock, configCache).current(); }
    ConvertConfigStore configStore() const { return ConvertConfigStore(suites, clock, configCache); }
    // The shared suite, or the program's standard suite when it cannot be
    // opened. Opened anew at every call.
    std::shared_ptr<PreferenceSuite> sharedSuite() const { return suites.openOrStandard(kSharedSuiteName); }

    static QStringList systemPreferredLanguages();
};

} // namespace quill
