/*
 * Exercises how credential records synchronised through the keychain are merged into AISettings,
 * and when settings are pushed back. A typical test seeds the fake keychain, loads settings,
 * merges, and then compares the merged settings with what the keychain holds, which calls it
 * received and what was logged. A provider's key can exist twice, as a local item and inside a
 * synchronised record under its own account, and the tests keep the two apart. Merging reads the
 * synchronised records and updates local keys; pushing a provider's record takes a save that names
 * the provider.
 */
#include "tests/settings/SettingsFixture.h"

#include "shared/settings/AISettings.h"
#include "shared/settings/KeychainItemStore.h"
#include "shared/settings/SyncedCredentialKeychain.h"
#include "tests/support/log/CapturingLogSink.h"

namespace quill {
namespace {

namespace synced = SyncedCredentialKeychain;
using Op = test::FakeKeychainStore::Operation;

class SyncedCredentialTest : public test::SettingsFixture {
protected:
    // Takes raw bytes so that a test can also store something that is no valid record.
    void seedSynced(const QString &account, const QByteArray &data)
    {
        keychain.seed(synced::baseQuery(account), data, KeychainAccessibility::afterFirstUnlock);
    }
    void seedSynced(const QString &account, const SyncedBYOKCredential &record)
    {
        seedSynced(account, json::encode(record.toJson()));
    }
    // nullopt stands for an absent item. Bytes that do not decode are not turned into nullopt,
    // since value() is called on both decoding results.
    std::optional<SyncedBYOKCredential> syncedRecord(const QString &account)
    {
        const auto data = keychain.storedData(synced::baseQuery(account));
        if (!data)
            return std::nullopt;
        return SyncedBYOKCredential::fromJson(json::parseObject(*data).value()).value();
    }
    // Reads the provider's local item, which is separate from the synchronised record that
    // syncedRecord() reads.
    std::optional<QString> localKey(const QString &provider)
    {
        const auto data = keychain.storedData(
            KeychainItems::byokKey(KeychainItems::kBYOKAccountPrefix + provider).query());
        return data ? decodeKeychainString(*data).value() : std::optional<QString>();
    }
};

TEST_F(SyncedCredentialTest, RecordAndItemsHaveTheirOwnForm)
{
    const SyncedBYOKCredential record{2, u"u"_qs, u"m"_qs, u"k"_qs};
    EXPECT_EQ(record.toJson(), (QJsonObject{{u"version"_qs, 2}, {u"baseURL"_qs, u"u"_qs}, {u"model"_qs, u"m"_qs},
                                            {u"apiKey"_qs, u"k"_qs}}));
    QJsonObject other = record.toJson();
    other.insert(u"version"_qs, 7);
    EXPECT_EQ(SyncedBYOKCredential::fromJson(other)->version, 7); // not checked
    // A missing field makes the whole record unreadable, whereas an unfamiliar version does not.
    other.remove(u"apiKey"_qs);
    EXPECT_FALSE(SyncedBYOKCredential::fromJson(other));

    EXPECT_EQ(synced::baseQuery(u"byok-v2-ark"_qs),
              (KeychainQuery{u"com.halvoric.quill.synced-credentials"_qs, u"byok-v2-ark"_qs, std::nullopt, true}));
    synced::write(keychain, record, u"byok-v2-ark"_qs);
    EXPECT_EQ(keychain.accessibility(synced::baseQuery(u"byok-v2-ark"_qs)), KeychainAccessibility::afterFirstUnlock);
    // A plain item of the same service and account is another item.
    EXPECT_FALSE(keychain.contains(KeychainItem{synced::kService, u"byok-v2-ark"_qs, false}.query()));

    // Another writer added the item between our update and add.
    keychain.failNext(Op::update, KeychainStatus::itemNotFound);
    // The two failures are used up by one write: its update finds nothing and its add meets a
    // duplicate. The empty log shows that this sequence is not treated as an error.
    keychain.failNext(Op::add, KeychainStatus::duplicateItem);
    test::ScopedLogCapture log;
    synced::write(keychain, record, u"byok-v2-ark"_qs);
    EXPECT_TRUE(log->records().isEmpty());

    // Its record, added between our update and add, is updated in turn: ours
    // is the later write, as the save of a checked connection has it.
    keychain.remove(synced::baseQuery(u"byok-v2-ark"_qs));
    // After the removal the write's first call, the update, finds nothing. The other record
    // appears just before the second call, the add, which therefore collides, and the write has to
    // replace that record.
    keychain.writeBefore(2, synced::baseQuery(u"byok-v2-ark"_qs),
                         json::encode(SyncedBYOKCredential{2, u"other"_qs, u"other"_qs, u"other"_qs}.toJson()));
    EXPECT_TRUE(synced::write(keychain, record, u"byok-v2-ark"_qs));
    EXPECT_EQ(syncedRecord(u"byok-v2-ark"_qs), record);
    EXPECT_TRUE(log->records().isEmpty());
}

TEST_F(SyncedCredentialTest, NothingSyncedWritesOnlyTheBlankManagedRecord)
{
    // Only the maps are filled here, not the active model and apiKey, so the values checked below
    // must have been copied over by the merge.
    AISettings settings;
    settings.byokProfiles.insert(u"ark"_qs, BYOKProviderProfile{u"https://ark.cn-beijing.volces.com/api/v3"_qs,
                                                                u"doubao-seed-2-0-pro-260215"_qs});
    settings.byokAPIKeys.insert(u"ark"_qs, u"ark-stored"_qs);
    const AISettings merged = settings.mergingSyncedCredentials(context());
    // One item in all means that the ark key held in the settings was written neither as a local
    // item nor as a synchronised record.
    EXPECT_EQ(keychain.itemCount(), 1);
    EXPECT_EQ(syncedRecord(synced::kManagedAccount), (SyncedBYOKCredential{2, {}, {}, {}}));
    EXPECT_EQ(merged.model, u"doubao-seed-2-0-pro-260215"); // active fields reloaded from the maps
    EXPECT_EQ(merged.apiKey, u"ark-stored");
}

TEST_F(SyncedCredentialTest, SyncedRecordFillsAnotherMachinesProfileAndLocalKey)
{
    // The spaces around the values are deliberate: the merged profile and key must come out
    // trimmed.
    seedSynced(synced::accountFor(u"openRouter"_qs),
               SyncedBYOKCredential{2, u" https://openrouter.ai/api/v1 "_qs, u" openai/gpt-4o "_qs, u" sk-or-9 "_qs});
    AISettings settings = AISettings::load(context());
    settings.serviceMode = ServiceMode::customKey;
    settings.switchProvider(BYOKProvider::openRouter);
    settings.save({}, context());
    // Drops the calls made by the setup, so that the loop at the end judges just the later loads,
    // the merges and the save.
    keychain.clearCalls();

    const AISettings loaded = AISettings::load(context());
    const AISettings merged = loaded.mergingSyncedCredentials(context());
    EXPECT_EQ(merged.byokProfiles.value(u"openRouter"_qs),
              (BYOKProviderProfile{u"https://openrouter.ai/api/v1"_qs, u"openai/gpt-4o"_qs}));
    EXPECT_EQ(merged.apiKey, u"sk-or-9");
    EXPECT_EQ(merged.model, u"openai/gpt-4o");
    // The merge itself has stored the local key; no save has followed it yet.
    EXPECT_EQ(localKey(u"openRouter"_qs), std::optional(u"sk-or-9"_qs));
    // Without a difference the save and reload below would prove nothing about the merge.
    ASSERT_NE(merged, loaded);
    merged.save({}, context()); // as the programs do when the merge changed something
    EXPECT_EQ(AISettings::load(context()), merged);
    for (const auto &call : keychain.calls()) // a merge and a save with no providers push nothing
        if (call.operation == Op::add || call.operation == Op::update) {
            EXPECT_TRUE(!call.query.synchronizable || call.query.account == synced::kManagedAccount);
        }
}

// The caller can hand in keychain answers it has already read. The merge must then make no reads
// of its own and touch the local key only where it differs from the synchronised one.
TEST_F(SyncedCredentialTest, AMergeOverAnswersReadInOneBatchWritesOnlyWhatTheKeychainDoesNotHold)
{
    const QString openRouter = u"openRouter"_qs;
    const auto ownKeyQuery = [&] { return KeychainItems::byokKey(KeychainItems::kBYOKAccountPrefix + openRouter).query(); };
    struct Case {
        const char *name;
        std::optional<QString> localKey; // stored before the merge
        QString syncedKey;
        // Whether the merge is expected to call the keychain at all, be it to store the key or to
        // remove it.
        bool writesOwnKey;
    };
    const Case cases[] = {{"local key as synchronised", u"sk-or-1"_qs, u"sk-or-1"_qs, false},
                          {"synchronised key changed", u"sk-or-1"_qs, u"sk-or-2"_qs, true},
                          {"no local key yet", std::nullopt, u"sk-or-3"_qs, true},
                          {"synchronised key cleared", u"sk-or-4"_qs, QString(), true},
                          {"both empty", std::nullopt, QString(), false}};
    // The retired managed item is blank already after the first merge.
    AISettings().mergingSyncedCredentials(context());
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        // Clears what the previous case left behind, so that each case starts from its own local
        // key.
        keychain.remove(ownKeyQuery());
        if (each.localKey)
            keychain.seed(ownKeyQuery(), encodeKeychainString(*each.localKey));
        seedSynced(synced::accountFor(openRouter), SyncedBYOKCredential{2, u"https://openrouter.ai/api/v1"_qs,
                                                                         u"openai/gpt-4o"_qs, each.syncedKey});
        QList<KeychainQuery> ownKeys;
        for (const KeychainItem &item : AISettings::ownKeyKeychainItems())
            ownKeys.append(item.query());
        // The same answers go to load and to the merge, so both work from one state of the
        // keychain.
        const QList<KeychainCopyResult> storedOwnKeys = keychain.copyDataBatch(ownKeys);
        const AISettings loaded = AISettings::load(context(), storedOwnKeys);
        const QList<KeychainCopyResult> stored = keychain.copyDataBatch(AISettings::syncedCredentialQueries());
        // Both batch reads are done by now; reads recorded from here on would be the merge's own.
        keychain.clearCalls();

        const AISettings merged = loaded.mergingSyncedCredentials(context(), stored, storedOwnKeys);
        for (const auto &call : keychain.calls()) {
            EXPECT_NE(call.operation, Op::copyData);
            // This also rules out a write to the managed account, which is why a merge blanked
            // that record before the loop.
            EXPECT_EQ(call.query, ownKeyQuery());
        }
        EXPECT_EQ(!keychain.calls().isEmpty(), each.writesOwnKey);
        // An empty synchronised key leaves no local item: in the fourth case sk-or-4 is stored
        // beforehand and localKey() gives nullopt afterwards.
        EXPECT_EQ(localKey(openRouter), each.syncedKey.isEmpty() ? std::nullopt : std::optional(each.syncedKey));
        // Merging with handed-in answers must equal merging with own reads. This comes last
        // because it calls the keychain again.
        EXPECT_EQ(merged, AISettings::load(context()).mergingSyncedCredentials(context()));
    }
}

// The legacy account holds one record for whichever provider its base URL points to. Here that is
// openRouter, so ark's account must stay absent.
TEST_F(SyncedCredentialTest, LegacyRecordIsCopiedOnlyIntoAnEmptyAccountOfItsProvider)
{
    const SyncedBYOKCredential legacy{1, u"https://openrouter.ai/api/v1"_qs, u"m"_qs, u"sk-legacy"_qs};
    seedSynced(synced::kLegacyAccount, legacy);
    const AISettings merged = AISettings::load(context()).mergingSyncedCredentials(context());
    EXPECT_EQ(syncedRecord(synced::accountFor(u"openRouter"_qs)), legacy); // version 1 kept
    EXPECT_EQ(syncedRecord(synced::kLegacyAccount), legacy);
    EXPECT_EQ(merged.byokAPIKeys.value(u"openRouter"_qs), u"sk-legacy");
    EXPECT_FALSE(keychain.contains(synced::baseQuery(synced::accountFor(u"ark"_qs))));

    const SyncedBYOKCredential newer{2, u"https://openrouter.ai/api/v1"_qs, u"m2"_qs, u"sk-newer"_qs};
    // Replaces the copy made by the first merge. The second merge finds the account occupied and
    // must leave the newer record alone, although the legacy one is still there.
    seedSynced(synced::accountFor(u"openRouter"_qs), newer);
    AISettings::load(context()).mergingSyncedCredentials(context());
    EXPECT_EQ(syncedRecord(synced::accountFor(u"openRouter"_qs)), newer);
}

TEST_F(SyncedCredentialTest, UndecodableItemIsLoggedSkippedAndNeverReplaced)
{
    seedSynced(synced::accountFor(u"ark"_qs), QByteArray("{broken"));
    // The legacy record belongs to ark by its URL and would be copied if ark's account were empty.
    // Unreadable bytes still count as occupied, so neither the item nor the merged keys may
    // change.
    seedSynced(synced::kLegacyAccount, SyncedBYOKCredential{2, u"https://ark.cn-beijing.volces.com/api/v3"_qs,
                                                           u"m"_qs, u"ark-legacy"_qs});
    test::ScopedLogCapture log;
    const AISettings merged = AISettings::load(context()).mergingSyncedCredentials(context());
    EXPECT_EQ(*keychain.storedData(synced::baseQuery(synced::accountFor(u"ark"_qs))), QByteArray("{broken"));
    EXPECT_FALSE(merged.byokAPIKeys.contains(u"ark"_qs));
    const auto decodeFailures = log->withEvent(u"decode failed"_qs);
    // An assertion that stops the test, as first() below needs a non-empty list.
    ASSERT_EQ(decodeFailures.size(), 2); // before and after the refused migration
    EXPECT_EQ(decodeFailures.first().value(u"account"_qs), u"byok-v2-ark");
    EXPECT_EQ(decodeFailures.first().category, u"iCloudKeychain");
}

TEST_F(SyncedCredentialTest, BearerPrefixedArkKeyIsMergedNormalisedAndPushedLater)
{
    const SyncedBYOKCredential record{2, u"https://ark.cn-beijing.volces.com/api/v3"_qs, u"doubao-lite"_qs,
                                      u"Bearer ark-abc"_qs};
    seedSynced(synced::accountFor(u"ark"_qs), record);
    AISettings merged = AISettings::load(context()).mergingSyncedCredentials(context());
    // The merge strips the Bearer prefix and replaces the short model name in the settings, while
    // the stored record keeps its old form.
    EXPECT_EQ(merged.apiKey, u"ark-abc");
    EXPECT_EQ(merged.model, u"doubao-seed-2-0-lite-260428");
    EXPECT_EQ(syncedRecord(synced::accountFor(u"ark"_qs)), record); // unchanged until a push

    // A cleared key is pushed as an empty text; the record is neither deleted nor left with its
    // former key.
    merged.apiKey = QString();
    merged.save({BYOKProvider::ark}, context());
    EXPECT_EQ(syncedRecord(synced::accountFor(u"ark"_qs)),
              (SyncedBYOKCredential{2, u"https://ark.cn-beijing.volces.com/api/v3"_qs,
                                    u"doubao-seed-2-0-lite-260428"_qs, QString()}));
}

TEST_F(SyncedCredentialTest, RefusingKeychainIsLoggedPerAccountAndTheMergeStillReturns)
{
    AISettings settings;
    // An unknown provider is resolved through the base URL, here to openRouter, even though no
    // keychain read succeeds.
    settings.byokProviderID = u"unknown"_qs;
    settings.baseURL = u"https://openrouter.ai/api/v1"_qs;
    // These statuses apply to each later call, unlike failNext, so every account read during the
    // merge is refused.
    keychain.setPersistentStatus(Op::update, KeychainStatus::interactionNotAllowed);
    keychain.setPersistentStatus(Op::copyData, KeychainStatus::interactionNotAllowed);
    test::ScopedLogCapture log;
    const AISettings merged = settings.mergingSyncedCredentials(context());

    const auto updateFailed = log->withEvent(u"update failed"_qs);
    // The blank managed record is the one synchronised write a merge attempts here, so a single
    // update fails.
    ASSERT_EQ(updateFailed.size(), 1);
    EXPECT_EQ(updateFailed.first().value(u"account"_qs), u"managed-v1");
    EXPECT_EQ(updateFailed.first().value(u"status"_qs), u"-25308");
    QStringList readFailed;
    for (const LogRecord &record : log->withEvent(u"read failed"_qs))
        readFailed.append(record.value(u"account"_qs));
    // The legacy account is read first, then one account per provider. A refused read does not
    // stop the ones after it.
    EXPECT_EQ(readFailed, (QStringList{u"byok-v1"_qs, u"byok-v2-ark"_qs, u"byok-v2-openRouter"_qs,
                                      u"byok-v2-openAICompatible"_qs}));
    EXPECT_EQ(merged.byokProviderID, u"openRouter");
    EXPECT_EQ(merged.baseURL, u"https://openrouter.ai/api/v1");
    // A refused read must not be mistaken for a cleared key, which would wipe the keys already
    // held.
    EXPECT_EQ(merged.byokAPIKeys, settings.byokAPIKeys);
}

} // namespace
} // namespace quill
