/*
 * Reads the managed credential from the keychain, blocking or as a coroutine, and reduces it to
 * what the settings need. Both reads pass the store's answer through managedCredentialOf, so the
 * same decoding and base URL check apply to each. Expiry is not part of that check: it is judged
 * afterwards against a time the caller supplies or the context's clock.
 */
#include "ManagedCredentialSnapshot.h"

#include "platform/http/HttpRequestPolicy.h"
#include "platform/log/Log.h"
#include "platform/log/Loggers.h"
#include "shared/settings/KeychainItemStore.h"
#include "shared/settings/SettingsContext.h"

#include <QUrl>

namespace quill {

ManagedCredentialRead managedCredentialOf(const KeychainCopyResult &stored)
{
    KeychainRead<ManagedInferenceCredential> credential = keychainCodableOf<ManagedInferenceCredential>(stored);
    // The outer test catches a failed read or decode, the inner one a missing item; both become
    // none with no log entry here.
    if (!credential || !*credential)
        return std::nullopt;
    // Kept in the keychain (a later issue replaces it) but never used.
    // The key goes only where nobody in between can read it.
    if (!mayCarryCredential(QUrl((*credential)->baseURL, QUrl::StrictMode))) {
        logs::conversion().error(QStringLiteral("managedCredentialUnusable"), {{QStringLiteral("reason"), QStringLiteral("insecureBaseURL")}});
        return std::nullopt;
    }
    return std::move(*credential);
}

ManagedCredentialRead readManagedCredential(KeychainStore &keychain)
{
    return managedCredentialOf(keychain.copyData(KeychainItems::managedInference.query()));
}

QCoro::Task<ManagedCredentialRead> readManagedCredentialAsync(KeychainStore *keychain)
{
    QList<KeychainItem> items{KeychainItems::managedInference};
    const QList<KeychainCopyResult> stored = co_await readKeychainItemsAsync(keychain, std::move(items));
    // Should the batch come back empty, value() substitutes a failed answer without data, which
    // ends as none instead of an out-of-range access.
    co_return managedCredentialOf(stored.value(0, KeychainCopyResult{KeychainStatus::internalComponent, std::nullopt}));
}

std::optional<ManagedAISettingsCredentialSnapshot> managedCredentialSnapshot(const ManagedCredentialRead &credential,
                                                                             const QDateTime &now)
{
    if (!credential)
        return std::nullopt;
    // An expired credential still yields a snapshot, only flagged. With an expiry of 12:00:00, a
    // now of 12:00:00 already sets the flag.
    return ManagedAISettingsCredentialSnapshot{credential->baseURL, credential->model, credential->apiKey,
                                               credential->expiresAt <= now};
}

std::optional<ManagedAISettingsCredentialSnapshot> loadManagedCredentialSnapshot(const SettingsContext &context)
{
    return managedCredentialSnapshot(readManagedCredential(context.keychain), context.clock.now());
}

bool hasUnexpiredManagedCredential(const SettingsContext &context)
{
    const ManagedCredentialRead credential = readManagedCredential(context.keychain);
    // The strict comparison mirrors the snapshot's flag: an expiry equal to now counts as expired
    // in both.
    return credential && credential->expiresAt > context.clock.now();
}

} // namespace quill
