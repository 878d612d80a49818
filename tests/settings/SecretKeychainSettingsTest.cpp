// The settings over the desktop's Secret Service (a throw-away keyring).
// libsecret before Qt, whose `signals` keyword GIO's headers use as a name.
#include <libsecret/secret.h>

#include "tests/settings/SettingsFixture.h"

#include "platform/keychain/SecretKeychainStore.h"
#include "shared/settings/AISettings.h"
#include "shared/settings/KeychainItemStore.h"
#include "shared/settings/SyncedCredentialKeychain.h"

#include <functional>

namespace quill {
namespace {

// The Secret Service with something another program does right before one
// of the writes (add, update and remove counted together, 1 the first).
class WriterBeside final : public KeychainStore {
public:
    WriterBeside(KeychainStore &store, int nth, std::function<void()> meanwhile)
        : m_store(store), m_nth(nth), m_meanwhile(std::move(meanwhile))
    {
    }
    int32_t add(const KeychainQuery &query, const QByteArray &data, KeychainAccessibility accessibility) override
    {
        step();
        return m_store.add(query, data, accessibility);
    }
    int32_t update(const KeychainQuery &query, const QByteArray &data) override
    {
        step();
        return m_store.update(query, data);
    }
    KeychainCopyResult copyData(const KeychainQuery &query) override { return m_store.copyData(query); }
    int32_t remove(const KeychainQuery &query) override
    {
        step();
        return m_store.remove(query);
    }
    QList<KeychainCopyResult> copyDataBatch(const QList<KeychainQuery> &queries) override
    {
        return m_store.copyDataBatch(queries);
    }

private:
    void step()
    {
        if (++m_writes == m_nth)
            m_meanwhile();
    }

    KeychainStore &m_store;
    int m_nth;
    std::function<void()> m_meanwhile;
    int m_writes = 0;
};

class SecretKeychainSettingsTest : public test::SettingsFixture {
protected:
    SecretKeychainStore secret;
    std::optional<SettingsContext> secretContext;

    const SettingsContext &real()
    {
        if (!secretContext)
            secretContext.emplace(SettingsContext{suites, secret, clock, *configCache, ServiceOrigins{},
                                                  [this] { return preferredLanguages; }});
        return *secretContext;
    }

    // A context over `store` with this test's preferences.
    SettingsContext over(KeychainStore &store)
    {
        return SettingsContext{suites, store, clock, *configCache, ServiceOrigins{}, [this] { return preferredLanguages; }};
    }

    // An own-key connection stored without its synchronised record, and the
    // same provider with a new address, model and key, checked.
    AISettings checkedOverAnEarlierConnection()
    {
        AISettings earlier = AISettings::load(real());
        earlier.serviceMode = ServiceMode::customKey;
        earlier.switchProvider(BYOKProvider::openAICompatible);
        earlier.baseURL = u"https://old.example.test/v1"_qs;
        earlier.model = u"old-model"_qs;
        earlier.apiKey = u"sk-old"_qs;
        EXPECT_TRUE(earlier.save({}, real()));
        AISettings checked = AISettings::load(real());
        checked.baseURL = u"https://new.example.test/v1"_qs;
        checked.model = u"new-model"_qs;
        checked.apiKey = u"sk-new"_qs;
        return checked;
    }

