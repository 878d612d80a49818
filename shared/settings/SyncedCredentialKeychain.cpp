/*
 * Stores provider credentials as JSON records in synchronising keychain items and merges them back
 * into the settings. A merge takes one batch of answers, matched to providers purely by position,
 * decodes each, and where the inferred provider has no usable record tries to fill its item from
 * the legacy one. What it finds goes into a copy of the settings and into the local own-key items,
 * so the object merged from stays as it was loaded. Pushing runs the other way, one item per
 * provider.
 */
#include "SyncedCredentialKeychain.h"

#include "platform/log/Log.h"
#include "platform/log/Loggers.h"
#include "platform/text/Text.h"
#include "shared/settings/AISettings.h"
#include "shared/settings/KeychainItemStore.h"
#include "shared/settings/LocalBYOKKeychain.h"
#include "shared/settings/SettingsContext.h"

namespace quill {
namespace {

void logStatus(const QString &event, const QString &account, int32_t status)
{
    logs::syncedCredentials().error(event, {{QStringLiteral("account"), account}, {QStringLiteral("status"), QString::number(status)}});
}

} // namespace

SyncedBYOKCredential SyncedBYOKCredential::of(const BYOKProviderCredentials &credentials)
{
    return {currentVersion, credentials.baseURL, credentials.model, credentials.apiKey};
}

// The fields are read without a check after each one; `finish` at the end decides between the
// record and the error.
json::Decoded<SyncedBYOKCredential> SyncedBYOKCredential::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader r(object, path);
    SyncedBYOKCredential record;
    record.version = r.integer(QStringLiteral("version"));
    record.baseURL = r.string(QStringLiteral("baseURL"));
    record.model = r.string(QStringLiteral("model"));
    record.apiKey = r.string(QStringLiteral("apiKey"));
    return r.finish(std::move(record));
}

QJsonObject SyncedBYOKCredential::toJson() const
{
    return QJsonObject{
        {QStringLiteral("version"), version},
        {QStringLiteral("baseURL"), baseURL},
        {QStringLiteral("model"), model},
        {QStringLiteral("apiKey"), apiKey},
    };
}

namespace SyncedCredentialKeychain {

QString accountFor(const QString &providerRawValue)
{
    return kAccountPrefix + providerRawValue;
}

// Reads, adds and updates all start from this query, so they address the same item. A change to
// any of its fields would leave the items already stored out of reach.
KeychainQuery baseQuery(const QString &account)
{
    KeychainQuery query;
    query.service = kService;
    query.account = account;
    query.synchronizable = true;
    return query;
}

// The status is dropped, so a caller cannot tell a missing item from one that could not be read.
std::optional<QByteArray> readData(KeychainStore &store, const QString &account)
{
    KeychainCopyResult result = store.copyData(baseQuery(account));
    if (result.status != KeychainStatus::success)
        return std::nullopt;
    return std::move(result.data);
}

std::optional<SyncedBYOKCredential> read(KeychainStore &store, const QString &account)
{
    return recordOf(store.copyData(baseQuery(account)), account);
}

std::optional<SyncedBYOKCredential> recordOf(const KeychainCopyResult &result, const QString &account)
{
    // A provider without a synced item is an ordinary case, so it is not logged.
    if (result.status == KeychainStatus::itemNotFound)
        return std::nullopt;
    // A success that brings no bytes is handled as a failed read too.
    if (result.status != KeychainStatus::success || !result.data) {
        logStatus(QStringLiteral("read failed"), account, result.status);
        return std::nullopt;
    }
    const json::Decoded<QJsonObject> object = json::parseObject(*result.data);
    // A parse error is carried over into `record`, so malformed JSON and a wrong field both end in
    // the one branch below.
    json::Decoded<SyncedBYOKCredential> record =
        object ? SyncedBYOKCredential::fromJson(*object) : std::unexpected(object.error());
    if (!record) {
        logs::syncedCredentials().error(QStringLiteral("decode failed"), {{QStringLiteral("account"), account}});
        return std::nullopt;
    }
    return std::move(*record);
}

bool write(KeychainStore &store, const SyncedBYOKCredential &record, const QString &account)
{
    // An item another writer adds between the update and the add is updated.
    const KeychainPut put = putKeychainData(store, baseQuery(account), json::encode(record.toJson()), kAccessibility);
    if (put.status != KeychainStatus::success) {
        logStatus(put.step == KeychainPut::Step::add ? QStringLiteral("add failed") : QStringLiteral("update failed"),
                  account, put.status);
        return false;
    }
    return true;
}

void addIfMissing(KeychainStore &store, const SyncedBYOKCredential &record, const QString &account)
{
    if (readData(store, account))
        return;
    // The read above also comes back empty when the store failed, so the item may exist after all.
    // The add then answers `duplicateItem`, which counts as a normal outcome, as it does when
    // another writer was faster.
    const int32_t added = store.add(baseQuery(account), json::encode(record.toJson()), kAccessibility);
    if (added != KeychainStatus::success && added != KeychainStatus::duplicateItem)
        logStatus(QStringLiteral("migration failed"), account, added);
}

} // namespace SyncedCredentialKeychain

