#include "tests/account/store/AccountStoreFixture.h"

namespace quill::test {
namespace {

using Field = QuillvaneAccountStore::Field;
using Plan = LoopbackControlPlane::DeviceCodePlan;

class DeviceCodeSignInTest : public AccountStoreFixture {
protected:
    // Signs in under `plan`, noting the virtual second of each token poll.
    void signIn(Plan plan)
    {
        controlPlane.setDeviceCodePlan(std::move(plan));
        int seen = 0;
        drive(store().signIn(), [&] {
            for (; seen < devicePolls(); ++seen)
                pollSeconds.append(elapsedSeconds());
        });
    }

    void expectSignedOutWith(const QString &message)
    {
        EXPECT_EQ(store().message(), message);
        EXPECT_TRUE(store().messageIsError());
        EXPECT_EQ(store().deviceSignInCode(), std::nullopt);
        EXPECT_EQ(store().operation(), std::nullopt);
        EXPECT_FALSE(store().isBusy());
        EXPECT_FALSE(storedSession());
    }

    QList<int> pollSeconds;
};

TEST_F(DeviceCodeSignInTest, AnApprovedCodeStoresTheSessionWalletAndCredential)
{
    storeRefreshToken(QStringLiteral("earlier-account"), minutesFromNow(60));
    // An unexpired credential does not stop a new one from being requested.
    storeCredential(QStringLiteral("earlier"), minutesFromNow(30), minutesFromNow(60));
    QList<std::optional<QuillvaneAccountOperation>> operations;
    QList<std::optional<QString>> codes;
    QObject::connect(&store(), &QuillvaneAccountStore::fieldAssigned, [&](Field field) {
        if (field == Field::operation)
            operations.append(store().operation());
        if (field == Field::deviceSignInCode)
            codes.append(store().deviceSignInCode());
    });
    signIn(Plan{.interval = 5, .pendingPolls = 2});

    EXPECT_EQ(pollSeconds, (QList<int>{5, 10, 15}));
    const QString userCode = controlPlane.lastUserCode();
    EXPECT_EQ(codes, (QList<std::optional<QString>>{userCode, std::nullopt}));
    EXPECT_EQ(operations, (QList<std::optional<QuillvaneAccountOperation>>{
                              QuillvaneAccountOperation::requestingCode, QuillvaneAccountOperation::signingIn,
                              QuillvaneAccountOperation::refreshingAccess, std::nullopt}));
    EXPECT_EQ(urlOpener.opened, QList<QUrl>{controlPlane.server().url(QStringLiteral("/device?user_code=") + userCode)});

    const std::optional<QuillvaneNativeSession> session = storedSession();
    ASSERT_TRUE(session);
    EXPECT_TRUE(controlPlane.isSessionValid(session->token));
    EXPECT_EQ(session->email, QStringLiteral("ada@example.test"));
    EXPECT_EQ(session->userID, QStringLiteral("user-1"));
    EXPECT_EQ(store().sessionEmail(), QStringLiteral("ada@example.test"));
    EXPECT_EQ(identified(), QStringList{*ProductAnalytics::distinctID(QStringLiteral("user-1"))});
    EXPECT_EQ(store().wallet()->balanceCredits, 500);
    EXPECT_EQ(storedCredential()->apiKey, controlPlane.issuedCredentials().value(0).apiKey);
    EXPECT_EQ(storedRefreshToken()->token, controlPlane.grantedRefreshTokens().value(0)) << "the old token was dropped";
    EXPECT_EQ(store().message(), std::nullopt);
    EXPECT_FALSE(store().isBusy());
    EXPECT_FALSE(store().hasCompletedBootstrap());
}

TEST_F(DeviceCodeSignInTest, ASignInWhileAnotherFlowRunsChangesNothing)
{
    store().setBusy(true);
    assigned.clear();
    drive(store().signIn());
    EXPECT_TRUE(assigned.isEmpty());
    EXPECT_EQ(controlPlane.server().receivedCount(), 0);
}

TEST_F(DeviceCodeSignInTest, TheVerificationPageIsOpenedOnlyWhenItIsSafe)
{
    struct Case {
        const char *name;
        bool complete;
        QString uri; // empty: the loopback server's own page
        std::optional<QString> opened; // what reaches the browser
    };
    const QString base = controlPlane.baseUrl().toString();
    const Case cases[] = {
        {"complete address as sent", true, {}, base + QStringLiteral("/device?user_code=LOOP-%1")},
        {"address with the code appended", false, {}, base + QStringLiteral("/device?user_code=LOOP-%1")},
        {"a code that needs encoding", false, QStringLiteral("https://auth.example.test/device"),
         QStringLiteral("https://auth.example.test/device?user_code=LOOP-%1")},
        {"plain http to another host", false, QStringLiteral("http://auth.example.test/device"), std::nullopt},
        {"not a web address", true, QStringLiteral("javascript:alert(1)//"), std::nullopt},
        {"does not parse", false, QStringLiteral("https://exa mple.test/%zz"), std::nullopt},
        {"a user name and password", true, QStringLiteral("https://user:pass@auth.example.test/device"), std::nullopt},
        {"another host dressed up as ours", false, QStringLiteral("https://auth.example.test@evil.example/device"),
         std::nullopt},
        {"an empty user name", true, QStringLiteral("https://:x@auth.example.test/device"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dropStore();
        urlOpener.opened.clear();
        controlPlane.server().clearReceived();
        Plan plan{.interval = 1, .pendingPolls = 0, .outcome = LoopbackControlPlane::DeviceOutcome::deny};
        plan.sendCompleteUri = c.complete;
        if (!c.uri.isEmpty())
            plan.verificationUri = c.uri;
        signIn(plan);
        if (c.opened) {
            ASSERT_EQ(urlOpener.opened.size(), 1);
            EXPECT_EQ(urlOpener.opened[0].toString(QUrl::FullyEncoded),
                      c.opened->arg(controlPlane.lastUserCode().mid(5)));
        } else {
            EXPECT_TRUE(urlOpener.opened.isEmpty());
        }
        EXPECT_EQ(devicePolls(), 1) << "the code is still shown and polled";
    }
}

TEST_F(DeviceCodeSignInTest, TheUserCodeIsPercentEncodedAsAQueryValue)
{
    controlPlane.server().answer("POST", "/api/auth/device/code",
                                 ScriptedAnswer::json(200, R"({"device_code":"d","user_code":"A&B C#1","expires_in":0,)"
                                                           R"("interval":5,"verification_uri":"https://auth.example.test/x"})"));
    drive(store().signIn());
    ASSERT_EQ(urlOpener.opened.size(), 1);
    EXPECT_EQ(urlOpener.opened[0].toString(QUrl::FullyEncoded),
              QStringLiteral("https://auth.example.test/x?user_code=A%26B%20C%231"));
}

TEST_F(DeviceCodeSignInTest, ThePollIntervalIsAtLeastOneSecondAndSlowDownKeepsIt)
{
    signIn(Plan{.interval = 0, .pendingPolls = 2});
    EXPECT_EQ(pollSeconds, (QList<int>{1, 2, 3}));

    pollSeconds.clear();
    dropStore();
    controlPlane.server().clearReceived();
    const int start = elapsedSeconds();
    signIn(Plan{.interval = -4, .pendingPolls = 1});
    EXPECT_EQ(pollSeconds, (QList<int>{start + 1, start + 2}));

    pollSeconds.clear();
    dropStore();
    controlPlane.server().clearReceived();
    const int from = elapsedSeconds();
    signIn(Plan{.interval = 5, .slowDownPolls = 2, .pendingPolls = 1});
    EXPECT_EQ(pollSeconds, (QList<int>{from + 5, from + 10, from + 15, from + 20}));
    EXPECT_TRUE(storedSession());
}

TEST_F(DeviceCodeSignInTest, TheWaitEndsAtTheDeadlineHoweverLongTheServerAllows)
{
    struct Case {
        const char *name;
        qint64 expiresIn;
        qint64 interval;
        int polls;
        int endsAfter; // seconds
    };
    const Case cases[] = {
        {"a long code is cut at 600 s", 1800, 5, 119, 600},
        {"an interval beyond the deadline", 900, 3600, 0, 600},
        {"a code shorter than its interval", 12, 5, 2, 12},
        {"already expired", 0, 5, 0, 0},
        {"expired before it came", -30, 5, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dropStore();
        controlPlane.server().clearReceived();
        const int start = elapsedSeconds();
        signIn(Plan{.expiresIn = c.expiresIn, .interval = c.interval, .pendingPolls = 100'000});
        EXPECT_EQ(devicePolls(), c.polls);
        EXPECT_EQ(elapsedSeconds() - start, c.endsAfter);
        expectSignedOutWith(QStringLiteral("The sign-in code expired. Try again."));
    }
}

TEST_F(DeviceCodeSignInTest, EveryRefusalOfTheCodeEndsTheSignInWithItsText)
{
    struct Case {
        const char *name;
        LoopbackControlPlane::DeviceOutcome outcome;
        QStringList languages;
        QString message;
    };
    const Case cases[] = {
        {"denied", LoopbackControlPlane::DeviceOutcome::deny, {QStringLiteral("en-US")},
         QStringLiteral("The sign-in request was denied.")},
        {"denied, Chinese", LoopbackControlPlane::DeviceOutcome::deny, {QStringLiteral("zh-Hans")},
         QStringLiteral("登录请求被拒绝。")},
        {"expired at the service", LoopbackControlPlane::DeviceOutcome::expire, {QStringLiteral("en-US")},
         QStringLiteral("The sign-in code expired. Try again.")},
        {"expired, Chinese", LoopbackControlPlane::DeviceOutcome::expire, {QStringLiteral("zh-Hans")},
         QStringLiteral("登录码已过期，请重试。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dropStore();
        preferredLanguages = c.languages;
        signIn(Plan{.interval = 1, .pendingPolls = 1, .outcome = c.outcome});
        expectSignedOutWith(c.message);
    }
}

TEST_F(DeviceCodeSignInTest, AnEmptyWalletSignsInWithoutACredential)
{
    controlPlane.setBalance(QStringLiteral("user-1"), 0);
    signIn(Plan{.interval = 1, .pendingPolls = 0});
    EXPECT_TRUE(storedSession());
    EXPECT_EQ(store().wallet()->walletStatus, QuillvaneWalletStatus::empty);
    EXPECT_EQ(credentialRequests(), 0);
    EXPECT_EQ(store().message(), std::nullopt);
    EXPECT_FALSE(store().messageIsError());
}

TEST_F(DeviceCodeSignInTest, AFailedSessionCheckShowsItsTextAndDeletesNothing)
{
    storeCredential(QStringLiteral("kept"), minutesFromNow(10), minutesFromNow(20));
    controlPlane.failNext("GET", "/api/auth/get-session", ScriptedAnswer::json(401, R"({"code":"unauthorized","message":"Nope."})"));
    signIn(Plan{.interval = 1, .pendingPolls = 0});
    expectSignedOutWith(QStringLiteral("Nope."));
    EXPECT_EQ(storedCredential()->apiKey, QStringLiteral("kept"));
}

TEST_F(DeviceCodeSignInTest, AFailedWalletFetchLeavesTheUserSignedIn)
{
    controlPlane.failNext("GET", "/v1/wallet", ScriptedAnswer::json(503, R"({"code":"wallet_unavailable"})"));
    signIn(Plan{.interval = 1, .pendingPolls = 0});
    EXPECT_TRUE(storedSession());
    EXPECT_EQ(store().sessionEmail(), QStringLiteral("ada@example.test"));
    EXPECT_EQ(store().message(), QStringLiteral("wallet_unavailable"));
    EXPECT_TRUE(store().messageIsError());
    EXPECT_EQ(store().deviceSignInCode(), std::nullopt);
    EXPECT_FALSE(store().isBusy());
}

// The keyring has no default collection: where it refuses the session the
// user stays signed out, where it refuses the credential the road has no
// access; either way the message says what to do about the keyring, in the
// interface language.
TEST_F(DeviceCodeSignInTest, CredentialsTheKeyringRefusesAreToldWithWhatToDo)
{
    using Op = FakeKeychainStore::Operation;
    const struct {
        const char *name;
        bool sessionStored; // the session's item exists already, so only new items are refused
        QStringList languages;
        QString message;
    } cases[] = {
        {"session", false, {QStringLiteral("en-US")},
         QStringLiteral("The keyring could not save or read Quillvane's sign-in credentials (error -25291). Unlock the "
                        "keyring, or create a default keyring if there is none, then try again.")},
        {"credential, Chinese", true, {QStringLiteral("zh-Hans")},
         QStringLiteral("密钥环未能保存或读取 Quillvane 的登录凭证（错误 -25291）。请解锁密钥环；如果还没有默认密钥环，请先创建一个，然后重试。")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dropStore();
        preferredLanguages = c.languages;
        if (c.sessionStored) {
            storeSession(QStringLiteral("earlier"));
            storeDeviceID(QStringLiteral("device-1"));
        }
        keychain.setPersistentStatus(Op::add, KeychainStatus::notAvailable);
        signIn(Plan{.interval = 1, .pendingPolls = 0});
        keychain.setPersistentStatus(Op::add, std::nullopt);

        EXPECT_EQ(store().message(), c.message);
        EXPECT_TRUE(store().messageIsError());
        EXPECT_FALSE(store().isBusy());
        EXPECT_FALSE(storedCredential());
        EXPECT_EQ(store().sessionEmail().has_value(), c.sessionStored);
    }
}

TEST_F(DeviceCodeSignInTest, AStoreThatGoesAwayEndsThePolling)
{
    controlPlane.setDeviceCodePlan(Plan{.interval = 5, .pendingPolls = 100'000});
    QCoro::Task<void> flow = store().signIn();
    while (clock.pendingCount() == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    dropStore();
    clock.advance(std::chrono::seconds(600));
    EXPECT_EQ(devicePolls(), 0);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

} // namespace
} // namespace quill::test
