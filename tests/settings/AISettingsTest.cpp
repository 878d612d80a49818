/*
 * Checks which base URL, key and model AISettings gives a request, and how input languages are
 * normalized and parsed. In customKey mode the answers come from the settings object's own fields;
 * in the default mode the URL and key depend on the credential that storeCredential writes to the
 * fixture's keychain. Each query takes a new context(), so one settings object can be asked again
 * after the keychain changes. Expiry times are built from the fixture's clock, which keeps the
 * boundary case exact.
 */
#include "tests/settings/SettingsFixture.h"
#include "tests/support/log/CapturingLogSink.h"

#include "shared/settings/AISettings.h"
#include "shared/settings/KeychainItemStore.h"
#include "shared/settings/ManagedCredentialSnapshot.h"

namespace quill {
namespace {

class AISettingsTest : public test::SettingsFixture {
protected:
    // The defaults form a usable credential, so a test overrides just the part it is about. A
    // failed ASSERT_TRUE leaves this helper but not the calling test.
    void storeCredential(const QDateTime &expiresAt, const QString &key = u"mk-1"_qs,
                         const QString &baseURL = u"https://gw.example.test/v1"_qs)
    {
        // Fields are filled by position, with the URL before the key, the reverse of the parameter
        // order. Both are strings, so a swap would still compile.
        const ManagedInferenceCredential credential{baseURL, key, u"quill-fast"_qs,
                                                    expiresAt, expiresAt.addSecs(-600), u"cred-1"_qs};
        ASSERT_TRUE(saveKeychainCodable(keychain, KeychainItems::managedInference, credential));
    }

