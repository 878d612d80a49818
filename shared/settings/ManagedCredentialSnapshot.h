#pragma once

#include <QString>

#include <optional>

namespace quill {

struct SettingsContext;

// What the settings use of the stored managed inference credential. Read
// anew at every call, never kept.
struct ManagedAISettingsCredentialSnapshot {
    QString baseURL;
    QString model;
    QString apiKey;
    bool isExpired = false; // the expiry is at or before now

    bool operator==(const ManagedAISettingsCredentialSnapshot &) const = default;
};

// None when the credential is missing, cannot be read or does not decode, and
// when its base URL is neither https nor http to a loopback host.
std::optional<ManagedAISettingsCredentialSnapshot> loadManagedCredentialSnapshot(const SettingsContext &context);

// A readable managed credential whose expiry lies after now.
bool hasUnexpiredManagedCredential(const SettingsContext &context);

} // namespace quill