namespace {

// Whether the answer is a stored item holding exactly `data`.
bool holds(const KeychainCopyResult &answer, const QByteArray &data)
{
    return answer.status == KeychainStatus::success && answer.data == data;
}

// Whether the own-key item answered holds `key` already (an empty key: no
// item, and none moved into it since by the load of `loaded`).
bool holdsOwnKey(const KeychainCopyResult &answer, const QString &key, const AISettings &loaded, const QString &provider)
{
    // The loaded settings are asked as well because the answer may be older than they are: "not
    // found" no longer holds once loading has moved a key into the item.
    if (key.isEmpty())
        return answer.status == KeychainStatus::itemNotFound && !loaded.byokAPIKeys.contains(provider);
    return holds(answer, encodeKeychainString(key));
}

// Stands in for an answer the batch does not contain. It is an error rather than `itemNotFound`,
// so `recordOf` logs the gap instead of passing over it as an absent item.
const KeychainCopyResult kUnanswered{KeychainStatus::internalComponent, std::nullopt};

} // namespace

// The order is a contract with `mergingSyncedCredentials`: answer 0 is the managed account, 1 the
// legacy one, and 2 + i the provider at position i of `allBYOKProviders`. Change both together.
QList<KeychainQuery> AISettings::syncedCredentialQueries()
{
    namespace synced = SyncedCredentialKeychain;
    QList<KeychainQuery> queries{synced::baseQuery(synced::kManagedAccount), synced::baseQuery(synced::kLegacyAccount)};
    for (BYOKProvider provider : allBYOKProviders())
        queries.append(synced::baseQuery(synced::accountFor(rawValue(provider))));
    return queries;
}

AISettings AISettings::mergingSyncedCredentials(const SettingsContext &context) const
{
    return mergingSyncedCredentials(context, context.keychain.copyDataBatch(syncedCredentialQueries()));
}

AISettings AISettings::mergingSyncedCredentials(const SettingsContext &context, const QList<KeychainCopyResult> &stored,
                                                const QList<KeychainCopyResult> &storedOwnKeys) const
{
    namespace synced = SyncedCredentialKeychain;
    KeychainStore &store = context.keychain;
    AISettings merged = *this;
    // In the order of syncedCredentialQueries.
    const auto answer = [&stored](qsizetype i) -> const KeychainCopyResult & { return i < stored.size() ? stored[i] : kUnanswered; };

    // The blank record has the current version and three empty strings. Comparing encoded bytes
    // means that a merge which finds it already in place writes nothing.
    const SyncedBYOKCredential blank;
    if (!holds(answer(0), json::encode(blank.toJson())))
        synced::write(store, blank, synced::kManagedAccount);

    // The legacy record names no provider, so its base URL decides which single provider may take
    // it over.
    const std::optional<SyncedBYOKCredential> legacy = synced::recordOf(answer(1), synced::kLegacyAccount);
    // Meaningful only with a legacy record.
    const BYOKProvider legacyProvider =
        legacy ? BYOKProviders::inferred(legacy->baseURL) : BYOKProvider::openAICompatible;

    const LocalBYOKKeychain local(store);
    const QList<BYOKProvider> &providers = allBYOKProviders();
    for (qsizetype i = 0; i < providers.size(); ++i) {
        const BYOKProvider provider = providers[i];
        const QString raw = rawValue(provider);
        const QString account = synced::accountFor(raw);
        std::optional<SyncedBYOKCredential> record = synced::recordOf(answer(i + 2), account);
        // A record that failed to decode lands here too. For the legacy provider, `addIfMissing`
        // then finds bytes and leaves them, the second read fails as well, and the provider keeps
        // its loaded profile and key.
        if (!record) {
            if (!legacy || legacyProvider != provider)
                continue;
            synced::addIfMissing(store, *legacy, account);
            // Read back instead of using `legacy` directly, since another writer may have added a
            // different record first.
            record = synced::read(store, account);
            if (!record)
                continue;
        }
        merged.byokProfiles.insert(raw, BYOKProviderProfile{text::trimmingWhitespaceAndNewlines(record->baseURL),
                                                            BYOKProviders::normalizedModel(record->model, provider)});
        const QString key = BYOKProviders::normalizedAPIKey(record->apiKey, provider);
        merged.byokAPIKeys.insert(raw, key);
        // The local write is skipped only when the answer shows the same key in place. `*this` is
        // passed, not `merged`: the insert above has just given `merged` an entry for this
        // provider, so an empty key would never count as held.
        if (const KeychainCopyResult *own = storedOwnKeyOf(storedOwnKeys, provider);
            !own || !holdsOwnKey(*own, key, *this, raw))
            local.writeAPIKey(key, LocalBYOKKeychain::accountFor(raw));
    }

    // Runs after the loop so that it works on the merged profiles and keys, not the loaded ones.
    merged.activateProvider(merged.activeProvider());
    return merged;
}

bool AISettings::pushSyncedCredentials(const BYOKProviderSet &providers, const SettingsContext &context) const
{
    bool written = true;
    for (BYOKProvider provider : providers) {
        const SyncedBYOKCredential record = SyncedBYOKCredential::of(providerCredentials(provider));
        // `write` stands left of `&&`, so a failure does not keep the remaining providers from
        // being written; it only makes the final result false.
        written = SyncedCredentialKeychain::write(context.keychain, record,
                                                  SyncedCredentialKeychain::accountFor(rawValue(provider)))
            && written;
    }
    return written;
}

} // namespace quill
