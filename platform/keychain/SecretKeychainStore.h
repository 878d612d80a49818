#pragma once

#include "platform/keychain/KeychainStore.h"

#include <memory>

namespace quill {

// Generic-password items in the desktop's Secret Service, through libsecret.
class SecretKeychainStore final : public KeychainStore {
public:
    SecretKeychainStore();

    // Connects to the session bus and opens a session with the Secret
    // Service, which the first call of a process pays otherwise (about
    // 15-30 ms, most of a first read). Blocking; from any thread. The
    // connection is the process's one, which every store's later calls use;
    // a failure is left to them to report.
    static void connect();
    ~SecretKeychainStore() override;
    SecretKeychainStore(const SecretKeychainStore &) = delete;
    SecretKeychainStore &operator=(const SecretKeychainStore &) = delete;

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
    //
    // libsecret 0.20.5 never frees the reply of a secret fetch (about 1.4 kB
    // each), and the input method reads its settings at every focus. So these
    // reads keep the secret of each item they fetched with the item's D-Bus
    // path and modification time (which the service moves at every write)
    // and fetch it again only when either differs: the search and the time
    // cost a round trip each, as the search and the fetch did, and nothing
    // that stays. The secrets stay in this process's memory, as they do in
    // the keyring's own session.
    QCoro::Task<QList<KeychainCopyResult>> copyDataBatchAsync(QList<KeychainQuery> queries) override;

    // How many secrets this store has fetched from the service.
    quint64 secretsFetched() const;

    struct FetchedSecrets;

private:
    std::shared_ptr<FetchedSecrets> m_fetched;
};

} // namespace quill
