/*
 * Drives the account store's language pack flows, catalogue refresh and pack acquisition, against
 * a scripted control plane, and checks both ends: what the store shows and keeps, and what
 * requests arrived. An acquisition of a locked pack runs as purchase, credential renewal,
 * download, then catalogue refresh, and the tests break that chain at different points to pin down
 * what survives. The flows are coroutines, so a test hands them to drive() before it looks at
 * their results.
 */
#include "tests/account/store/AccountStoreFixture.h"
#include "tests/account/store/LegalPack.h"
#include "shared/resources/lexicon/LexiconCatalog.h"

namespace quill::test {
namespace {

using Status = QuillvaneWalletStatus;

class LanguagePackFlowsTest : public AccountStoreFixture {
protected:
    void SetUp() override
    {
        AccountStoreFixture::SetUp();
        // The second value is the price in credits: the tests below count on 200 being taken from
        // the wallet.
        controlPlane.addPack({legalPack().toJson(), 200});
    }

    // Opens the session on the control plane and stores its token on the client, since the flows
    // need both sides to agree. The token is returned for comparison with the Authorization
    // headers.
    QString signedIn()
    {
        const QString token = controlPlane.startSession(QStringLiteral("user-1"));
        storeSession(token);
        return token;
    }

    // The client's view of the pack only. Passing false makes the store take the purchase road,
    // whatever the control plane holds for the user.
    LexiconCatalogItem row(bool unlocked)
    {
        LexiconCatalogItem item = lexicon::catalogItem(legalPack());
        item.unlocked = unlocked;
        return item;
    }

    bool isInstalled() { return packStore().isPackSynced(QStringLiteral("pack_legal_zh")); }

