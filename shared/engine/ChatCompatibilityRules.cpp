/*
 * Decides which provider-specific members a Chat Completions body carries and which member holds
 * its token limit. The rules keep no state between calls, and those that yield an optional string
 * answer none when their member is to be left out; applyProviderMembers gathers them into the
 * request. The token limit is handled apart: prefersMaxCompletionTokens chooses from URL, model
 * and provider, and tokenLimitRetryParameter reads a refusal to see whether the other name is
 * worth a try.
 */
#include "ChatCompatibilityRules.h"

#include "platform/text/Text.h"

#include <QUrl>

namespace quill {
namespace {

const QString kPublicOpenAIHost = QStringLiteral("api.openai.com");

QString preparedModel(const QString &model)
{
    return text::lowercasedRoot(text::trimmingWhitespaceAndNewlines(model));
}

bool startsWithAny(const QString &text, std::initializer_list<const char16_t *> prefixes)
{
    for (const char16_t *prefix : prefixes) {
        if (text.startsWith(QStringView(prefix)))
            return true;
    }
    return false;
}

} // namespace

TokenLimitParameter otherTokenLimitParameter(TokenLimitParameter parameter)
{
    return parameter == TokenLimitParameter::maxTokens ? TokenLimitParameter::maxCompletionTokens
                                                       : TokenLimitParameter::maxTokens;
}

bool prefersMaxCompletionTokens(const QString &baseURL, const QString &model, BYOKProvider provider)
{
    const QUrl url(text::trimmingWhitespaceAndNewlines(baseURL));
    // A base URL without a scheme, such as "api.openai.com/v1", parses as a bare path with an
    // empty host, so only the model rule below can still answer true for it.
    if (url.isValid() && !url.host().isEmpty() && text::lowercasedRoot(url.host()) == kPublicOpenAIHost)
        return true;
    // A prefix test on the trimmed, lowercased name: " GPT-5-mini" matches, "openai/gpt-5" does
    // not.
    return provider == BYOKProvider::openAICompatible && startsWithAny(preparedModel(model), {u"gpt-5", u"o1", u"o3", u"o4"});
}

std::optional<QString> thinkingValue(BYOKProvider provider)
{
    if (provider == BYOKProvider::ark)
        return QStringLiteral("disabled");
    return std::nullopt;
}

std::optional<QString> reasoningValue(BYOKProvider provider, bool allowsReasoning)
{
    if (provider == BYOKProvider::openRouter && !allowsReasoning)
        return QStringLiteral("none");
    return std::nullopt;
}

std::optional<QString> reasoningEffortOverride(const QString &model, BYOKProvider provider, bool allowsReasoning)
{
    if (!allowsReasoning && provider == BYOKProvider::openAICompatible && preparedModel(model).startsWith(u"gpt-5.6"))
        return QStringLiteral("none");
    return std::nullopt;
}

std::optional<QString> openRouterProviderSort(const QString &model, BYOKProvider provider, bool allowsReasoning)
{
    if (provider != BYOKProvider::openRouter || allowsReasoning)
        return std::nullopt;
    const QString prepared = preparedModel(model);
    if (prepared.endsWith(u":nitro") || prepared.endsWith(u":floor"))
        return std::nullopt;
    return QStringLiteral("latency");
}

void applyProviderMembers(ChatRequest &request, BYOKProvider provider, bool allowsReasoning)
{
    if (const auto thinking = thinkingValue(provider))
        request.thinking = ResponsesThinking{*thinking};
    if (const auto effort = reasoningValue(provider, allowsReasoning))
        request.reasoning = ChatReasoning{*effort};
    // Assigned outright, so none clears an earlier value, whereas the other three members keep
    // what the request held. The request's model must be set before this call.
    request.reasoningEffort = reasoningEffortOverride(request.model, provider, allowsReasoning);
    if (const auto sort = openRouterProviderSort(request.model, provider, allowsReasoning))
        request.provider = ChatProviderPreferences{*sort};
}

std::optional<TokenLimitParameter> tokenLimitRetryParameter(int status, const APIServiceError &error,
                                                            TokenLimitParameter sent)
{
    if (status != 400 && status != 422)
        return std::nullopt;
    const QString sentName = rawValue(sent);
    const TokenLimitParameter other = otherTokenLimitParameter(sent);
    // A parameter named by the error is enough by itself, with no rejection wording needed.
    if (error.parameter && text::lowercasedRoot(*error.parameter) == sentName)
        return other;

    QStringList present;
    for (const std::optional<QString> *field : {&error.message, &error.rawBody}) {
        if (*field)
            present.append(**field);
    }
    const QString errorText = text::lowercasedRoot(present.join(u' '));
    // Neither name contains the other, so an error that mentions only the member not sent stops
    // here.
    if (!errorText.contains(sentName))
        return std::nullopt;
    // The name alone proves little: "max_tokens must be at least 1" objects to the value, not the
    // member, so one of these words must appear too.
    static const QStringList kRejectionWords{
        QStringLiteral("unsupported"),  QStringLiteral("unknown"),     QStringLiteral("unrecognized"),
        QStringLiteral("not permitted"), QStringLiteral("not allowed"), QStringLiteral("extra field"),
        QStringLiteral("extra inputs"), QStringLiteral("unexpected"),
    };
    for (const QString &word : kRejectionWords) {
        if (errorText.contains(word))
            return other;
    }
    return std::nullopt;
}

} // namespace quill
