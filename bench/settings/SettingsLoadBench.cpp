#include "SettingsLoadBench.h"

#include "platform/clock/Clock.h"
#include "shared/settings/AISettings.h"
#include "shared/settings/SettingsContext.h"

namespace quill::bench {
namespace {

// What a program's services would hold beside the suites and the keychain.
struct OtherServices {
    SystemClock clock;
    ConvertConfigCache configCache{ConvertConfigStore::defaultCopyText()};
};

SettingsContext contextFor(PreferenceSuites &suites, KeychainStore &keychain)
{
    static OtherServices services;
    return SettingsContext{suites, keychain, services.clock, services.configCache, ServiceOrigins{},
                           [] { return QStringList{QStringLiteral("en-US")}; }};
}

} // namespace

void seedConfiguredOwnKeyUser(PreferenceSuites &suites, KeychainStore &keychain)
{
    const SettingsContext context = contextFor(suites, keychain);
    AISettings settings = AISettings::load(context);
    settings.serviceMode = ServiceMode::customKey;
    settings.apiKey = QStringLiteral("ark-bench-0000000000000000");
    settings.switchProvider(BYOKProvider::openRouter);
    settings.model = QStringLiteral("openai/gpt-4o-mini");
    settings.apiKey = QStringLiteral("sk-or-bench-0000000000000000");
    settings.enabledLanguages = {InputLanguage::chinese, InputLanguage::japanese};
    settings.save({}, context);
}

void measureLoad(benchmark::State &state, PreferenceSuites &suites, KeychainStore &keychain)
{
    const SettingsContext context = contextFor(suites, keychain);
    for (auto _ : state) {
        AISettings settings = AISettings::load(context);
        benchmark::DoNotOptimize(settings);
    }
}

} // namespace quill::bench
