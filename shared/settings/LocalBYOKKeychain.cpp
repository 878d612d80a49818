/*
 * Reads, writes and deletes text keys through the shared keychain item functions, turning their
 * typed errors into a log entry plus a plain none or false. Callers therefore cannot tell a
 * missing key from a failed read except through the log.
 */
#include "LocalBYOKKeychain.h"

#include "platform/log/Log.h"
#include "platform/log/Loggers.h"
#include "shared/settings/KeychainItemStore.h"

namespace quill {
QString LocalBYOKKeychain::accountFor(const QString &providerRawValue)
{
    return KeychainItems::kBYOKAccountPrefix + providerRawValue;
}

std::optional<QString> LocalBYOKKeychain::readAPIKey(const QString &account) const
{
    KeychainRead<QString> key = readKeychainString(m_store, KeychainItems::byokKey(account));
    if (!key) {
        logs::localBYOKKeychain().error(QStringLiteral("read failed"), {{QStringLiteral("error"), describe(key.error())}});
        return std::nullopt;
    }
    // A missing item is a successful read holding an empty optional, so it returns none without a
    // log entry.
    return *key;
}

bool LocalBYOKKeychain::writeAPIKey(const QString &key, const QString &account) const
{
    std::optional<KeychainItemError> failure;
    if (!key.isEmpty()) {
        if (KeychainWrite written = saveKeychainString(m_store, KeychainItems::byokKey(account), key);
            !written)
            failure = written.error();
    } else {
        // The delete returns a bare platform status, so a real failure is wrapped as a keychain
        // error to share the logging below with the save branch.
        const int32_t status = deleteKeychainItem(m_store, KeychainItems::byokKey(account));
        if (status != KeychainStatus::success && status != KeychainStatus::itemNotFound)
            failure = QuillvaneControlPlaneError::keychain(status);
    }
    if (failure) {
        logs::localBYOKKeychain().error(QStringLiteral("write failed"), {{QStringLiteral("error"), describe(*failure)}});
        return false;
    }
    return true;
}

} // namespace quill
