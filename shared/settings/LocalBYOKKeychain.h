#pragma once

#include "platform/keychain/KeychainStore.h"

#include <QString>

#include <optional>

namespace quill {

// The own API keys, one item per provider under "com.halvoric.quill.byok" in
// the shared access group. Never fails: failures are logged (without the
// key) and read as no key or as false.
class LocalBYOKKeychain {
public:
    explicit LocalBYOKKeychain(KeychainStore &store) : m_store(store) {}

    std::optional<QString> readAPIKey(const QString &account) const;
    // Stores the key exactly as given (not trimmed); an empty key deletes the
    // item, and an item already gone counts as deleted.
    bool writeAPIKey(const QString &key, const QString &account) const;

    // "api-key-v2-" + the provider's raw value.
    static QString accountFor(const QString &providerRawValue);

private:
    KeychainStore &m_store;
};

} // namespace quill