    void TearDown() override
    {
        for (BYOKProvider provider : allBYOKProviders()) {
            deleteKeychainItem(secret, KeychainItems::byokKey(KeychainItems::kBYOKAccountPrefix + rawValue(provider)));
            secret.remove(SyncedCredentialKeychain::baseQuery(SyncedCredentialKeychain::accountFor(rawValue(provider))));
        }
        secret.remove(SyncedCredentialKeychain::baseQuery(SyncedCredentialKeychain::kManagedAccount));
        deleteKeychainItem(secret, KeychainItems::session);
    }
};

TEST_F(SecretKeychainSettingsTest, SaveLoadAndMergeRoundTrip)
{
    AISettings settings = AISettings::load(real());
    settings.serviceMode = ServiceMode::customKey;
    settings.apiKey = u"ark-real-1"_qs;
    settings.switchProvider(BYOKProvider::openRouter);
    settings.apiKey = u"sk-or-real"_qs;
    ASSERT_TRUE(settings.save({BYOKProvider::openRouter}, real()));

    const AISettings loaded = AISettings::load(real());
    EXPECT_EQ(loaded.apiKey, u"sk-or-real");
    EXPECT_EQ(loaded.byokAPIKeys.value(u"ark"_qs), u"ark-real-1");
    EXPECT_EQ(loaded.mergingSyncedCredentials(real()), loaded); // the push holds what is stored

    // An empty key deletes the item.
    AISettings cleared = loaded;
    cleared.apiKey = QString();
    ASSERT_TRUE(cleared.save({}, real()));
    EXPECT_FALSE(AISettings::load(real()).byokAPIKeys.contains(u"openRouter"_qs));
}

TEST_F(SecretKeychainSettingsTest, ItemsAddressedWithOrWithoutTheGroupAreOneItem)
{
    const QuillvaneNativeSession session{u"tok"_qs, u"a@example.test"_qs, u"u1"_qs};
    ASSERT_TRUE(saveKeychainCodable(secret, KeychainItems::session, session));
    KeychainItem withGroup = KeychainItems::session;
    withGroup.useSharedAccessGroup = true;
    EXPECT_EQ(readKeychainCodable<QuillvaneNativeSession>(secret, withGroup).value(), std::optional(session));

    const QString account = SyncedCredentialKeychain::accountFor(u"ark"_qs);
    SyncedCredentialKeychain::write(secret, SyncedBYOKCredential{2, u"u"_qs, u"m"_qs, u"k"_qs}, account);
    const KeychainItem plain{SyncedCredentialKeychain::kService, account, false};
    ASSERT_TRUE(saveKeychainString(secret, plain, u"plain"_qs));
    EXPECT_EQ(deleteKeychainItem(secret, plain), KeychainStatus::success);
    EXPECT_EQ(SyncedCredentialKeychain::read(secret, account), (SyncedBYOKCredential{2, u"u"_qs, u"m"_qs, u"k"_qs}));
}

// Another program adds the synchronised record between the save's update
// and add, so the Secret Service answers the add with a duplicate: the save
// updates that record and stores the connection.
TEST_F(SecretKeychainSettingsTest, AVerifiedSaveUpdatesARecordAnotherProgramAddedMeanwhile)
{
    const QString account = SyncedCredentialKeychain::accountFor(rawValue(BYOKProvider::openAICompatible));
    const AISettings checked = checkedOverAnEarlierConnection();
    SecretKeychainStore other;
    // The own key's update, the record's update, then its add.
    WriterBeside store(secret, 3, [&] {
        EXPECT_TRUE(SyncedCredentialKeychain::write(other, SyncedBYOKCredential{2, u"o"_qs, u"o"_qs, u"o"_qs}, account));
    });
    EXPECT_EQ(checked.saveVerified({BYOKProvider::openAICompatible}, over(store)), VerifiedSave::stored);
    EXPECT_EQ(SyncedCredentialKeychain::read(secret, account),
              (SyncedBYOKCredential{2, checked.baseURL, checked.model, u"sk-new"_qs}));
    const AISettings loaded = AISettings::load(real());
    EXPECT_EQ(loaded.baseURL, checked.baseURL);
    EXPECT_EQ(loaded.apiKey, u"sk-new");
}

// Locks the whole test keyring, so it stays the last test of the run.
// The keyring locks right after it took the new key: the record is refused,
// and so is the put-back, which cannot even read what the key holds. The
// save says it was stored in part and the preferences keep the earlier
// connection.
TEST_F(SecretKeychainSettingsTest, ZAVerifiedSaveTheKeyringLocksDuringIsStoredInPart)
{
    const AISettings checked = checkedOverAnEarlierConnection();
    WriterBeside store(secret, 2, [] {
        GError *error = nullptr;
        SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        ASSERT_TRUE(service);
        SecretCollection *collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                        SECRET_COLLECTION_NONE, nullptr, &error);
        ASSERT_TRUE(collection);
        GList *objects = g_list_append(nullptr, collection);
        EXPECT_GE(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1)
            << (error ? error->message : "");
        g_list_free(objects);
        g_object_unref(collection);
        g_object_unref(service);
    });
    EXPECT_EQ(checked.saveVerified({BYOKProvider::openAICompatible}, over(store)), VerifiedSave::storedInPart);
    EXPECT_EQ(AISettings::load(real()).baseURL, u"https://old.example.test/v1");
}

} // namespace
} // namespace quill
