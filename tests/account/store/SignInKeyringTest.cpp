// A whole sign-in as the settings application makes it: HTTPS to the loopback
// control plane, the desktop's Secret Service (a throw-away keyring), and
// virtual time for the polling.

#include "platform/http/CurlHttpTransport.h"
#include "platform/keychain/SecretKeychainStore.h"
#include "shared/account/store/QuillvaneAccountStore.h"
#include "shared/settings/KeychainItemStore.h"
#include "tests/support/clock/DriveFlow.h"
#include "tests/support/account/LoopbackControlPlane.h"
#include "tests/support/analytics/RecordingAnalyticsClient.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/prefs/FakePreferenceSuites.h"
#include "tests/support/workspace/RecordingUrlOpener.h"

#include <QRegularExpression>

namespace quill::test {
namespace {

// Members are built in declaration order and destroyed in reverse, and several are handed earlier
// ones, so their order is part of the fixture. The keyring outlives a test, unlike the other
// members, which is why it is emptied before and after each one.
class SignInKeyringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        controlPlane.addAccount({QStringLiteral("user-1"), QStringLiteral("ada@example.test"), 500});
        forgetEverything();
    }
    void TearDown() override { forgetEverything(); }

    void forgetEverything()
    {
        // The results are ignored, so an item that is not there does not fail the test. A session
        // left by an aborted run would otherwise let the first bootstrap find somebody signed in.
        deleteKeychainItem(keychain, KeychainItems::session);
        deleteKeychainItem(keychain, KeychainItems::deviceIdentity);
        deleteKeychainItem(keychain, KeychainItems::managedInference);
        deleteKeychainItem(keychain, KeychainItems::credentialRefresh);
        deleteKeychainItem(keychain, KeychainItems::clientPolicy);
    }

    template<class T>
    std::optional<T> stored(const KeychainItem &item)
    {
        // The outer result says whether the keyring could be read, the inner optional whether it
        // holds the item. Both a failed read and a missing item come back as nullopt, so the
        // expectation below keeps an EXPECT_FALSE on this value from passing over an unreadable
        // keyring.
        const KeychainRead<T> read = readKeychainCodable<T>(keychain, item);
        EXPECT_TRUE(read) << "the keyring could not be read";
        return read ? *read : std::nullopt;
    }

    QuillvaneControlPlaneClient client()
    {
        QuillvaneControlPlaneClient client(transport, controlPlane.baseUrl(), [] {
            return BundleInfo(QJsonObject{{QStringLiteral("CFBundleVersion"), QStringLiteral("42")}});
        });
        client.requestTimeout = std::chrono::milliseconds(10'000);
        return client;
    }

    LoopbackControlPlane controlPlane{LoopbackHttpServer::Scheme::https};
    // The loopback server speaks HTTPS with its own certificate, which curl has to be told to
    // accept, so controlPlane must be declared above this line.
    CurlHttpTransport transport{{.extraCaFile = controlPlane.certificateFile()}};
    SecretKeychainStore keychain;
    FakePreferenceSuites suites;
    ManualClock clock;
    ConvertConfigCache configCache{ConvertConfigStore::defaultCopyText()};
    LexiconPackCache packCache;
    SettingsContext settings{suites, keychain, clock, configCache, ServiceOrigins{}, [] { return QStringList{QStringLiteral("en-US")}; }};
    RecordingAnalyticsClient analyticsClient;
    ProductAnalytics analytics{settings, analyticsClient, [] { return BundleInfo(QJsonObject{}); }};
    RecordingUrlOpener urlOpener;
    // Declared last, so the store goes first at teardown, while the services it was given still
    // exist.
    QuillvaneAccountStore store{settings, clock, client(), LexiconPackStore(suites, clock, packCache, configCache),
                                analytics, urlOpener};
};

TEST_F(SignInKeyringTest, FromDeviceCodeToStoredSessionWalletAndCredential)
{
    // The plan asks for one slow-down and two pending answers, so the flow has to outlast three
    // polls before it gets a session.
    controlPlane.setDeviceCodePlan({.interval = 5, .slowDownPolls = 1, .pendingPolls = 2});
    driveFlow(clock, store.bootstrap());
    ASSERT_EQ(store.sessionEmail(), std::nullopt);
    driveFlow(clock, store.signIn());

    ASSERT_EQ(store.message(), std::nullopt);
    EXPECT_EQ(urlOpener.opened.value(0).scheme(), QStringLiteral("https"));
    EXPECT_EQ(store.sessionEmail(), QStringLiteral("ada@example.test"));
    EXPECT_EQ(store.wallet(), (QuillvaneWalletSummary{1, 500, QuillvaneWalletStatus::available}));

    const auto session = stored<QuillvaneNativeSession>(KeychainItems::session);
    ASSERT_TRUE(session);
    // Tokens, keys and identifiers are made during the flow, so the stored copies are compared
    // with what the control plane recorded, not with literals.
    EXPECT_TRUE(controlPlane.isSessionValid(session->token));
    EXPECT_EQ(session->userID, QStringLiteral("user-1"));

    const auto issued = controlPlane.issuedCredentials();
    ASSERT_EQ(issued.size(), 1);
    const auto credential = stored<ManagedInferenceCredential>(KeychainItems::managedInference);
    ASSERT_TRUE(credential);
    EXPECT_EQ(credential->apiKey, issued[0].apiKey);
    const auto refresh = stored<ManagedRefreshToken>(KeychainItems::credentialRefresh);
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->token, controlPlane.grantedRefreshTokens().value(0));
    const auto device = stored<QuillvaneDeviceIdentity>(KeychainItems::deviceIdentity);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->id, issued[0].deviceID);
    // 32 hexadecimal digits and 4 hyphens make the 36 characters of a UUID in text form; the
    // pattern wants lower case and no braces.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f-]{36}$")).match(device->id).hasMatch());

    // The next start finds the credential fresh and asks for none.
    driveFlow(clock, store.bootstrap());
    EXPECT_EQ(controlPlane.issuedCredentials().size(), 1);
    EXPECT_EQ(store.message(), std::nullopt);

    // Signing out empties the keyring of the account but keeps the device.
    driveFlow(clock, store.signOut());
    EXPECT_FALSE(stored<QuillvaneNativeSession>(KeychainItems::session));
    EXPECT_FALSE(stored<ManagedInferenceCredential>(KeychainItems::managedInference));
    EXPECT_FALSE(stored<ManagedRefreshToken>(KeychainItems::credentialRefresh));
    EXPECT_EQ(stored<QuillvaneDeviceIdentity>(KeychainItems::deviceIdentity),
              device);
    // The local copy of the session outlives the keyring item, so its token can still be shown to
    // the control plane, which must have ended it too.
    EXPECT_FALSE(controlPlane.isSessionValid(session->token));
}

} // namespace
} // namespace quill::test
