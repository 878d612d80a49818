/*
 * Checks how chat requests are adapted to different providers: which token limit member to send,
 * which reasoning and routing members to add, and when a rejected request may be retried with the
 * other limit member. The rules are tested as plain functions over tables of inputs. The profile
 * store, which remembers the member that worked for a base URL and model, is tested over fake
 * preference suites. Its tests cover the key, the stored text and what a reader makes of a value
 * it does not know.
 */
#include "shared/engine/ChatCompatibilityProfileStore.h"
#include "shared/engine/ChatCompatibilityRules.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using P = BYOKProvider;
using T = TokenLimitParameter;

TEST(ChatCompatibilityRulesTest, PrefersMaxCompletionTokens)
{
    // The OpenAI host decides by itself, whatever the model, provider, letter case or surrounding
    // spaces. Elsewhere the model name counts only for openAICompatible: "  GPT-5-mini " qualifies
    // after trimming and case folding, while "o3" through openRouter does not. An unusable base
    // URL does not settle the answer, so "" with "o3-mini" is still true.
    const struct {
        const char *baseURL;
        const char *model;
        P provider;
        bool expected;
    } cases[] = {
        {"https://API.OPENAI.COM/v1", "anything", P::ark, true},
        {" https://api.openai.com ", "gpt-4o", P::openRouter, true},
        {"https://llm.example/v1", "  GPT-5-mini ", P::openAICompatible, true},
        {"https://llm.example/v1", "o1-preview", P::openAICompatible, true},
        {"https://llm.example/v1", "o4-mini", P::openAICompatible, true},
        {"https://llm.example/v1", "gpt-4.1", P::openAICompatible, false},
        {"https://openrouter.ai/api/v1", "o3", P::openRouter, false},
        {"https://ark.example/api/v3", "gpt-5", P::ark, false},
        {"not a url", "gpt-4", P::openAICompatible, false},
        {"", "o3-mini", P::openAICompatible, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(prefersMaxCompletionTokens(c.baseURL, c.model, c.provider), c.expected) << c.baseURL << " " << c.model;
}

TEST(ChatCompatibilityRulesTest, ProviderMembers)
{
    // One optional for each member a provider may add; an empty one means the member must stay
    // unset, not that it goes unchecked.
    struct Expected {
        std::optional<QString> thinking, reasoning, effort, sort;
    };
    // Allowing reasoning drops the added members for openRouter and openAICompatible, but ark gets
    // "disabled" either way. A routing suffix such as ":nitro", in either letter case, keeps the
    // latency sort from being added, while the "none" effort stays. For openAICompatible the model
    // version matters: gpt-5.6 gets an effort, gpt-5.5 does not.
    const struct {
        P provider;
        const char *model;
        bool allowsReasoning;
        Expected expected;
    } cases[] = {
        {P::ark, "doubao", false, {"disabled", {}, {}, {}}},
        {P::ark, "doubao", true, {"disabled", {}, {}, {}}},
        {P::openRouter, "x-ai/grok", false, {{}, "none", {}, "latency"}},
        {P::openRouter, "x-ai/grok:nitro", false, {{}, "none", {}, {}}},
        {P::openRouter, "x-ai/grok:NITRO", false, {{}, "none", {}, {}}},
        {P::openRouter, "x-ai/grok:floor", false, {{}, "none", {}, {}}},
        {P::openRouter, "x-ai/grok", true, {{}, {}, {}, {}}},
        {P::openAICompatible, "gpt-5.6-mini", false, {{}, {}, "none", {}}},
        {P::openAICompatible, "gpt-5.5", false, {{}, {}, {}, {}}},
        {P::openAICompatible, "gpt-5.6", true, {{}, {}, {}, {}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        ChatRequest request;
        request.model = c.model;
        applyProviderMembers(request, c.provider, c.allowsReasoning);
        // Three of the members are wrapped in structs and are unwrapped here, so that an unset
        // struct compares equal to an empty expectation; the effort is already a plain optional
        // string.
        EXPECT_EQ(request.thinking ? std::optional(request.thinking->type) : std::nullopt, c.expected.thinking);
        EXPECT_EQ(request.reasoning ? std::optional(request.reasoning->effort) : std::nullopt, c.expected.reasoning);
        EXPECT_EQ(request.reasoningEffort, c.expected.effort);
        EXPECT_EQ(request.provider ? std::optional(request.provider->sort) : std::nullopt, c.expected.sort);
    }
}

TEST(ChatCompatibilityRulesTest, TokenLimitRetryParameter)
{
    // Leaves out whatever a case does not pass, so each row shows which part of the error the
    // decision came from.
    const auto error = [](std::optional<QString> parameter, std::optional<QString> message,
                          std::optional<QString> rawBody = {}) {
        APIServiceError e;
        e.parameter = std::move(parameter);
        e.message = std::move(message);
        e.rawBody = std::move(rawBody);
        return e;
    };
    // A retry needs status 400 or 422 and an error that blames the member that was sent. A
    // matching parameter is enough by itself, in any letter case. Message or raw body text must
    // both name the member and reject it as unknown: "max_tokens must be at most 4096" complains
    // about the value, and the other member would not cure that. The last three rows show that the
    // status is decisive even when parameter and message both match.
    const struct {
        const char *name;
        int status;
        APIServiceError error;
        T sent;
        std::optional<T> expected;
    } cases[] = {
        {"param names the sent member", 400, error("MAX_TOKENS", {}), T::maxTokens, T::maxCompletionTokens},
        {"message calls it unrecognized", 422, error({}, "Unrecognized argument max_completion_tokens"),
         T::maxCompletionTokens, T::maxTokens},
        {"raw body says extra inputs", 422, error({}, {}, R"({"loc":["body","max_completion_tokens"],"msg":"Extra inputs are not permitted"})"),
         T::maxCompletionTokens, T::maxTokens},
        {"unsupported, names neither", 400, error({}, "unsupported value"), T::maxTokens, std::nullopt},
        {"param names the other member", 400, error("max_completion_tokens", "bad request"), T::maxTokens, std::nullopt},
        {"names it without rejecting it", 400, error({}, "max_tokens must be at most 4096"), T::maxTokens, std::nullopt},
        {"401", 401, error("max_tokens", "unsupported max_tokens"), T::maxTokens, std::nullopt},
        {"404", 404, error("max_tokens", "unsupported max_tokens"), T::maxTokens, std::nullopt},
        {"500", 500, error("max_tokens", "unsupported max_tokens"), T::maxTokens, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tokenLimitRetryParameter(c.status, c.error, c.sent), c.expected) << c.name;
}

TEST(ChatCompatibilityProfileStoreTest, KeysShareTrailingSlashesAndSpacesButNotLetterCase)
{
    const QString key = ChatCompatibilityProfileStore::storageKey("https://a.example/v1", "m");
    EXPECT_EQ(key, ChatCompatibilityProfileStore::storageKey(" https://a.example/v1// ", " m\n"));
    // The exact key is pinned because entries already stored under it could no longer be found if
    // the prefix, the newline between URL and model or the encoding changed.
    EXPECT_EQ(key, "chatCompatibility.v1.tokenLimit." + QByteArray("https://a.example/v1\nm").toBase64());
    // Letter case separates keys even in the host, unlike in the token limit rule above, which
    // ignores it there.
    EXPECT_NE(key, ChatCompatibilityProfileStore::storageKey("https://A.example/v1", "m"));
    EXPECT_NE(key, ChatCompatibilityProfileStore::storageKey("https://a.example/v1", "M"));
}

TEST(ChatCompatibilityProfileStoreTest, StoresInTheSharedSuiteAndReadsOnlyMemberNames)
{
    test::FakePreferenceSuites suites;
    const ChatCompatibilityProfileStore store = ChatCompatibilityProfileStore::forSharedSuite(suites);
    EXPECT_EQ(store.tokenLimitParameter("https://a.example", "m"), std::nullopt);

    // Written with a trailing slash and read back without one, so this also depends on both calls
    // normalising the URL in the same way.
    store.setTokenLimitParameter(T::maxCompletionTokens, "https://a.example/", "m");
    // Opened directly, past the store, to check the stored text itself and later to plant values
    // the store would not write.
    const auto shared = suites.open(kSharedSuiteName);
    const QString key = ChatCompatibilityProfileStore::storageKey("https://a.example", "m");
    EXPECT_EQ(shared->string(key).valueOr({}), "max_completion_tokens");
    // What one program learned, the other reads through its own store.
    EXPECT_EQ(ChatCompatibilityProfileStore::forSharedSuite(suites).tokenLimitParameter("https://a.example", "m"),
              T::maxCompletionTokens);

    // A member name that is not one of the two chat limits reads as if nothing had been learned,
    // so the caller gets no invalid parameter.
    shared->setString(key, "max_output_tokens");
    EXPECT_EQ(store.tokenLimitParameter("https://a.example", "m"), std::nullopt);
    // A value of the wrong type under the same key is treated the same way.
    shared->setInteger(key, 1);
    EXPECT_EQ(store.tokenLimitParameter("https://a.example", "m"), std::nullopt);
}

} // namespace
} // namespace quill