    // Values are stored untrimmed, so whitespace in a test case reaches AISettings as written.
    static AISettings customKey(QString key, QString url, QString model)
    {
        AISettings settings;
        settings.serviceMode = ServiceMode::customKey;
        settings.apiKey = std::move(key);
        settings.baseURL = std::move(url);
        settings.model = std::move(model);
        return settings;
    }
};

TEST_F(AISettingsTest, OwnKeyIsConfiguredWhenKeyURLAndModelAreNotBlank)
{
    // The first three rows each blank one field and fill the other two, which ties the false to
    // that field. The last row shows that the URL is tested for blankness, not for validity.
    const struct {
        AISettings settings;
        bool configured;
    } cases[] = {
        {customKey(u" \n\t"_qs, u"https://x.test"_qs, u"m"_qs), false},
        {customKey(u"k"_qs, u"  "_qs, u"m"_qs), false},
        {customKey(u"k"_qs, u"https://x.test"_qs, u"\n"_qs), false},
        {customKey(u"k"_qs, u"not a url"_qs, u"m"_qs), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.settings.isConfigured(context()), c.configured);

    // The key is cleaned on reading: " Bearer ark-9 " loses its outer spaces and its prefix and
    // becomes "ark-9".
    const AISettings settings = customKey(u" Bearer ark-9 "_qs, u" https://ark.cn-beijing.volces.com/api/v3 "_qs, u"m"_qs);
    EXPECT_EQ(settings.effectiveBaseURL(context()), u" https://ark.cn-beijing.volces.com/api/v3 "); // as stored
    EXPECT_EQ(settings.effectiveModel(context()), u"m");
    EXPECT_EQ(settings.effectiveAPIKey(context()), u"ark-9");
}

TEST_F(AISettingsTest, ManagedModeFollowsTheStoredCredential)
{
    AISettings settings; // quillCard
    EXPECT_FALSE(settings.isConfigured(context()));
    EXPECT_EQ(settings.effectiveBaseURL(context()), u"https://gateway.quillvane.invalid");
    EXPECT_EQ(settings.effectiveAPIKey(context()), QString());

    storeCredential(clock.now().addSecs(3600));
    EXPECT_TRUE(settings.isConfigured(context()));
    EXPECT_TRUE(hasUnexpiredManagedCredential(context()));

    // Expiring exactly now counts as expired, yet the values are still used.
    storeCredential(clock.now());
    // An expired credential still loads as a snapshot, unlike an unreadable one, which gives
    // nullopt.
    EXPECT_EQ(loadManagedCredentialSnapshot(context())->isExpired, true);
    EXPECT_FALSE(settings.isConfigured(context()));
    EXPECT_FALSE(hasUnexpiredManagedCredential(context()));
    EXPECT_EQ(settings.effectiveBaseURL(context()), u"https://gw.example.test/v1");
    EXPECT_EQ(settings.effectiveAPIKey(context()), u"mk-1");

    storeCredential(clock.now().addSecs(3600), QString());
    EXPECT_FALSE(settings.isConfigured(context())); // no key, nothing to send

    // An unreadable credential is no credential.
    keychain.seed(KeychainItems::managedInference.query(),
                  R"({"api_key":"mk"})");
    EXPECT_EQ(loadManagedCredentialSnapshot(context()), std::nullopt);
    // The fallback gateway returns here; the URL of the credential stored earlier is not
    // remembered.
    EXPECT_EQ(settings.effectiveBaseURL(context()), u"https://gateway.quillvane.invalid");
    storeCredential(clock.now().addSecs(3600));
    // A valid credential is in place first, so the failing read alone explains the results below.
    keychain.setPersistentStatus(test::FakeKeychainStore::Operation::copyData, KeychainStatus::interactionNotAllowed);
    EXPECT_FALSE(settings.isConfigured(context()));
    EXPECT_EQ(settings.effectiveAPIKey(context()), QString());
}

TEST_F(AISettingsTest, AManagedCredentialForAnInsecureGatewayIsNeverUsed)
{
    test::ScopedLogCapture logs;
    AISettings settings; // quillCard
    const QDateTime later = clock.now().addSecs(3600);
    // In order: remote http, another scheme, no scheme, https without a host, and http to a
    // private network address, which doesn't count as this machine.
    for (const QString &base : {u"http://gw.example.test/v1"_qs, u"ftp://gw.example.test"_qs, u"gw.example.test"_qs,
                               u"https://"_qs, u"http://10.0.0.1/v1"_qs}) {
        SCOPED_TRACE(base.toStdString());
        storeCredential(later, u"mk-secret"_qs, base);
        EXPECT_FALSE(settings.isConfigured(context()));
        EXPECT_FALSE(hasUnexpiredManagedCredential(context()));
        EXPECT_EQ(settings.effectiveAPIKey(context()), QString());
        EXPECT_EQ(settings.effectiveBaseURL(context()), u"https://gateway.quillvane.invalid");
    }
    // The rejection must leave a trace in the log without exposing the key.
    EXPECT_FALSE(logs->mentions(u"mk-secret"_qs));
    EXPECT_TRUE(logs->mentions(u"managedCredentialUnusable"_qs));

    // Plain http to this machine is fine (a local gateway).
    storeCredential(later, u"mk-1"_qs, u"http://127.0.0.1:8080/v1"_qs);
    EXPECT_TRUE(settings.isConfigured(context()));
    EXPECT_EQ(settings.effectiveAPIKey(context()), u"mk-1");
}

TEST_F(AISettingsTest, ManagedModelIsTheRouteOfTheChosenAlias)
{
    AISettings settings;
    settings.cardModel = u"  quillvane-convert-asia-glm \n"_qs;
    EXPECT_EQ(settings.effectiveModel(context()), u"quillvane-convert-asia-glm");
    settings.cardModel = u"retired-alias"_qs;
    // An unknown alias falls back to this route. No credential is stored in this test, so the
    // model doesn't depend on one.
    EXPECT_EQ(settings.effectiveModel(context()), u"quillvane-convert-asia");

    // Changing the mode alone changes what a request uses.
    settings.model = u"own-model"_qs;
    settings.serviceMode = ServiceMode::customKey;
    EXPECT_EQ(settings.effectiveModel(context()), u"own-model");
    EXPECT_EQ(settings.effectiveBaseURL(context()), settings.baseURL);
}

TEST(InputLanguages, NormalizedEnabledLanguagesAndRawValues)
{
    using L = InputLanguage;
    // Duplicates collapse and the input order is dropped: English comes second in the input but
    // first in the result. An empty list becomes English alone.
    EXPECT_EQ(normalizedEnabledLanguages({L::chinese, L::english, L::chinese, L::greek}),
              (QList<L>{L::english, L::chinese, L::greek}));
    EXPECT_EQ(normalizedEnabledLanguages({}), QList<L>{L::english});
    // Adding or removing a language means updating this count.
    EXPECT_EQ(allInputLanguages().size(), 13);
    for (L language : allInputLanguages())
        EXPECT_EQ(fromRawValue<InputLanguage>(rawValue(language)), language);
    // Parsing is exact: a capital, a leading space, a short code and an empty string are all
    // refused.
    for (const QString &bad : {u"Chinese"_qs, u" chinese"_qs, u"en"_qs, QString()})
        EXPECT_EQ(fromRawValue<InputLanguage>(bad), std::nullopt);
    EXPECT_EQ(fromRawValue<JapaneseOutputStyle>(u"kana"_qs), JapaneseOutputStyle::kana);
    EXPECT_EQ(fromRawValue<JapaneseOutputStyle>(u"Kana"_qs), std::nullopt);
}

} // namespace
} // namespace quill
