/*
 * Checks the account page's texts and small decisions by calling the rule functions directly,
 * without building a page or a window. Each test hands in settings, a wallet summary, an operation
 * or flags and compares the returned text, list or identifier, with an empty optional meaning that
 * there is nothing to show. Time comes from a manual clock and stored state from fake suites and a
 * fake keychain, so results do not shift with the day or the machine. The burn-rate test is the
 * one that needs an order of calls: it records a spending history first and then asks for the
 * line.
 */
#include "app/account/model/AccountPageRules.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/keychain/FakeKeychainStore.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace quill::test {
namespace {

// The language is handed to the functions with the copy, so one test can compare both languages
// without switching any global state.
const MacCopy kEnglish(MacInterfaceLanguage::english, {});
const MacCopy kChinese(MacInterfaceLanguage::simplifiedChinese, {});

// The URL and the key go in exactly as given, so a test can pass padded or blank values and see
// how the rule treats them. The model is a fixed valid one that tests overwrite where it matters.
AISettings ownKey(BYOKProvider provider, const QString &baseURL, const QString &key)
{
    AISettings settings;
    settings.serviceMode = ServiceMode::customKey;
    settings.byokProviderID = rawValue(provider);
    settings.baseURL = baseURL;
    settings.apiKey = key;
    settings.model = QStringLiteral("m1");
    return settings;
}

TEST(ModelListTaskIDTest, KeyedByProviderURLAndAHashOfTheKey)
{
    const AISettings base = ownKey(BYOKProvider::openRouter, " https://or.test/v1\n", " sk-secret ");
    const std::optional<QString> id = modelListTaskID(base);
    ASSERT_TRUE(id);
    // The URL went in with a leading space and a trailing newline. The separator right after "v1"
    // in the expected prefix matches only if both were trimmed.
    EXPECT_TRUE(id->startsWith(u"openRouter|https://or.test/v1|"));
    EXPECT_FALSE(id->contains(u"sk-secret")) << "the key never enters the identifier";

    // Provider and URL stay the same here, so the hash alone has to tell the two keys apart.
    AISettings otherKey = base;
    otherKey.apiKey = "sk-other";
    EXPECT_NE(modelListTaskID(otherKey), id);
    AISettings otherModel = base;
    otherModel.model = "m2";
    EXPECT_EQ(modelListTaskID(otherModel), id) << "the model is not part of it";

    AISettings managed = base;
    managed.serviceMode = ServiceMode::quillCard;
    AISettings blankKey = base;
    blankKey.apiKey = " \n";
    AISettings blankURL = base;
    blankURL.baseURL = "";
    // A key of nothing but whitespace counts as no key, just like an empty URL. The managed road
    // yields no identifier even though its own-key fields are still filled in.
    for (const AISettings &none : {managed, blankKey, blankURL})
        EXPECT_EQ(modelListTaskID(none), std::nullopt);
}

TEST(ModelPickerModelIDsTest, PresetsForArkThenFetchedThenCurrentTrimmedOnce)
{
    AISettings ark = ownKey(BYOKProvider::ark, "https://ark.test", "k");
    // The padded current model is already a preset once trimmed, so it is not added again. Of the
    // fetched names, the "pro" one repeats a preset, " y" becomes "y" and the empty one is
    // dropped, which leaves the three presets followed by "x" and "y".
    ark.model = " doubao-seed-2-0-lite-260428 ";
    EXPECT_EQ(modelPickerModelIDs(ark, {"x", "doubao-seed-2-0-pro-260215", " y", ""}),
              (QStringList{"doubao-seed-2-0-mini-260428", "doubao-seed-2-0-lite-260428", "doubao-seed-2-0-pro-260215",
                           "x", "y"}));
    AISettings router = ownKey(BYOKProvider::openRouter, "https://or.test", "k");
    // Without Ark there are no presets, and a blank current model adds no entry. The fetched order
    // is kept, not sorted: "b", "a", "b" gives "b", "a".
    router.model = "  ";
    EXPECT_EQ(modelPickerModelIDs(router, {"b", "a", "b"}), (QStringList{"b", "a"}));
    // With nothing fetched, the current model is still offered, so the list is not empty.
    router.model = "c/d";
    EXPECT_EQ(modelPickerModelIDs(router, {}), QStringList{"c/d"});
}

TEST(AccountTextsTest, BalanceAndPlanAmountsInTheDecimalStyle)
{
    // A fixed locale keeps the grouping comma in "14,000" independent of the machine's own locale.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(formattedCredits(QuillvaneWalletSummary{.balanceCredits = 14000}, english), u"14,000"_qs);
    // Zero is a known balance and is shown as a number; the dash is kept for a wallet that has not
    // been read.
    EXPECT_EQ(formattedCredits(QuillvaneWalletSummary{.balanceCredits = 0}, english), u"0"_qs);
    EXPECT_EQ(formattedCredits(std::nullopt, english), u"—"_qs);

    const QUrl page = creditsPageURL("https://quillvane.test");
    EXPECT_EQ(page.toString(), u"https://quillvane.test/settings/credits"_qs);
    const QList<CreditPlan> plans = creditPlans(kEnglish, english, page);
    ASSERT_EQ(plans.size(), 2);
    EXPECT_EQ(plans[0].id, u"lite-monthly"_qs);
    EXPECT_EQ(plans[0].detail, u"14,000 credits / month · unused expire at period end"_qs);
    EXPECT_TRUE(plans[0].disclosure);
    EXPECT_EQ(plans[1].detail, u"14,000 credits · never expires · no auto-renewal"_qs);
    EXPECT_EQ(plans[1].disclosure, std::nullopt);
    // The plan's name follows the language of the copy, even though the locale for numbers is
    // still English.
    EXPECT_EQ(creditPlans(kChinese, english, page)[1].name, u"Small 加油包"_qs);
}

TEST(AccountTextsTest, OperationTable)
{
    using Op = QuillvaneAccountOperation;
    // Each row goes through three functions, and each of them reacts to different operations: the
    // button to the two sign-in steps, the progress line to signing out and deleting, the
    // credential line to refreshing access. An operation that one function does not react to must
    // leave its idle text in place.
    const struct {
        std::optional<Op> operation;
        QString button;
        std::optional<QString> progress;
        QString credential; // with a stored credential
    } cases[] = {
        {Op::requestingCode, "Opening sign-in…", std::nullopt, "Access credential stored"},
        {Op::signingIn, "Waiting for browser confirmation…", std::nullopt, "Access credential stored"},
        {Op::refreshingAccess, "Sign In", std::nullopt, "Updating access credential…"},
        {Op::signingOut, "Sign In", "Local credentials removed. Revoking the server session…", "Access credential stored"},
        {Op::deletingAccount, "Sign In", "Local credentials removed. Deleting the account…", "Access credential stored"},
        {Op::refreshingBalance, "Sign In", std::nullopt, "Access credential stored"},
        {std::nullopt, "Sign In", std::nullopt, "Access credential stored"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(signInStatusText(c.operation, kEnglish), c.button);
        EXPECT_EQ(accountOperationProgressText(c.operation, kEnglish), c.progress);
        EXPECT_EQ(accessCredentialStatusText(c.operation, true, kEnglish), c.credential);
    }
    EXPECT_EQ(accessCredentialStatusText(std::nullopt, false, kEnglish), u"No access credential available"_qs);
    // A refresh in progress takes precedence over the missing credential, so the line does not say
    // that none is available while one is being fetched.
    EXPECT_EQ(accessCredentialStatusText(Op::refreshingAccess, false, kEnglish), u"Updating access credential…"_qs);

    EXPECT_EQ(deviceCodeLine("WDJB-MJHT", kEnglish), u"After signing in, confirm code WDJB-MJHT in your browser"_qs);
    EXPECT_EQ(deviceCodeLine("WDJB-MJHT", kChinese), u"在浏览器中登录后确认代码 WDJB-MJHT"_qs) << "nothing after the code";
}

// A road just chosen is told only where it cannot convert: what it needs,
// and going back only where the other road converts.
TEST(RoadNoticeTest, WhatTheRoadInForceNeedsAndTheWayBack)
{
    const ServiceMode account = ServiceMode::quillCard;
    const ServiceMode ownKey = ServiceMode::customKey;
    // The flag of the road in force decides whether there is a notice at all, and the other flag
    // whether the way back is added. The account road with false and true gets both sentences;
    // with false and false it gets the first alone.
    const struct {
        ServiceMode road;
        bool signedIn;
        bool ownKeyConnected;
        std::optional<QString> english;
    } cases[] = {
        {account, true, false, std::nullopt},
        {ownKey, false, true, std::nullopt},
        {account, false, true,
         u"Conversion now uses Quillvane Account, which is not signed in: sign in to convert. Or choose Your Own API Key again."_qs},
        {account, false, false, u"Conversion now uses Quillvane Account, which is not signed in: sign in to convert."_qs},
        {ownKey, true, false,
         u"Conversion now uses Your Own API Key, which has not passed a connection check: check the connection to "
         u"convert. Or choose Quillvane Account again."_qs},
        {ownKey, false, false,
         u"Conversion now uses Your Own API Key, which has not passed a connection check: check the connection to convert."_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(roadNotice(c.road, c.signedIn, c.ownKeyConnected, kEnglish), c.english);
    EXPECT_EQ(roadNotice(account, false, true, kChinese),
              u"转换现在使用 Quillvane 账号，但尚未登录：登录后才能转换。也可以重新选择“自带 API Key”。"_qs);
}

TEST(AccountTextsTest, AvatarTakesTheFirstCharacterWhole)
{
    // The letter is a whole user-perceived character, not one UTF-16 unit. The waving hand with
    // its skin tone is two code points and four units, and "e" with a combining accent keeps the
    // accent when raised to "E". Upper-casing can also lengthen the text, as "ß" becomes "SS".
    const struct {
        std::optional<QString> email;
        QString letter;
    } cases[] = {
        {"ada@example.test", "A"},
        {QStringLiteral(u"ßeta@example.test"), "SS"},
        {QStringLiteral(u"\U0001F44B\U0001F3FDhi@example.test"), QStringLiteral(u"\U0001F44B\U0001F3FD")},
        {QStringLiteral(u"e\u0301t\u00e9@example.test"), QStringLiteral(u"E\u0301")},
        {"", "U"},
        {std::nullopt, "U"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(avatarLetter(c.email), c.letter) << c.email.value_or("(none)").toStdString();
    // For an empty address the initial itself is absent; the "U" appears only in what avatarLetter
    // returns.
    EXPECT_EQ(accountInitial(""), std::nullopt);
}

// Holds a burn-rate record over fake suites and a manual clock, so the days of spending can be
// written down at once instead of waited for.
class BurnRateLineTest : public ::testing::Test {
protected:
    // Spends `perDay` credits a day over `days` days, ending now at `balance`.
    void history(int days, qint64 perDay, qint64 balance)
    {
        // Records from the oldest day to the present: history(3, 100, 6000) stores 6300, 6200,
        // 6100 and finally 6000 at the current time.
        for (int day = days; day >= 0; --day)
            burnRate.record(balance + perDay * day, clock.now().addDays(-day));
    }
    // The balance asked about is separate from the recorded ones, so a test can vary it while the
    // spending rate stays the same.
    QString line(qint64 balance, const MacCopy &copy = kEnglish)
    {
        return burnRateLine(QuillvaneWalletSummary{.balanceCredits = balance}, burnRate, clock.now(), copy);
    }

    // The suites must stay declared before burnRate, which is constructed from them; members are
    // initialised in order of declaration.
    FakePreferenceSuites suites;
    ManualClock clock;
    CreditsBurnRate burnRate{suites};
};

TEST_F(BurnRateLineTest, EstimateShownUpToSixtyDaysInEachLanguagesOrder)
{
    // Spending 100 a day from 6000 leaves 60 days, the last value still shown. A balance of 6100
    // gives 61 and drops the estimate, leaving only the fixed first part.
    history(3, 100, 6000);
    EXPECT_EQ(line(6000), u"1 credit = one standard conversion · About 60 days left at your last 3 days’ rate"_qs);
    EXPECT_EQ(line(6000, kChinese), u"1 积分 = 一次标准转换 · 按最近 3 天用量约可用 60 天"_qs);
    EXPECT_EQ(line(6100), u"1 credit = one standard conversion"_qs) << "61 days is past the estimate";
    // With no credits left, or no wallet at all, there is no estimate, although the history still
    // holds a rate.
    EXPECT_EQ(line(0), u"1 credit = one standard conversion"_qs);
    EXPECT_EQ(burnRateLine(std::nullopt, burnRate, clock.now(), kEnglish), u"1 credit = one standard conversion"_qs);
}

TEST(KeyExpiryLineTest, ExpiredSoonAndLater)
{
    const ManualClock clock;
    const QDateTime now = clock.now();
    // Builds a token of three parts joined by dots, with header and payload in unpadded base64url
    // and the expiry in whole seconds since the epoch. The last part is a constant that is not
    // computed from the others.
    const auto jwt = [](const QDateTime &expiry) {
        const QByteArray header = QByteArray(R"({"alg":"none"})").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        const QByteArray payload = QJsonDocument(QJsonObject{{"exp", double(expiry.toSecsSinceEpoch())}})
                                       .toJson(QJsonDocument::Compact)
                                       .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        return QString::fromLatin1(header + "." + payload + ".c2ln");
    };
    // Only the words around the date are compared, so the cases do not depend on how the date is
    // written. Three days ahead already asks for a replacement, while thirty days ahead only
    // states the expiry.
    const struct {
        QDateTime expiry;
        QString prefix;
        QString suffix;
        bool expired;
    } cases[] = {
        {now.addSecs(-3600), "This key expired ", ".", true},
        {now.addDays(3), "This key expires ", ". Replace it soon.", false},
        {now.addDays(30), "This key expires ", ".", false},
    };
    for (const auto &c : cases) {
        const AISettings settings = ownKey(BYOKProvider::ark, "https://ark.cn-beijing.volces.com/api/v3", jwt(c.expiry));
        const std::optional<KeyExpiryLine> line = keyExpiryLine(settings, now, kEnglish);
        // Stops the test if there is no line, since the checks below dereference it.
        ASSERT_TRUE(line) << c.prefix.toStdString();
        EXPECT_TRUE(line->text.startsWith(c.prefix)) << line->text.toStdString();
        EXPECT_TRUE(line->text.endsWith(c.suffix)) << line->text.toStdString();
        EXPECT_EQ(line->expired, c.expired);
    }
    // A readable expiry is not enough under OpenRouter, and an Ark key that is not such a token
    // has no expiry to show.
    EXPECT_EQ(keyExpiryLine(ownKey(BYOKProvider::openRouter, "https://or.test", jwt(now)), now, kEnglish), std::nullopt);
    EXPECT_EQ(keyExpiryLine(ownKey(BYOKProvider::ark, "https://ark.test", "plain-key"), now, kEnglish), std::nullopt);
}

TEST(ManagedModelTest, OptionsSelectionAndAliasFromTheBuiltInCatalogue)
{
    FakePreferenceSuites suites;
    FakeKeychainStore keychain;
    ManualClock clock;
    ConvertConfigCache configCache{ConvertConfigStore::defaultCopyText()};
    const SettingsContext context{suites, keychain, clock, configCache, ServiceOrigins{}, [] { return QStringList{"en"}; }};
    const ManagedInferenceConfig &catalogue = ManagedInferenceConfig::builtIn();
    const QList<ManagedModelOption> options = managedModelOptions(context, false);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(options.isEmpty());
    const QString defaultModel = catalogue.defaultRoute().modelId;

    AISettings settings;
    // Goes from model to alias and back for each option, which also requires that no two options
    // share an alias: the second would come back as the first or the other way round.
    for (const ManagedModelOption &option : options) {
        settings.cardModel = QStringLiteral(" ") + managedAliasForModel(option.id, context) + QStringLiteral("\n");
        EXPECT_EQ(selectedManagedModelID(settings, context), option.id) << "a padded alias still selects its model";
    }
    // Unknown names fall back to the default in both directions: an unknown alias selects the
    // default route's model, and an unknown model gets the alias of the default node and model.
    settings.cardModel = "no-such-alias";
    EXPECT_EQ(selectedManagedModelID(settings, context), defaultModel);
    EXPECT_EQ(managedAliasForModel("no-such-model", context),
              managedGatewayAlias(catalogue.defaultNodeId, catalogue.defaultModelId, context));
}

} // namespace
} // namespace quill::test