    // One entry per request in order of arrival, "none" where the header is absent, so comparing
    // the whole list also checks how many requests were made.
    QList<QByteArray> authorizations() const
    {
        QList<QByteArray> fields;
        for (const ReceivedRequest &request : controlPlane.server().received())
            fields.append(request.headers.value("Authorization").value_or("none"));
        return fields;
    }
};

TEST_F(LanguagePackFlowsTest, AFailedCatalogueRefreshShowsTheBuiltInPacksAsANotice)
{
    // Emptied first, so that the built-in rows expected below can only come from the failed
    // refresh.
    store().setLanguagePackCatalog({});
    controlPlane.failNext("GET", "/v1/language-packs/catalog", ScriptedAnswer::json(500, "{}"));
    drive(store().refreshLanguagePackCatalog());
    EXPECT_EQ(store().languagePackCatalog(), lexicon::builtInCatalogItems());
    EXPECT_EQ(store().languagePackMessage(), QStringLiteral("Online catalog unavailable. Showing built-in packs."));
    EXPECT_FALSE(store().languagePackMessageIsError());

    // The scripted failure covered one request, so this refresh gets the real catalogue and clears
    // the notice.
    drive(store().refreshLanguagePackCatalog());
    EXPECT_EQ(store().languagePackCatalog().value(0).packId, QStringLiteral("pack_legal_zh"));
    EXPECT_FALSE(store().languagePackCatalog().value(0).unlocked);
    EXPECT_EQ(store().languagePackCatalog().size(), 3);
    EXPECT_EQ(store().languagePackMessage(), std::nullopt);
    EXPECT_EQ(authorizations(), (QList<QByteArray>{"none", "none"}));
}

TEST_F(LanguagePackFlowsTest, BuyingAPackRenewsTheCredentialThenInstallsIt)
{
    const QString token = signedIn();
    // Both old secrets are still valid for minutes, so their replacement comes from the purchase
    // and not from expiry.
    storeCredential(QStringLiteral("before-purchase"), minutesFromNow(10), minutesFromNow(20));
    storeRefreshToken(QStringLiteral("before-purchase"), minutesFromNow(60));
    drive(store().acquireLanguagePack(row(false)));

    EXPECT_TRUE(controlPlane.hasUnlocked(QStringLiteral("user-1"), QStringLiteral("pack_legal_zh")));
    // 300 left after a price of 200 means the account started with 500.
    EXPECT_EQ(store().wallet()->balanceCredits, 300);
    EXPECT_EQ(storedCredential()->apiKey, controlPlane.issuedCredentials().value(0).apiKey);
    EXPECT_NE(storedRefreshToken()->token, QStringLiteral("before-purchase"));
    EXPECT_TRUE(isInstalled());
    EXPECT_TRUE(packStore().isPackEnabled(QStringLiteral("pack_legal_zh")));
    EXPECT_TRUE(store().languagePackCatalog().value(0).unlocked);
    EXPECT_EQ(store().languagePackBusyID(), std::nullopt);
    EXPECT_EQ(store().languagePackMessage(), std::nullopt);
    for (const QByteArray &field : authorizations())
        EXPECT_EQ(field, "Bearer " + token.toUtf8());
}

TEST_F(LanguagePackFlowsTest, APurchaseThatEmptiesTheWalletRequestsNoCredentialButDownloads)
{
    signedIn();
    // Exactly the price: 200 - 200 leaves 0, which makes the wallet empty while the purchase
    // itself still succeeds.
    controlPlane.setBalance(QStringLiteral("user-1"), 200);
    storeCredential(QStringLiteral("before-purchase"), minutesFromNow(10), minutesFromNow(20));
    drive(store().acquireLanguagePack(row(false)));
    EXPECT_EQ(store().wallet()->walletStatus, Status::empty);
    EXPECT_FALSE(storedCredential());
    EXPECT_EQ(credentialRequests(), 0);
    EXPECT_TRUE(isInstalled());
}

TEST_F(LanguagePackFlowsTest, ALockedPackWithoutASessionAsksToSignIn)
{
    storeCredential(QStringLiteral("kept"), minutesFromNow(10), minutesFromNow(20));
    drive(store().acquireLanguagePack(row(false)));
    EXPECT_EQ(store().languagePackMessage(), QStringLiteral("Sign in first."));
    EXPECT_TRUE(store().languagePackMessageIsError());
    EXPECT_EQ(store().languagePackBusyID(), std::nullopt);
    // The refusal comes before any network traffic, and the stored credential is left alone.
    EXPECT_EQ(controlPlane.server().receivedCount(), 0);
    EXPECT_TRUE(storedCredential());
}

TEST_F(LanguagePackFlowsTest, AnUnlockedPackDownloadsWithTheSessionWhenThereIsOne)
{
    controlPlane.addPack({makeFree(legalPack(), QStringLiteral("pack_free")).toJson(), 0});
    LexiconCatalogItem free = lexicon::catalogItem(makeFree(legalPack(), QStringLiteral("pack_free")));
    drive(store().acquireLanguagePack(free));
    EXPECT_TRUE(packStore().isPackSynced(QStringLiteral("pack_free")));
    // Two requests without a purchase: the download and the catalogue refresh after it.
    EXPECT_EQ(authorizations(), (QList<QByteArray>{"none", "none"}));

    // Forgets the anonymous requests, so the next list holds the signed-in acquisition alone.
    controlPlane.server().clearReceived();
    const QString token = signedIn();
    drive(store().acquireLanguagePack(free));
    EXPECT_EQ(authorizations(), (QList<QByteArray>{"Bearer " + token.toUtf8(), "Bearer " + token.toUtf8()}));
    EXPECT_EQ(controlPlane.requestCount("POST", "/v1/language-packs/pack_free/purchase"), 0);
}

TEST_F(LanguagePackFlowsTest, OneAcquisitionAtATime)
{
    signedIn();
    // A QCoro task starts running when called, up to its first suspension, so the busy ID is
    // already set before anything drives it.
    QCoro::Task<void> first = store().acquireLanguagePack(row(false));
    EXPECT_EQ(store().languagePackBusyID(), QStringLiteral("pack_legal_zh"));
    // Another pack, asked for while the first is pending: it must end without a download instead
    // of queueing.
    drive(store().acquireLanguagePack(lexicon::builtInCatalogItems().value(0)));
    drive(std::move(first));
    EXPECT_EQ(controlPlane.requestCount("GET", "/v1/language-packs/pack_chinese_base_shorts/download"), 0);
    EXPECT_EQ(controlPlane.requestCount("POST", "/v1/language-packs/pack_legal_zh/purchase"), 1);
}

TEST_F(LanguagePackFlowsTest, AFailingCredentialRequestStopsBeforeTheDownload)
{
    signedIn();
    // The purchase precedes this request, so the pack stays unlocked on the control plane although
    // nothing is installed.
    controlPlane.failNext("POST", "/v1/inference-credentials", ScriptedAnswer::json(503, R"({"code":"issuer_down"})"));
    drive(store().acquireLanguagePack(row(false)));
    EXPECT_TRUE(controlPlane.hasUnlocked(QStringLiteral("user-1"), QStringLiteral("pack_legal_zh")));
    EXPECT_FALSE(isInstalled());
    // The answer carries no message, so its code is what the user sees.
    EXPECT_EQ(store().languagePackMessage(), QStringLiteral("issuer_down"));
    EXPECT_TRUE(store().languagePackMessageIsError());
    EXPECT_EQ(store().languagePackBusyID(), std::nullopt);
    EXPECT_TRUE(storedSession()) << "a pack failure never signs out";
}

TEST_F(LanguagePackFlowsTest, ACatalogueFailureAfterTheDownloadKeepsThePackInstalled)
{
    signedIn();
    const QList<LexiconCatalogItem> before = store().languagePackCatalog();
    controlPlane.failNext("GET", "/v1/language-packs/catalog", ScriptedAnswer::json(500, R"({"message":"Catalog down."})"));
    drive(store().acquireLanguagePack(row(false)));
    EXPECT_TRUE(isInstalled());
    EXPECT_TRUE(packStore().isPackEnabled(QStringLiteral("pack_legal_zh")));
    EXPECT_EQ(store().languagePackMessage(), QStringLiteral("Catalog down."));
    EXPECT_TRUE(store().languagePackMessageIsError());
    // Unlike a plain refresh that fails, this one leaves the rows as they were and reports an
    // error, not the built-in packs with a notice.
    EXPECT_EQ(store().languagePackCatalog(), before);
}

} // namespace
} // namespace quill::test
