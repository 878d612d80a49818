// Sets the input method of the session it runs in up as a user would in the
// settings application: the user's own key for an OpenAI-compatible service
// at a base URL (the key in the session's keyring), and consent to send text.
// Used by the acceptance runs: quill_acceptance_settings BASE_URL MODEL KEY

#include "platform/clock/Clock.h"
#include "platform/keychain/SecretKeychainStore.h"
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "shared/settings/AISettings.h"
#include "shared/settings/SettingsContext.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    using namespace quill;
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4) {
        std::fputs("usage: quill_acceptance_settings BASE_URL MODEL KEY\n", stderr);
        return 2;
    }
    SqlitePreferenceSuites suites(SqlitePreferenceSuites::defaultFolder(),
                                  QStringLiteral("com.halvoric.inputmethod.Quillvane"));
    SecretKeychainStore keychain;
    SystemClock clock;
    ConvertConfigCache configCache(ConvertConfigStore::defaultCopyText());
    SettingsContext settings(suites, keychain, clock, configCache, ServiceOrigins{},
                             [] { return QStringList{QStringLiteral("en-US")}; });
    AISettings own;
    own.serviceMode = ServiceMode::customKey;
    own.byokProviderID = rawValue(BYOKProvider::openAICompatible);
    own.baseURL = arguments[1];
    own.model = arguments[2];
    own.apiKey = arguments[3];
    AIDataConsent::grant(settings);
    if (!own.save({}, settings)) {
        std::fputs("the settings were not stored\n", stderr);
        return 1;
    }
    return 0;
}
