// Stored keychain data on any bytes, as another program, another machine or
// an older version may have left it: every typed read decodes it strictly or
// reports it, and a value that reads is saved and read back unchanged. The
// own-key profiles kept beside the keys in the preferences go the same way.
#include "fuzz/support/FuzzInput.h"
#include "shared/settings/BYOKProvider.h"
#include "shared/settings/KeychainItemStore.h"
#include "shared/settings/SyncedCredentialKeychain.h"
#include "tests/support/keychain/FakeKeychainStore.h"

#include <cstdint>

using namespace quill;

namespace {

// The item name leads the message, as in "session: a value that reads can be saved", because one
// input runs through several kinds of item and the property alone would not tell which one broke.
void check(bool holds, const char *item, const char *property)
{
    if (!holds)
        fuzz::fail(QStringLiteral("keychain-items"), QStringLiteral("%1: %2").arg(QLatin1String(item), QLatin1String(property)));
}

// Plain function pointer types, so that checkItem can run the string pair and the codable pair
// through the same steps.
template<class T>
using Reader = KeychainRead<T> (*)(KeychainStore &, const KeychainItem &);
template<class T>
using Saver = KeychainWrite (*)(KeychainStore &, const KeychainItem &, const T &);

// A read has two layers: the outer one holds an error or a result, the inner one is empty when no
// item was found. Bytes the reader refuses end the check quietly; only a value goes on to be
// saved.
template<class T>
void checkItem(const QByteArray &stored, const KeychainItem &item, Reader<T> read, Saver<T> save, const char *name)
{
    test::FakeKeychainStore store;
    store.seed(item.query(), stored);
    const KeychainRead<T> first = read(store, item);
    // The item was seeded just above, so an empty result here would pass damaged data off as a
    // missing item.
    check(!first || first->has_value(), name, "stored data reads as a value or an error, never as absent");
    if (!first)
        return;
    check(save(store, item, **first).has_value(), name, "a value that reads can be saved");
    // Reads from the same store after the save, so this decodes what the saver wrote rather than
    // the fuzzed bytes.
    const KeychainRead<T> again = read(store, item);
    check(again && again->has_value() && **again == **first, name, "read, save, read gives the same value");
}

// T appears in no parameter, so each caller has to name it.
template<class T>
void checkRecord(const QByteArray &stored, const KeychainItem &item, const char *name)
{
    checkItem<T>(stored, item, &readKeychainCodable<T>, &saveKeychainCodable<T>, name);
}

void checkSyncedCredential(const QByteArray &stored)
{
    const QString account = SyncedCredentialKeychain::accountFor(QStringLiteral("ark"));
    test::FakeKeychainStore store;
    store.seed(SyncedCredentialKeychain::baseQuery(account), stored);
    // This read returns a bare optional, so refused data cannot be told from an absent item, and
    // either ends the check.
    const std::optional<SyncedBYOKCredential> first = SyncedCredentialKeychain::read(store, account);
    if (!first)
        return;
    SyncedCredentialKeychain::write(store, *first, account);
    check(SyncedCredentialKeychain::read(store, account) == first, "synced credential", "read, write, read gives the same record");
}

void checkProfiles(const QByteArray &stored)
{
    const json::Decoded<BYOKProfileMap> first = decodeProfileMap(stored);
    if (!first)
        return;
    // Compares decoded maps, not bytes, so stored text laid out differently from the encoder's
    // still passes.
    check(decodeProfileMap(encodeProfileMap(*first)) == first, "own-key profiles", "decode, encode, decode gives the same map");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray stored(reinterpret_cast<const char *>(data), qsizetype(size));
    // The own key is stored as a string, so it takes the string reader and saver instead of
    // checkRecord.
    checkItem<QString>(stored, KeychainItems::byokKey(QStringLiteral("api-key-v2-ark")), &readKeychainString,
                       &saveKeychainString, "own key");
    checkRecord<ManagedInferenceCredential>(stored, KeychainItems::managedInference, "managed credential");
    checkRecord<ManagedRefreshToken>(stored, KeychainItems::credentialRefresh, "refresh token");
    checkRecord<QuillvaneClientPolicy>(stored, KeychainItems::clientPolicy, "client policy");
    checkRecord<QuillvaneNativeSession>(stored, KeychainItems::session, "session");
    checkRecord<QuillvaneDeviceIdentity>(stored, KeychainItems::deviceIdentity, "device identity");
    checkSyncedCredential(stored);
    checkProfiles(stored);
    return 0;
}
