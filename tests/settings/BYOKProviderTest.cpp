/*
 * Pins down how a provider is recognised, how its address, model and key are normalised, and how
 * AISettings keeps one active connection beside the stored ones. The helper tests run tables of
 * inputs through one function each. The settings tests start from arkWithKey(), whose padded
 * address and prefixed key make normalising visible. The active connection sits in baseURL, model
 * and apiKey, the others in byokProfiles and byokAPIKeys under the provider's raw name, and a
 * switch moves values between the two places.
 */
#include "shared/settings/AISettings.h"
#include "shared/settings/BYOKProvider.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using namespace BYOKProviders;
using P = BYOKProvider;

// The Ark models the tests expect. kMini is also Ark's default, so blank models and Doubao names
// without a known tier end up there.
const QString kMini = u"doubao-seed-2-0-mini-260428"_qs;
const QString kLite = u"doubao-seed-2-0-lite-260428"_qs;
const QString kPro = u"doubao-seed-2-0-pro-260215"_qs;

TEST(BYOKProvider, RawValuesAndDefaults)
{
    EXPECT_EQ(fromRawValue<BYOKProvider>(u"openRouter"_qs), P::openRouter);
    // Raw names match by exact case, so a stored name in another case counts as unknown.
    EXPECT_EQ(fromRawValue<BYOKProvider>(u"openrouter"_qs), std::nullopt);
    EXPECT_EQ(defaultBaseURL(P::ark), u"https://ark.cn-beijing.volces.com/api/v3");
    EXPECT_EQ(defaultBaseURL(P::openRouter), u"https://openrouter.ai/api/v1");
    EXPECT_EQ(defaultBaseURL(P::openAICompatible), u"https://api.openai.com/v1");
    EXPECT_EQ(defaultModel(P::ark), kMini);
    // OpenRouter has no model to fall back on. Qt compares null and empty strings as equal, so
    // this holds for either.
    EXPECT_EQ(defaultModel(P::openRouter), QString());
    EXPECT_EQ(modelPresets(P::ark).size(), 3);
    EXPECT_TRUE(modelPresets(P::openRouter).isEmpty());
}

TEST(BYOKProvider, InferredFromBaseURL)
{
    // The host decides, whatever its case and the blanks around the address. A subdomain such as
    // eu.openrouter.ai counts, but notopenrouter.ai does not, so comparing the end of the host
    // without the dot before it would break that row. Addresses with no recognised host, even an
    // empty one, give openAICompatible.
    const struct {
        const char16_t *url;
        P provider;
    } cases[] = {
        {u"https://ark.cn-beijing.volces.com/api/v3", P::ark},
        {u"https://ark.ap-southeast.bytepluses.com/api/v3", P::openAICompatible},
        {u"https://ark.cn-shanghai.volces.com/api/v3", P::ark},
        {u"  HTTPS://OpenRouter.AI/api/v1 \n", P::openRouter},
        {u"https://eu.openrouter.ai/api/v1", P::openRouter},
        {u"https://notopenrouter.ai/api/v1", P::openAICompatible},
        {u"ark.cn-beijing.volces.com/api/v3", P::openAICompatible}, // no scheme, no host
        {u"http://localhost:8080/v1", P::openAICompatible},
        {u"", P::openAICompatible},
        {u"::not a url::", P::openAICompatible},
    };
    for (const auto &c : cases)
        EXPECT_EQ(inferred(QString::fromUtf16(c.url)), c.provider) << QString::fromUtf16(c.url).toStdString();
}

