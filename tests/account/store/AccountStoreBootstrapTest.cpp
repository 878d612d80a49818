#include "tests/account/store/AccountStoreFixture.h"

#include "shared/records/QuillvaneClientPolicy.h"
#include "shared/resources/lexicon/LexiconCatalog.h"

#include <QJsonArray>

namespace quill::test {
namespace {

using Field = QuillvaneAccountStore::Field;
using Op = FakeKeychainStore::Operation;

class AccountStoreBootstrapTest : public AccountStoreFixture {
protected:
    // A signed-in machine whose stored session still shows an old e-mail.
    QString signedIn()
    {
        const QString token = controlPlane.startSession(QStringLiteral("user-1"));
        storeSession(token, QStringLiteral("old@example.test"));
        return token;
    }

    QList<QByteArray> targets() const
    {
        QList<QByteArray> list;
        for (const ReceivedRequest &request : controlPlane.server().received())
            list.append(request.method + ' ' + request.target);
        return list;
    }

    int packSyncs() const { return controlPlane.requestCount("GET", "/v1/lexicon/sync"); }
};

TEST_F(AccountStoreBootstrapTest, TheStartShowsTheStoredSessionOnlyWhenItReads)
{
    storeSession(QStringLiteral("t"), QStringLiteral("ada@example.test"));
    EXPECT_EQ(store().sessionEmail(), QStringLiteral("ada@example.test"));
    EXPECT_EQ(store().languagePackCatalog(), lexicon::builtInCatalogItems());
    dropStore();

    keychain.failNext(Op::copyData, KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(store().sessionEmail(), std::nullopt);
    dropStore();

    keychain.seed(AccountItems::session(), "{}");
    EXPECT_EQ(store().sessionEmail(), std::nullopt);
    EXPECT_EQ(controlPlane.server().receivedCount(), 0);
}

TEST_F(AccountStoreBootstrapTest, AFullRunWithASessionTakesEveryStepInOrder)
{
    const QString token = signedIn();
    drive(store().bootstrap());

    EXPECT_EQ(targets(), (QList<QByteArray>{"GET /v1/client-policy", "GET /v1/convert-config", "GET /v1/lexicon/sync",
                                            "GET /api/auth/get-session", "GET /v1/wallet",
                                            "POST /v1/inference-credentials", "POST /v1/credential-refresh-token"}));
    EXPECT_EQ(controlPlane.server().received().value(2).headers.value("Authorization"), "Bearer " + token.toUtf8());

    const auto policy = stored<QuillvaneClientPolicy>(AccountItems::policy());
    ASSERT_TRUE(policy);
    EXPECT_EQ(store().policy(), *policy);
    EXPECT_EQ(storedSession(), (QuillvaneNativeSession{token, QStringLiteral("ada@example.test"), QStringLiteral("user-1")}));
    EXPECT_EQ(identified(), QStringList{*ProductAnalytics::distinctID(QStringLiteral("user-1"))});
    EXPECT_EQ(store().sessionEmail(), QStringLiteral("ada@example.test"));
    EXPECT_EQ(store().wallet()->balanceCredits, 500);
    EXPECT_EQ(storedCredential()->apiKey, controlPlane.issuedCredentials().value(0).apiKey);
    EXPECT_EQ(CreditsBurnRate(suites).loadSamples().size(), 1);

    EXPECT_EQ(assigned, (QList<Field>{Field::isBusy, Field::operation, Field::policy, Field::sessionEmail, Field::wallet,
                                      Field::message, Field::messageIsError, Field::operation, Field::isBusy,
                                      Field::hasCompletedBootstrap}));
    EXPECT_EQ(store().message(), std::nullopt);
    EXPECT_FALSE(store().isBusy());
    EXPECT_TRUE(store().hasCompletedBootstrap());
}

TEST_F(AccountStoreBootstrapTest, ABootstrapWhileAnotherFlowRunsChangesNothing)
{
    store().setBusy(true);
    assigned.clear();
    drive(store().bootstrap());
    EXPECT_TRUE(assigned.isEmpty());
    EXPECT_FALSE(store().hasCompletedBootstrap());
    EXPECT_EQ(controlPlane.server().receivedCount(), 0);
}

TEST_F(AccountStoreBootstrapTest, AFailedPolicyFetchStillCompletesTheRunAndLeavesTheSession)
{
    signedIn();
    // A 401 to a request that carried no session says nothing about the session.
    controlPlane.failNext("GET", "/v1/client-policy", ScriptedAnswer::json(401, R"({"code":"unauthorized"})"));
    drive(store().bootstrap());

    EXPECT_EQ(store().policy(), std::nullopt);
    EXPECT_EQ(store().message(), QStringLiteral("unauthorized"));
    EXPECT_TRUE(store().messageIsError());
    EXPECT_TRUE(store().hasCompletedBootstrap());
    EXPECT_EQ(targets(), QList<QByteArray>{"GET /v1/client-policy"}) << "configuration and packs are skipped";
    EXPECT_TRUE(storedSession());
    EXPECT_EQ(store().sessionEmail(), QStringLiteral("old@example.test"));
}

TEST_F(AccountStoreBootstrapTest, ARequiredUpdateStoresThePolicyAndDropsTheCredentialOnly)
{
    signedIn();
    storeCredential(QStringLiteral("k"), minutesFromNow(10), minutesFromNow(20));
    storeRefreshToken(QStringLiteral("r"), minutesFromNow(60));
    controlPlane.setPolicyStatus(QStringLiteral("update_required"));
    drive(store().bootstrap());

    EXPECT_TRUE(store().isUpdateRequired());
    EXPECT_FALSE(store().isUpdateAvailable());
    EXPECT_EQ(store().updateURL(), QUrl(QStringLiteral("https://quillvane.example.test/download")));
    EXPECT_EQ(stored<QuillvaneClientPolicy>(AccountItems::policy())->status, QuillvaneClientPolicyStatus::updateRequired);
    EXPECT_EQ(targets(), (QList<QByteArray>{"GET /v1/client-policy", "GET /v1/convert-config", "GET /v1/lexicon/sync"}));
    EXPECT_FALSE(storedCredential());
    EXPECT_FALSE(storedRefreshToken());
    EXPECT_TRUE(storedSession());
    EXPECT_EQ(store().sessionEmail(), QStringLiteral("old@example.test"));
    EXPECT_TRUE(store().hasCompletedBootstrap());
}

TEST_F(AccountStoreBootstrapTest, FreshPacksAreNotFetchedAgainUntilTheAccountIsCleared)
{
    drive(store().bootstrap());
    EXPECT_EQ(packSyncs(), 1);
    EXPECT_EQ(store().sessionEmail(), std::nullopt);

    clock.advance(std::chrono::minutes(59));
    drive(store().bootstrap());
    EXPECT_EQ(packSyncs(), 1);

    store().clearLocalCredentials();
    drive(store().bootstrap());
    EXPECT_EQ(packSyncs(), 2);
}

TEST_F(AccountStoreBootstrapTest, ASessionTheServiceRefusesSignsTheMachineOut)
{
    struct Case {
        const char *name;
        ScriptedAnswer answer;
        QStringList languages;
        QString message;
    };
    const Case cases[] = {
        {"401 with a message", ScriptedAnswer::json(401, R"({"code":"session_revoked","message":"Signed out elsewhere."})"),
         {QStringLiteral("en-US")}, QStringLiteral("Signed out elsewhere.")},
        {"401 with a code only", ScriptedAnswer::json(401, R"({"code":"session_revoked"})"), {QStringLiteral("en-US")},
         QStringLiteral("session_revoked")},
        {"a success without a user", ScriptedAnswer::json(200, R"({"session":null})"), {QStringLiteral("en-US")},
         QStringLiteral("Your session expired. Sign in again.")},
        {"the same in Chinese", ScriptedAnswer::json(200, R"({"session":null})"), {QStringLiteral("zh-Hans-CN")},
         QStringLiteral("登录已过期，请重新登录。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dropStore();
        preferredLanguages = c.languages;
        signedIn();
        storeCredential(QStringLiteral("k"), minutesFromNow(10), minutesFromNow(20));
        storeRefreshToken(QStringLiteral("r"), minutesFromNow(60));
        storeDeviceID(QStringLiteral("device-a"));
        store().setWallet(QuillvaneWalletSummary{1, 10, QuillvaneWalletStatus::available});
        controlPlane.failNext("GET", "/api/auth/get-session", c.answer);
        drive(store().bootstrap());

        EXPECT_FALSE(storedSession());
        EXPECT_FALSE(storedCredential());
        EXPECT_FALSE(storedRefreshToken());
        EXPECT_EQ(storedDeviceID(), QStringLiteral("device-a"));
        EXPECT_TRUE(keychain.contains(AccountItems::policy()));
        EXPECT_EQ(store().sessionEmail(), std::nullopt);
        EXPECT_EQ(store().wallet(), std::nullopt);
        EXPECT_EQ(store().message(), c.message);
        EXPECT_TRUE(store().messageIsError());
        EXPECT_TRUE(store().hasCompletedBootstrap());
    }
}

TEST_F(AccountStoreBootstrapTest, ANetworkFailureKeepsEverything)
{
    const QString token = signedIn();
    storeCredential(QStringLiteral("k"), minutesFromNow(10), minutesFromNow(20));
    dropConnections("GET", "/api/auth/get-session");
    drive(store().bootstrap());

    EXPECT_EQ(storedSession()->token, token);
    EXPECT_TRUE(storedCredential());
    EXPECT_EQ(store().sessionEmail(), QStringLiteral("old@example.test"));
    ASSERT_TRUE(store().message());
    EXPECT_FALSE(store().message()->isEmpty());
    EXPECT_TRUE(store().messageIsError());
}

TEST_F(AccountStoreBootstrapTest, TheTransportsFailureSpeaksTheInterfaceLanguage)
{
    for (const auto &[languages, message] :
         {std::pair{QStringList{u"en-US"_qs}, u"The network connection was lost."_qs},
          std::pair{QStringList{u"zh-Hans-CN"_qs}, u"网络连接已中断。"_qs}}) {
        SCOPED_TRACE(languages.first().toStdString());
        dropStore();
        preferredLanguages = languages;
        signedIn();
        dropConnections("GET", "/api/auth/get-session");
        drive(store().bootstrap());
        EXPECT_EQ(store().message(), message);
    }
}

TEST_F(AccountStoreBootstrapTest, ACredentialIsRequestedOnlyWhenTheWalletPaysAndTheStoredOneIsDue)
{
    struct Case {
        const char *name;
        qint64 balance;
        std::optional<int> refreshAfterMinutes; // none: nothing stored
        bool unreadable;
        int requests;
    };
    const Case cases[] = {
        {"refresh-after to come", 500, 5, false, 0},
        {"refresh-after now", 500, 0, false, 1},
        {"refresh-after passed", 500, -5, false, 1},
        {"nothing stored", 500, std::nullopt, false, 1},
        {"unreadable", 500, 5, true, 1},
        {"empty wallet", 0, std::nullopt, false, 0},
        {"overdrawn wallet", -20, std::nullopt, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dropStore();
        keychain.remove(AccountItems::credential());
        controlPlane.server().clearReceived();
        controlPlane.setBalance(QStringLiteral("user-1"), c.balance);
        signedIn();
        // An expiry in the past plays no part.
        if (c.refreshAfterMinutes)
            storeCredential(QStringLiteral("k"), minutesFromNow(*c.refreshAfterMinutes), minutesFromNow(-1));
        if (c.unreadable)
            keychain.seed(AccountItems::credential(), "{");
        drive(store().bootstrap());
        EXPECT_EQ(credentialRequests(), c.requests);
        EXPECT_EQ(store().message(), std::nullopt);
        EXPECT_FALSE(store().messageIsError());
    }
}

TEST_F(AccountStoreBootstrapTest, AFailedCredentialRequestWithTheSession401SignsOut)
{
    signedIn();
    controlPlane.failNext("POST", "/v1/inference-credentials", ScriptedAnswer::json(401, R"({"code":"unauthorized"})"));
    drive(store().bootstrap());
    EXPECT_FALSE(storedSession());
    EXPECT_EQ(store().sessionEmail(), std::nullopt);
    EXPECT_EQ(store().message(), QStringLiteral("unauthorized"));
}

TEST_F(AccountStoreBootstrapTest, OnlyAPresentWalletRecordsABalanceSample)
{
    store().setWallet(QuillvaneWalletSummary{1, 300, QuillvaneWalletStatus::available});
    EXPECT_EQ(CreditsBurnRate(suites).loadSamples().size(), 1);
    store().setWallet(std::nullopt);
    store().clearLocalCredentials();
    EXPECT_TRUE(CreditsBurnRate(suites).loadSamples().isEmpty()) << "clearing removes the history";
    store().setWallet(std::nullopt);
    EXPECT_TRUE(CreditsBurnRate(suites).loadSamples().isEmpty());
}

} // namespace
} // namespace quill::test
