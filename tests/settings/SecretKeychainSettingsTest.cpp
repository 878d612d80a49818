// The settings over the desktop's Secret Service (a throw-away keyring).
#include "tests/settings/SettingsFixture.h"

#include "platform/keychain/SecretKeychainStore.h"
#include "shared/settings/AISettings.h"
#include "shared/settings/KeychainItemStore.h"
#include "shared/settings/SyncedCredentialKeychain.h"

namespace quill {
namespace {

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

} // namespace
} // namespace quill
