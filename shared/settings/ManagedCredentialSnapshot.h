#pragma once

#include "platform/keychain/KeychainStore.h"
#include "shared/records/ManagedInferenceCredential.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

namespace quill {

struct SettingsContext;

// The stored managed inference credential as one read found it: none when it
// is missing, cannot be read or does not decode, and when its base URL is
// neither https nor http to a loopback host (kept, but never used).
using ManagedCredentialRead = std::optional<ManagedInferenceCredential>;

// What the settings use of the stored managed inference credential.
struct ManagedAISettingsCredentialSnapshot {
    QString baseURL;
    QString model;
    QString apiKey;
    bool isExpired = false; // the expiry is at or before now

    bool operator==(const ManagedAISettingsCredentialSnapshot &) const = default;
};

// The credential of one answer of the keychain (the managed item's).
ManagedCredentialRead managedCredentialOf(const KeychainCopyResult &stored);
// Read now, blocking: for the settings application, where a page loads.
ManagedCredentialRead readManagedCredential(KeychainStore &keychain);
// Read without blocking the calling thread: for the input method, whose
// thread answers every key. `keychain` must outlive the task.
QCoro::Task<ManagedCredentialRead> readManagedCredentialAsync(KeychainStore *keychain);

// The snapshot of a read as of `now`.
std::optional<ManagedAISettingsCredentialSnapshot> managedCredentialSnapshot(const ManagedCredentialRead &credential,
                                                                             const QDateTime &now);
// The snapshot of the credential stored now (a blocking read).
std::optional<ManagedAISettingsCredentialSnapshot> loadManagedCredentialSnapshot(const SettingsContext &context);

// A readable managed credential whose expiry lies after now (a blocking read).
bool hasUnexpiredManagedCredential(const SettingsContext &context);

} // namespace quill
