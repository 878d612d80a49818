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
};

} // namespace quill