TEST(BYOKProvider, NormalizedModel)
{
    // Absent and blank models take the provider's default. An Ark preset stays as it is, other
    // Doubao names map by the tier they contain, and an ep- id is just trimmed, keeping its case.
    // So doubao-1.5-pro-32k gives kPro through "-pro", while doubao-seed-1-6-flash has neither
    // "-pro" nor "-lite" and gives kMini. The other providers' names are trimmed and never mapped.
    const struct {
        std::optional<QString> model;
        P provider;
        QString expected;
    } cases[] = {
        {std::nullopt, P::ark, kMini},
        {u" \n"_qs, P::ark, kMini},
        {u" \n"_qs, P::openRouter, QString()},
        {kLite, P::ark, kLite},
        {u"DOUBAO-seed-2-0-lite-260428"_qs, P::ark, kLite}, // not exact: mapped by its name
        {u"doubao-1.5-pro-32k"_qs, P::ark, kPro},
        {u"Doubao-Seed-Lite-Pro"_qs, P::ark, kPro}, // "-pro" wins over "-lite"
        {u"doubao-seed-1-6-lite"_qs, P::ark, kLite},
        {u"doubao-seed-1-6-flash"_qs, P::ark, kMini},
        {u"  ep-20250101-AbC  "_qs, P::ark, u"ep-20250101-AbC"_qs},
        {u" doubao-pro "_qs, P::openAICompatible, u"doubao-pro"_qs},
        {u" openai/gpt-4o "_qs, P::openRouter, u"openai/gpt-4o"_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(normalizedModel(c.model, c.provider), c.expected) << c.model.value_or(u"<none>"_qs).toStdString();
}

TEST(BYOKProvider, NormalizedAPIKey)
{
    // For Ark the key starts at the last "ark-" in any case, and blanks and characters outside the
    // key's alphabet drop out, even in the middle: "Bearer ark-abc 123" becomes "ark-abc123".
    // Without that marker, or for another provider, the outer blanks go and the rest stays.
    const struct {
        QString key;
        P provider;
        QString expected;
    } cases[] = {
        {u"Bearer ark-abc 123\n"_qs, P::ark, u"ark-abc123"_qs},
        {u"Bearer ark-abc 123\n"_qs, P::openAICompatible, u"Bearer ark-abc 123"_qs},
        {u"ark-old ARK-New_1.x"_qs, P::ark, u"ARK-New_1.x"_qs}, // the later occurrence wins
        {u"\"ark-Key-é!9\""_qs, P::ark, u"ark-Key-9"_qs},
        {u"  sk-plain  "_qs, P::ark, u"sk-plain"_qs},
        {u"  sk-or-v1 "_qs, P::openRouter, u"sk-or-v1"_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(normalizedAPIKey(c.key, c.provider), c.expected) << c.key.toStdString();
}

TEST(BYOKProviderProfiles, StoredMapIsStrictAndUnknownProvidersAreDropped)
{
    // Decoding checks the shape of each entry, not its name, so gemini is still counted here and
    // goes only in the filter step.
    const auto map = decodeProfileMap(R"({"ark":{"baseURL":"u","model":"m"},"gemini":{"baseURL":"g","model":""}})");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->size(), 2);
    const BYOKProfileMap known = filterKnownProviderProfiles(*map);
    EXPECT_EQ(known.keys(), QStringList{u"ark"_qs});
    EXPECT_EQ(decodeProfileMap(encodeProfileMap(known)), known);

    // One entry with a missing field or a wrong type fails the whole map, even beside a valid ark
    // entry.
    EXPECT_FALSE(decodeProfileMap(R"({"ark":{"baseURL":"u"}})"));
    EXPECT_FALSE(decodeProfileMap(R"({"ark":{"baseURL":"u","model":"m"},"openRouter":{"model":"m"}})"));
    EXPECT_FALSE(decodeProfileMap(R"({"ark":"u"})"));
}

AISettings arkWithKey()
{
    AISettings settings;
    settings.serviceMode = ServiceMode::customKey;
    settings.baseURL = u" https://ark.cn-beijing.volces.com/api/v3 "_qs;
    settings.model = kPro;
    settings.apiKey = u"Bearer ark-1"_qs;
    return settings;
}

TEST(AISettingsProviders, SwitchingAwayAndBackRestoresTheProvider)
{
    AISettings settings = arkWithKey();
    // The outgoing Ark connection is stored in normalised form before the fields are refilled.
    // Nothing is stored for OpenRouter yet, so it gets its default address, no model and no key.
    settings.switchProvider(P::openRouter);
    EXPECT_EQ(settings.byokProviderID, u"openRouter");
    EXPECT_EQ(settings.baseURL, u"https://openrouter.ai/api/v1");
    EXPECT_EQ(settings.model, QString());
    EXPECT_EQ(settings.apiKey, QString());
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(settings.byokProfiles.value(u"ark"_qs),
              (BYOKProviderProfile{u"https://ark.cn-beijing.volces.com/api/v3"_qs, kPro}));
    EXPECT_EQ(settings.byokAPIKeys.value(u"ark"_qs), u"ark-1");

    settings.model = u"openai/gpt-4o"_qs;
    settings.apiKey = u"sk-or"_qs;
    settings.switchProvider(P::ark);
    EXPECT_EQ(settings.baseURL, u"https://ark.cn-beijing.volces.com/api/v3");
    EXPECT_EQ(settings.model, kPro);
    EXPECT_EQ(settings.apiKey, u"ark-1");
    EXPECT_EQ(settings.byokProfiles.value(u"openRouter"_qs),
              (BYOKProviderProfile{u"https://openrouter.ai/api/v1"_qs, u"openai/gpt-4o"_qs}));
    EXPECT_EQ(settings.serviceMode, ServiceMode::customKey);
}

TEST(AISettingsProviders, SwitchingToTheActiveProviderChangesNothing)
{
    const AISettings before = arkWithKey();
    AISettings settings = before;
    settings.switchProvider(P::ark);
    // Equality covers the padded address and the "Bearer " prefix too, so a switch that stored and
    // reloaded the active provider would fail here.
    EXPECT_EQ(settings, before);

    // An unknown stored provider name: the active one is inferred.
    settings.byokProviderID = u"gemini"_qs;
    EXPECT_EQ(settings.activeProvider(), P::ark);
    settings.activateProvider(P::openAICompatible);
    EXPECT_EQ(settings.baseURL, u"https://api.openai.com/v1");
    EXPECT_EQ(settings.model, QString());
    EXPECT_EQ(settings.apiKey, QString());
}

TEST(AISettingsProviders, MapsIncludingTheActiveProvider)
{
    AISettings settings = arkWithKey();
    settings.byokProfiles.insert(u"openRouter"_qs, BYOKProviderProfile{u" x "_qs, u" y "_qs});
    settings.byokAPIKeys.insert(u"openRouter"_qs, u" k "_qs);
    // The active connection is added in normalised form, while entries of inactive providers keep
    // their blanks. providerCredentials below trims those on reading instead.
    const BYOKProfileMap profiles = settings.profilesIncludingActive();
    EXPECT_EQ(profiles.value(u"ark"_qs), (BYOKProviderProfile{u"https://ark.cn-beijing.volces.com/api/v3"_qs, kPro}));
    EXPECT_EQ(profiles.value(u"openRouter"_qs), (BYOKProviderProfile{u" x "_qs, u" y "_qs})); // untouched
    const BYOKKeyMap keys = settings.apiKeysIncludingActive();
    EXPECT_EQ(keys.value(u"ark"_qs), u"ark-1");
    EXPECT_EQ(keys.value(u"openRouter"_qs), u" k "_qs);

    EXPECT_EQ(settings.providerCredentials(P::openRouter), (BYOKProviderCredentials{u"x"_qs, u"y"_qs, u"k"_qs}));
    // A provider with nothing stored answers with its default address and empty model and key.
    EXPECT_EQ(settings.providerCredentials(P::openAICompatible),
              (BYOKProviderCredentials{u"https://api.openai.com/v1"_qs, QString(), QString()}));
}

TEST(AISettingsProviders, ChangedProviders)
{
    const AISettings base = arkWithKey();
    AISettings blanks = base;
    blanks.baseURL = u"\thttps://ark.cn-beijing.volces.com/api/v3\n"_qs;
    // Both sides are compared after normalising, so other blanks around the same address are no
    // change.
    EXPECT_TRUE(base.changedProviders(blanks).empty());

    AISettings inactiveKey = base;
    inactiveKey.byokAPIKeys.insert(u"openRouter"_qs, u"sk-new"_qs);
    EXPECT_EQ(base.changedProviders(inactiveKey), BYOKProviderSet{P::openRouter});

    AISettings both = inactiveKey;
    both.model = kLite;
    // The model belongs to the active provider and the new key to an inactive one, so a single
    // comparison reports both.
    EXPECT_EQ(base.changedProviders(both), (BYOKProviderSet{P::ark, P::openRouter}));
}

} // namespace
} // namespace quill
