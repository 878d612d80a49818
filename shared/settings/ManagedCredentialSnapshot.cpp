#include "ManagedCredentialSnapshot.h"

#include "platform/http/HttpRequestPolicy.h"
#include "platform/log/Log.h"
#include "platform/log/Loggers.h"
#include "shared/settings/KeychainItemStore.h"
#include "shared/settings/SettingsContext.h"

#include <QUrl>

namespace quill {
namespace {

std::optional<ManagedInferenceCredential> storedCredential(const SettingsContext &context)
{
    KeychainRead<ManagedInferenceCredential> credential =
        readKeychainCodable<ManagedInferenceCredential>(context.keychain, KeychainItems::managedInference);
    if (!credential || !*credential)
        return std::nullopt;
    // Kept in the keychain (a later issue replaces it) but never used.
    // The key goes only where nobody in between can read it.
    if (!mayCarryCredential(QUrl((*credential)->baseURL, QUrl::StrictMode))) {
        logs::conversion().error(QStringLiteral("managedCredentialUnusable"), {{QStringLiteral("reason"), QStringLiteral("insecureBaseURL")}});
        return std::nullopt;
    }
    return *credential;
}

} // namespace

std::optional<ManagedAISettingsCredentialSnapshot> loadManagedCredentialSnapshot(const SettingsContext &context)
{
    const std::optional<ManagedInferenceCredential> credential = storedCredential(context);
    if (!credential)
        return std::nullopt;
    return ManagedAISettingsCredentialSnapshot{credential->baseURL, credential->model, credential->apiKey,
                                               credential->expiresAt <= context.clock.now()};
}

bool hasUnexpiredManagedCredential(const SettingsContext &context)
{
    const std::optional<ManagedInferenceCredential> credential = storedCredential(context);
    return credential && credential->expiresAt > context.clock.now();
}

} // namespace quill
