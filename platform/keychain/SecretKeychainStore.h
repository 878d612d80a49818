#pragma once

#include "platform/keychain/KeychainStore.h"

namespace quill {

// Generic-password items in the desktop's Secret Service, through libsecret.
class SecretKeychainStore final : public KeychainStore {
public:
    int32_t add(const KeychainQuery &query, const QByteArray &data, KeychainAccessibility accessibility) override;
    int32_t update(const KeychainQuery &query, const QByteArray &data) override;
    KeychainCopyResult copyData(const KeychainQuery &query) override;
    int32_t remove(const KeychainQuery &query) override;
    // Sends every search at once, then fetches the found secrets in one call:
    // two round trips to the Secret Service instead of up to two per item.
    QList<KeychainCopyResult> copyDataBatch(const QList<KeychainQuery> &queries) override;
};

} // namespace quill
