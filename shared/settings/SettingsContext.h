#pragma once

#include "platform/clock/Clock.h"
#include "platform/keychain/KeychainStore.h"
#include "platform/locale/TextPicker.h"
#include "platform/prefs/PreferenceSuite.h"
#include "shared/resources/config/ConvertConfigStore.h"
#include "shared/settings/MacInterfaceLanguage.h"
#include "shared/settings/ServiceOrigins.h"

#include <QStringList>

#include <functional>

namespace quill {

// What the settings operations read and write, cut from the program's
// services: the preference suites, the keychain, the clock, the process's
// configuration document cache, the service origins and the user's
// preferred languages. Holds references only; the program's services (or
// the test) own what they refer to. Every member is a constructor argument,
// so a context that forgets one does not compile.
struct SettingsContext {
    SettingsContext(PreferenceSuites &suites, KeychainStore &keychain, const Clock &clock,
                    ConvertConfigCache &configCache, ServiceOrigins origins,
                    std::function<QStringList()> preferredLanguages);

    PreferenceSuites &suites;
    KeychainStore &keychain;
    const Clock &clock;
    ConvertConfigCache &configCache;
    ServiceOrigins origins;
    // The system's preferred languages, most preferred first (BCP 47 tags).
    std::function<QStringList()> preferredLanguages;

    // The current configuration document (the shared document store).
    ConvertConfigDocument currentConfig() const { return configStore().current(); }
    ConvertConfigStore configStore() const { return ConvertConfigStore(suites, clock, configCache); }
    // The shared suite, or the program's standard suite when it cannot be
    // opened. Opened anew at every call.
    std::shared_ptr<PreferenceSuite> sharedSuite() const { return suites.openOrStandard(kSharedSuiteName); }
    // Picks bilingual texts by `prefersChineseInterface`, asked at each pick.
    TextPicker texts() const;
};

// Whether bilingual texts are shown in Chinese: the program's own
// "mac_interface_language", else the system's first preferred language.
bool prefersChineseInterface(const SettingsContext &context);

} // namespace quill
