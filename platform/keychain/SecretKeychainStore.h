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
    // The same round trips through libsecret's asynchronous calls, answered
    // on the thread's GLib main context, which Qt's GLib event dispatcher
    // serves (Qt's default on Linux, and the input method's). On another
    // dispatcher nothing would answer them: there it reads synchronously.
    QCoro::Task<QList<KeychainCopyResult>> copyDataBatchAsync(QList<KeychainQuery> queries) override;
};

} // namespace quill
