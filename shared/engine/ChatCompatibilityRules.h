#pragma once

#include "platform/enums/EnumTable.h"
#include "shared/engine/AIWireFormat.h"
#include "shared/engine/OpenAIClientError.h"
#include "shared/settings/BYOKProvider.h"

#include <QString>

#include <optional>

namespace quill {

// The fixed rules that shape an own-key Chat Completions body for the
// provider and model in use. Managed (Responses) bodies carry none of this.

// Which member carries a Chat Completions body's token limit.
enum class TokenLimitParameter { maxTokens, maxCompletionTokens };
inline constexpr EnumTable<TokenLimitParameter, 2> kTokenLimitParameterCases{{
    {TokenLimitParameter::maxTokens, u"max_tokens"},
    {TokenLimitParameter::maxCompletionTokens, u"max_completion_tokens"},
}};
constexpr const auto &enumCases(TokenLimitParameter) { return kTokenLimitParameterCases; }

TokenLimitParameter otherTokenLimitParameter(TokenLimitParameter parameter);

// True when the service wants "max_completion_tokens": the public OpenAI API
// whatever the provider, or a generic service running a model of the gpt-5,
// o1, o3 or o4 families.
bool prefersMaxCompletionTokens(const QString &baseURL, const QString &model, BYOKProvider provider);

// Ark's thinking switch: "disabled" for Ark, always.
std::optional<QString> thinkingValue(BYOKProvider provider);
// OpenRouter's reasoning effort: "none" unless reasoning is allowed.
std::optional<QString> reasoningValue(BYOKProvider provider, bool allowsReasoning);
// "none" for a generic service's gpt-5.6 models when reasoning is not allowed.
std::optional<QString> reasoningEffortOverride(const QString &model, BYOKProvider provider, bool allowsReasoning);
// "latency" for OpenRouter when reasoning is not allowed, unless the model
// already names its own routing (":nitro", ":floor").
std::optional<QString> openRouterProviderSort(const QString &model, BYOKProvider provider, bool allowsReasoning);

// Sets the provider's members on a Chat Completions body.
void applyProviderMembers(ChatRequest &request, BYOKProvider provider, bool allowsReasoning);

// Recognises a 400 or 422 that rejects the token-limit member just sent and
// names the member to try instead; none for any other refusal.
std::optional<TokenLimitParameter> tokenLimitRetryParameter(int status, const APIServiceError &error,
                                                            TokenLimitParameter sent);

} // namespace quill
