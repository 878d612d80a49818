#include "tests/settings/SettingsFixture.h"

#include "platform/encoding/Encoding.h"
#include "shared/settings/AISettings.h"

#include <QJsonArray>

namespace quill {
namespace {

using L = InputLanguage;

QString token(const QByteArray &payloadJson, bool urlSafe = true)
{
    const QByteArray payload =
        urlSafe ? encoding::encodeBase64Url(payloadJson) : encoding::encodeBase64(payloadJson);
    return QString::fromLatin1(encoding::encodeBase64Url(R"({"alg":"HS256"})") + '.' + payload + ".c2ln");
}

QDateTime epoch(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

TEST(InspectAPIKeyExpiry, ReadsTheExpiryClaimOfATokenOnly)
{
    EXPECT_EQ(inspectAPIKeyExpiry(token(R"({"exp":1772353800})")), (APIKeyInspection{epoch(1772353800)}));
    EXPECT_EQ(inspectAPIKeyExpiry(u" \n"_qs + token(R"({"exp":1772353800.5})") + u"\t"_qs),
              (APIKeyInspection{QDateTime::fromMSecsSinceEpoch(1772353800500, Qt::UTC)}));
    // "?>" encodes to "Pz4" in the standard alphabet and "Pz4" / "-_" differences in the URL one.
    const QByteArray urlAlphabet = R"({"exp":1772353800,"n":"??>>"})";
    ASSERT_TRUE(encoding::encodeBase64Url(urlAlphabet).contains('_') || encoding::encodeBase64Url(urlAlphabet).contains('-'));
    EXPECT_TRUE(inspectAPIKeyExpiry(token(urlAlphabet)));
    EXPECT_TRUE(inspectAPIKeyExpiry(u"..."_qs + token(R"({"exp":1})").replace(u"."_qs, u".."_qs)));

    const QString none[] = {
        u"ark-0123456789abcdef"_qs,
        token(R"({"sub":"x"})"),
        token(R"({"exp":"1772353800"})"),
        token(R"({"exp":null})"),
        token(R"([1772353800])"),
        token(R"({"exp":1e300})"),
        token(R"({"exp":-1e300})"),
        token(R"({"exp":253402300800})"), // 10000-01-01
        u"a.%%%%.c"_qs,
        u"a.e30x.c"_qs, // a length that no padding can mend
        QString(),
    };
    for (const QString &key : none)
        EXPECT_EQ(inspectAPIKeyExpiry(key), std::nullopt) << key.toStdString();
    EXPECT_TRUE(inspectAPIKeyExpiry(token(R"({"exp":253402300799})")));
}

class KeyInspectionTest : public test::SettingsFixture {};

TEST_F(KeyInspectionTest, OnlyArkKeysInOwnKeyModeAreInspected)
{
    AISettings settings;
    settings.serviceMode = ServiceMode::customKey;
    settings.apiKey = token(R"({"exp":1772353800})");
    EXPECT_TRUE(settings.apiKeyInspection());
    settings.byokProviderID = u"openRouter"_qs;
    EXPECT_FALSE(settings.apiKeyInspection());
    settings.byokProviderID = u"unknown"_qs; // inferred from the Ark base URL
    EXPECT_TRUE(settings.apiKeyInspection());
    settings.baseURL = u"https://api.openai.com/v1"_qs;
    EXPECT_FALSE(settings.apiKeyInspection());
    settings.byokProviderID = u"ark"_qs;
    settings.serviceMode = ServiceMode::quillCard;
    EXPECT_FALSE(settings.apiKeyInspection());
}

TEST_F(KeyInspectionTest, ExpiryMessagesInBothLanguages)
{
    const QDateTime now = clock.now();
    const struct {
        QDateTime expiresAt;
        const char16_t *english;
        const char16_t *chinese;
    } cases[] = {
        {now, u"This key expired in 0 sec.", u"此 Key 已于0秒后过期"},
        {now.addDays(-2), u"This key expired 2 days ago.", u"此 Key 已于2天前过期"},
        {now.addSecs(-3 * 3600), u"This key expired 3 hr. ago.", u"此 Key 已于3小时前过期"},
        {now.addDays(6), u"This key expires in 6 days. Replace it soon.", u"此 Key 6天后到期，建议尽快更换"},
        {now.addSecs(7 * 86400 - 1), u"This key expires in 6 days. Replace it soon.",
         u"此 Key 6天后到期，建议尽快更换"},
        {now.addSecs(5 * 3600), u"This key expires in 5 hr. Replace it soon.", u"此 Key 5小时后到期，建议尽快更换"},
        {now.addDays(8), u"This key expires in 1 wk.", u"此 Key 约1周后到期"},
        {now.addMonths(2).addDays(3), u"This key expires in 2 mo.", u"此 Key 约2个月后到期"},
        {now.addYears(1), u"This key expires in 1 yr.", u"此 Key 约1年后到期"},
    };
    for (const auto &c : cases) {
        const APIKeyInspection inspection{c.expiresAt};
        suites.standardSuite()->seed(kInterfaceLanguageKey, u"english"_qs);
        EXPECT_EQ(inspection.expiryMessage(context().texts(), now), QString::fromUtf16(c.english));
        suites.standardSuite()->seed(kInterfaceLanguageKey, u"simplifiedChinese"_qs);
        EXPECT_EQ(inspection.expiryMessage(context().texts(), now), QString::fromUtf16(c.chinese));
    }
    // A moment that is not a date describes nothing (and returns).
    EXPECT_EQ(RelativeDateFormatter(u"en_US"_qs).localizedString(QDateTime(), now), QString());
    EXPECT_EQ(RelativeDateFormatter(u"en_US"_qs).localizedString(now, QDateTime()), QString());
}

TEST_F(KeyInspectionTest, ActiveModelLabel)
{
    AISettings settings;
    settings.serviceMode = ServiceMode::customKey;
    settings.model = u" doubao-seed-2-0-pro-260215 "_qs;
    EXPECT_EQ(settings.activeModelLabel(context()), u"Pro");
    settings.model = u"ep-2025"_qs;
    EXPECT_EQ(settings.activeModelLabel(context()), u"Ark");
    settings.byokProviderID = u"openRouter"_qs;
    settings.model = u"doubao-seed-2-0-pro-260215"_qs; // presets are Ark's alone
    EXPECT_EQ(settings.activeModelLabel(context()), u"OpenRouter");
    settings.byokProviderID = u"?"_qs;
    settings.baseURL = u"http://localhost:1234/v1"_qs;
    EXPECT_EQ(settings.activeModelLabel(context()), u"OpenAI-compatible");

    settings.serviceMode = ServiceMode::quillCard;
    settings.cardModel = u"quillvane-convert-asia-deepseek"_qs;
    EXPECT_EQ(settings.activeModelLabel(context()), u"DeepSeek V4 Flash");
    settings.cardModel = u"no-such-alias"_qs;
    EXPECT_EQ(settings.activeModelLabel(context()), u"Seed 2.0 Mini");

    useConfig([](QJsonObject &document) {
        QJsonObject managed = document.value(u"managed_inference").toObject();
        managed.insert(u"models"_qs, QJsonArray{});
        document.insert(u"managed_inference"_qs, managed);
    });
    EXPECT_EQ(settings.activeModelLabel(context()), u"seed-2.0-mini"); // no option: the model id
}

TEST_F(KeyInspectionTest, DisplayNamesFollowTheInterfaceLanguage)
{
    EXPECT_EQ(displayName(L::greek, context()), u"Ελληνικά (Greeklish)");
    EXPECT_EQ(displayName(L::english, context()), u"English");
    // 简体中文 chosen on an English system.
    suites.standardSuite()->seed(kInterfaceLanguageKey, u"simplifiedChinese"_qs);
    EXPECT_EQ(displayName(L::greek, context()), u"希腊语");
    EXPECT_EQ(displayName(L::chinese, context()), u"中文（拼音）");
    // English chosen on a Chinese system.
    preferredLanguages = {u"zh-CN"_qs};
    suites.standardSuite()->seed(kInterfaceLanguageKey, u"english"_qs);
    EXPECT_EQ(displayName(L::greek, context()), u"Ελληνικά (Greeklish)");
    suites.standardSuite()->seed(kInterfaceLanguageKey, u"simplifiedChinese"_qs);

    // Without document names: the built-in name in the interface language.
    useConfig([](QJsonObject &document) {
        QJsonArray languages;
        for (const QJsonValue &value : document.value(u"languages").toArray()) {
            QJsonObject language = value.toObject();
            language.remove(u"display_name"_qs);
            language.remove(u"example"_qs);
            if (language.value(u"id").toString() == u"hindi")
                language.insert(u"example"_qs, QJsonObject{{u"input"_qs, u""_qs}, {u"output"_qs, u""_qs}});
            languages.append(language);
        }
        document.insert(u"languages"_qs, languages);
    });
    EXPECT_EQ(displayName(L::hindi, context()), u"印地语");
    suites.standardSuite()->seed(kInterfaceLanguageKey, u"english"_qs);
    EXPECT_EQ(displayName(L::hindi, context()), u"Hindi (Latin)");
    EXPECT_EQ(exampleInput(L::german, context()), std::pair(u"grusse"_qs, u"Grüße"_qs));
    EXPECT_EQ(exampleInput(L::hindi, context()), std::pair(QString(), QString())); // the document's, even empty
    EXPECT_EQ(exampleInput(L::english, context()), std::nullopt);
}

TEST_F(KeyInspectionTest, LanguageGroups)
{
    const QList<L> scriptFallback = {L::chinese, L::japanese, L::hindi, L::arabic, L::russian, L::greek};
    EXPECT_EQ(inputLanguages(u"script"_qs, {}, context()), scriptFallback);
    EXPECT_EQ(inputLanguages(u"accent"_qs, {}, context()),
              (QList<L>{L::spanish, L::french, L::portuguese, L::german, L::italian}));
    EXPECT_EQ(inputLanguages(u"Tone"_qs, {L::vietnamese}, context()), QList<L>{L::vietnamese});

    useConfig([](QJsonObject &document) {
        QJsonArray languages;
        for (const QJsonValue &value : document.value(u"languages").toArray()) {
            QJsonObject language = value.toObject();
            if (language.value(u"group").toString() == u"script")
                language.insert(u"id"_qs, u"klingon"_qs);
            languages.append(language);
        }
        document.insert(u"languages"_qs, languages);
    });
    EXPECT_EQ(inputLanguages(u"script"_qs, scriptFallback, context()), scriptFallback);
}

TEST_F(KeyInspectionTest, ManagedGatewayAliasFallsBackStepByStep)
{
    useConfig([](QJsonObject &document) {
        QJsonObject managed = document.value(u"managed_inference").toObject();
        const auto route = [](const char16_t *node, const char16_t *model, const char16_t *alias) {
            return QJsonObject{{u"node_id"_qs, QString::fromUtf16(node)},
                               {u"model_id"_qs, QString::fromUtf16(model)},
                               {u"gateway_alias"_qs, QString::fromUtf16(alias)}};
        };
        managed.insert(u"routes"_qs, QJsonArray{route(u"singapore", u"seed-2.0-mini", u"sg-mini"),
                                                route(u"singapore", u"glm-4.7", u"sg-glm"),
                                                route(u"tokyo", u"glm-4.7", u"tk-glm"),
                                                route(u"tokyo", u"grok-4.20", u"tk-grok"),
                                                route(u"frankfurt", u"seed-2.0-mini", u"fr-mini")});
        document.insert(u"managed_inference"_qs, managed);
    });
    EXPECT_EQ(managedGatewayAlias(u"tokyo"_qs, u"grok-4.20"_qs, context()), u"tk-grok");
    EXPECT_EQ(managedGatewayAlias(u"frankfurt"_qs, u"glm-4.7"_qs, context()), u"fr-mini"); // the default model
    EXPECT_EQ(managedGatewayAlias(u"tokyo"_qs, u"deepseek-v4-flash"_qs, context()), u"tk-glm"); // first on node
    EXPECT_EQ(managedGatewayAlias(u"mars"_qs, u"glm-4.7"_qs, context()), u"sg-mini"); // the default route
}

} // namespace
} // namespace quill
