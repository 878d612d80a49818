#include "ManagedCredentialSnapshot.h"

#include "shared/settings/KeychainItemStore.h"
#include "shared/settings/SettingsContext.h"

namespace quill {
namespace {

std::optional<ManagedInferenceCredential> storedCredential(const SettingsContext &context)
{
    KeychainRead<ManagedInferenceCredential> credential = readManagedInferenceCredential(
        context.keychain, KeychainItems::managedInferenceService, KeychainItems::managedInferenceAccount, true);
    if (!credential)
        return std::nullopt;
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
