/*
 * Carries one completion from request to checked answer. `complete` hands a copy of the client to
 * `run`, which picks the token-limit member, has the managed credential read and calls `send`;
 * that builds the HTTP request, awaits the network and gives the response to
 * `decodeModelResponse`. A refusal by HTTP status goes to `retryOwnKey` or `retryManaged`, which
 * may send once more; a success is noted for later requests. Copies of a client share one
 * credential slot, which has to be filled before a managed request is built.
 */
#include "OpenAIResponsesClient.h"

#include "platform/encoding/Encoding.h"
#include "platform/http/HttpRequestPolicy.h"
#include "platform/log/Loggers.h"
#include "platform/text/Text.h"
#include "shared/engine/AIWireFormat.h"
#include "shared/engine/ConversionLog.h"
#include "shared/engine/ConversionOutputValidator.h"
#include "shared/engine/ManagedAIConnectionWarmState.h"
#include "shared/engine/PatternCheck.h"
#include "shared/engine/ReasoningBlockStrip.h"

namespace quill {
namespace {

using Kind = OpenAIClientError::Kind;

// Null when the failure holds another alternative of the variant. The pointer aims into `failure`,
// so it must not outlive that object.
const OpenAIClientError *clientError(const AIClientFailure &failure)
{
    return std::get_if<OpenAIClientError>(&failure);
}

// True also guarantees that `clientError` is not null for the same failure; callers dereference it
// on that strength.
bool isHttpStatus(const AIClientFailure &failure)
{
    const OpenAIClientError *error = clientError(failure);
    return error && error->kind == Kind::httpStatus;
}

// The shape both wire formats are reduced to, so the checks that follow need not know which road
// the answer took.
struct AnswerText {
    QString text;
    std::optional<qint64> promptTokens;
    std::optional<qint64> completionTokens;
};

// The road alone picks the format; the body is not probed. A body that does not decode gives its
// decoding error, which `run` does not retry.
json::Decoded<AnswerText> decodeAnswer(AIRoad road, const QByteArray &body)
{
    if (road == AIRoad::managed) {
        const json::Decoded<ResponsesResponse> response = ResponsesResponse::decode(body);
        if (!response)
            return std::unexpected(response.error());
        // A missing usage block is no error: a default one stands in and the answer is kept. The
        // Responses format's input and output counts take the places of prompt and completion
        // counts.
        const ResponsesUsage usage = response->usage.value_or(ResponsesUsage{});
        return AnswerText{response->text(), usage.inputTokens, usage.outputTokens};
    }
    const json::Decoded<ChatResponse> response = ChatResponse::decode(body);
    if (!response)
        return std::unexpected(response.error());
    const ChatUsage usage = response->usage.value_or(ChatUsage{});
    return AnswerText{response->text(), usage.promptTokens, usage.completionTokens};
}

using UnsafeOutput = OpenAIClientError::UnsafeOutput;

// Characters that belong in no text shown or written into a field: control
// characters other than tab, LF and CR (C0 and C1; a NUL never gets here: an
// answer holding one does not decode), DEL, noncharacters, and the
// bidirectional embedding, override and isolate controls, which reorder the
// text around them unseen. The left-to-right and right-to-left marks stay
// allowed: Arabic and Hebrew text needs them.
std::optional<UnsafeOutput> unfitCharacter(char32_t c)
{
    // Tested first, because these three lie below 0x20 and the range check further down would
    // refuse them.
    if (c == u'\t' || c == u'\n' || c == u'\r')
        return std::nullopt;
    if (c == 0x7F)
        return UnsafeOutput::deleteCharacter;
    if (c < 0x20 || (c >= 0x80 && c <= 0x9F))
        return UnsafeOutput::controlCharacter;
    // The mask ignores the lowest bit and the plane, so it catches the last two code points of
    // every plane: 0x1FFFE and 0x1FFFF both give 0xFFFE, while 0xFFFD gives 0xFFFC and passes.
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
        return UnsafeOutput::noncharacter;
    // The two direction marks, 0x200E and 0x200F, lie outside both ranges, which is how they stay
    // allowed.
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
        return UnsafeOutput::bidiControl;
    return std::nullopt;
}

// The first unfit character's kind, if the text holds one.
std::optional<UnsafeOutput> unfitCharacter(QStringView text)
{
    // Walks code points, not UTF-16 units. U+1FFFE arrives as the pair D83F DFFE, and neither half
    // would be refused on its own.
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // The bound check keeps a high surrogate at the very end from reading past the text. For a
        // full pair the extra increment steps over the low half.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (const std::optional<UnsafeOutput> unfit = unfitCharacter(c))
            return unfit;
    }
    return std::nullopt;
}

// Leading reasoning blocks are cut; any tag left over, an unfit character,
// or a check that could not finish, refuses the answer.
std::expected<QString, OpenAIClientError> cleanedAnswer(const QString &text)
{
    // Serves two refusals: the strip that hit its limit and the tag left over. A strip that did
    // not finish cannot tell whether markup remains, so it counts as if some did.
    const auto unsafe = std::unexpected(OpenAIClientError::unsafeModelOutput(UnsafeOutput::reasoningMarkup));
    const RegexResult<QString> stripped = stripLeadingReasoningBlocks(text);
    if (!stripped) {
        logRegexLimit(QStringLiteral("reasoning.strip"), stripped.error(), text.size());
        return unsafe;
    }
    if (*stripped != text)
        logs::conversion().notice(QStringLiteral("modelOutputSanitized"),
                               {{QStringLiteral("reason"), QStringLiteral("leadingReasoningBlock")}});
    // Run on the stripped text, so the blocks just cut do not count against the answer, while a
    // tag further in does.
    if (matchesOrFails(ConversionOutputValidator::reasoningTagPattern(), *stripped, QStringLiteral("reasoning.tag")))
        return unsafe;
    // Also sees only what is left after the strip; an unfit character inside a cut block does not
    // refuse the answer.
    if (const std::optional<UnsafeOutput> unfit = unfitCharacter(*stripped)) {
        logs::conversion().notice(QStringLiteral("modelOutputRefused"), {{QStringLiteral("reason"), rawValue(*unfit)}});
        return std::unexpected(OpenAIClientError::unsafeModelOutput(*unfit));
    }
    // Judged after the strip, so an answer made of nothing but reasoning blocks counts as empty.
    if (text::isBlank(*stripped))
        return std::unexpected(OpenAIClientError::of(Kind::emptyResponse));
    return *stripped;
}

} // namespace

OpenAIResponsesClient::OpenAIResponsesClient(AISettings settings, AIClientServices services)
    : m_settings(std::move(settings)), m_services(std::move(services))
{
}

OpenAIResponsesClient::OpenAIResponsesClient(AISettings settings, AIClientServices services,
                                             ManagedCredentialRead managedCredential)
    : OpenAIResponsesClient(std::move(settings), std::move(services))
{
    // The slot now counts as read even if this read found no credential, so the first request does
    // not go to the keychain again.
    m_managedCredential->read = std::move(managedCredential);
}

// Takes the client by value to keep it alive across the suspension. The result still reaches the
// caller, because the slot is held by a shared pointer.
QCoro::Task<void> OpenAIResponsesClient::readManagedCredential(OpenAIResponsesClient client, bool again)
{
    // There are two levels of absence: an empty slot means not read yet, an empty read means none
    // was found. Only the first leads to a read here, unless `again` is set.
    if (client.road() != AIRoad::managed || (client.m_managedCredential->read && !again))
        co_return;
    ManagedCredentialRead read = co_await readManagedCredentialAsync(&client.m_services.context.keychain);
    client.m_managedCredential->read = std::move(read);
}

AIRoad OpenAIResponsesClient::road() const
{
    // Any service mode other than `quillCard` counts as own key. Body format, endpoint, retry rule
    // and decoding each ask this, so they agree within one client.
    return m_settings.serviceMode == ServiceMode::quillCard ? AIRoad::managed : AIRoad::ownKey;
}

QCoro::Task<CompletionResult> OpenAIResponsesClient::complete(CompletionRequest request) const
{
    // `run` is static and takes the client by value, so the copy lives in its coroutine frame and
    // the caller may drop this object while the request is in flight.
    return run(*this, std::move(request));
}

TokenLimitParameter OpenAIResponsesClient::firstTokenLimit(const QString &baseURL, const QString &model) const
{
    // What an earlier success stored wins over the rule below, so a member the service has already
    // refused is not tried first again.
    if (const auto stored = m_services.compatibilityStore.tokenLimitParameter(baseURL, model))
        return *stored;
    return prefersMaxCompletionTokens(baseURL, model, m_settings.activeProvider()) ? TokenLimitParameter::maxCompletionTokens
                                                                                    : TokenLimitParameter::maxTokens;
}

QCoro::Task<CompletionResult> OpenAIResponsesClient::run(OpenAIResponsesClient client, CompletionRequest request)
{
    // The token-limit member shapes own-key bodies only; it is learned per
    // base URL and model as the settings hold them.
    const bool ownKey = client.road() == AIRoad::ownKey;
    // The trimmed model and the untrimmed base URL form the key of the compatibility store. The
    // same pair must serve the lookup here and both writes, or a learned member would not be
    // found.
    const QString model = text::trimmingWhitespaceAndNewlines(client.m_settings.model);
    const QString baseURL = client.m_settings.baseURL;
    // On the managed road the value is a mere filler: `buildRequest` does not look at it there.
    const TokenLimitParameter tokenLimit = ownKey ? client.firstTokenLimit(baseURL, model) : TokenLimitParameter::maxTokens;

    // Has to finish before `send`, since `buildRequest` is no coroutine and takes the slot as it
    // finds it.
    co_await readManagedCredential(client, false);
    // The request is copied, not moved, because a retry needs it again.
    CompletionResult first = co_await send(client, request, tokenLimit);
    if (first) {
        if (ownKey) {
            client.m_services.compatibilityStore.setTokenLimitParameter(tokenLimit, baseURL, model);
        } else if (const std::optional<ManagedCredentialRead> &managed = client.m_managedCredential->read;
                   managed && *managed) {
            // Against the credential this request carried: no second read.
            client.m_services.refreshGate.refreshManagedCredentialIfDue(**managed);
        }
        co_return first;
    }
    // Only a refusal of the service is retried: never a transport failure,
    // an unreadable answer or a check of our own.
    if (!isHttpStatus(first.error()))
        co_return first;
    const OpenAIClientError rejection = *clientError(first.error());
    if (ownKey)
        co_return co_await retryOwnKey(client, std::move(request), tokenLimit, rejection, baseURL, model);
    co_return co_await retryManaged(client, std::move(request), tokenLimit, rejection);
}

// Returns the first refusal unchanged when the service's error gives no cause to switch members.
// Otherwise the second attempt's result stands, whether success or failure.
QCoro::Task<CompletionResult> OpenAIResponsesClient::retryOwnKey(OpenAIResponsesClient client, CompletionRequest request,
                                                                 TokenLimitParameter sent, OpenAIClientError rejection,
                                                                 QString baseURL, QString model)
{
    const std::optional<TokenLimitParameter> other =
        tokenLimitRetryParameter(rejection.status, rejection.serviceError, sent);
    if (!other)
        co_return std::unexpected(rejection);
    CompletionResult second = co_await send(client, std::move(request), *other);
    // Stored only once the service accepted it. If `maxTokens` was refused and
    // `maxCompletionTokens` worked, the next completion for this pair starts with
    // `maxCompletionTokens` and needs one request.
    if (second)
        client.m_services.compatibilityStore.setTokenLimitParameter(*other, baseURL, model);
    co_return second;
}

QCoro::Task<CompletionResult> OpenAIResponsesClient::retryManaged(OpenAIResponsesClient client, CompletionRequest request,
                                                                  TokenLimitParameter sent, OpenAIClientError rejection)
{
    // A refusal that does not call for a new credential goes back as it came, without a renewal.
    if (!shouldRefreshManagedCredential(rejection.status, rejection.serviceError))
        co_return std::unexpected(rejection);
    logs::conversion().notice(QStringLiteral("managedCredentialRejected"),
                           {{QStringLiteral("status"), QString::number(rejection.status)},
                            {QStringLiteral("action"), QStringLiteral("refreshing")}});
    // Awaited despite its name: the second attempt must not be built before the renewal has
    // settled, or it would carry the refused credential.
    const bool refreshed = co_await client.m_services.refreshGate.runBackgroundRenewal();
    if (!refreshed) {
        // Without a renewal, a 401 means there is no credential to go on with and is reported as
        // such; another status keeps its own refusal.
        if (rejection.status == 401)
            co_return std::unexpected(OpenAIClientError::managedCredentialUnavailable(rejection.serviceError));
        co_return std::unexpected(rejection);
    }
    // The renewal stored a new credential: this attempt, and the action's
    // later ones, carry it.
    co_await readManagedCredential(client, true);
    CompletionResult second = co_await send(client, std::move(request), sent);
    // A 401 for the renewed credential too becomes the credential error, as there is no third
    // attempt. Other failures of the second attempt are returned as they are.
    if (!second && isHttpStatus(second.error()) && clientError(second.error())->status == 401)
        co_return std::unexpected(
            OpenAIClientError::managedCredentialUnavailable(clientError(second.error())->serviceError));
    co_return second;
}

// One attempt. Failures of building, transport and decoding keep their own kind in the shared
// result type, which is what lets `run` tell a refusal of the service from the rest.
QCoro::Task<CompletionResult> OpenAIResponsesClient::send(OpenAIResponsesClient client, CompletionRequest request,
                                                          TokenLimitParameter tokenLimit)
{
    // Made anew for each attempt, so a retry can be told from the request before it. The header
    // and the timed request carry the same id.
    const QString requestID = encoding::lowercaseUuid();
    std::expected<HttpRequest, AIClientFailure> built = client.buildRequest(request, tokenLimit, requestID);
    if (!built)
        co_return std::unexpected(built.error());
    QString route = rawValue(client.road());
    HttpResult result = co_await performTimedRequest(client.m_services.network, std::move(*built), std::move(route), requestID,
                                                     request.cancellation);
    // Absent only when no response came. An error status is still a response and is judged by
    // `decodeModelResponse`.
    if (!result.response)
        co_return std::unexpected(result.response.error());
    co_return client.decodeModelResponse(*result.response);
}

std::expected<QUrl, OpenAIClientError> OpenAIResponsesClient::endpoint(const QString &baseURL) const
{
    // Whitespace goes first, since a trailing space would shield the slash: a base ending in "/v1/
    // " ends in "/v1" afterwards, and the managed road then adds just "/responses". An own-key
    // base has to bring its version path itself.
    const QString base = text::trimmingSlashes(text::trimmingWhitespaceAndNewlines(baseURL));
    QString text;
    if (road() == AIRoad::ownKey)
        text = base + QStringLiteral("/chat/completions");
    else
        text = base + (base.endsWith(u"/v1") ? QStringLiteral("/responses") : QStringLiteral("/v1/responses"));
    // Strict mode makes malformed text an invalid URL instead of a tidied-up guess.
    const QUrl url(text, QUrl::StrictMode);
    // A key travels only over https, or over http to this machine.
    if (!mayCarryCredential(url))
        return std::unexpected(OpenAIClientError::invalidBaseURL(baseURL));
    return url;
}

// The first check to fail decides the error: missing key, expired key, unusable URL, then a body
// that does not encode.
std::expected<HttpRequest, AIClientFailure> OpenAIResponsesClient::buildRequest(const CompletionRequest &request,
                                                                                TokenLimitParameter tokenLimit,
                                                                                const QString &requestID) const
{
    // Folds "not read yet" and "read, none found" into the same empty credential.
    const AIEndpoint target =
        m_settings.effectiveEndpoint(m_services.context, m_managedCredential->read.value_or(std::nullopt));
    // The key goes into a header line, so a newline pasted along with it has to go. A key of
    // whitespace alone counts as missing.
    const QString key = text::trimmingWhitespaceAndNewlines(target.apiKey);
    if (key.isEmpty())
        return std::unexpected(OpenAIClientError::of(Kind::missingAPIKey));
    // A key that expires at this very moment is already expired. Settings that yield no inspection
    // skip the check.
    if (const std::optional<APIKeyInspection> inspection = m_settings.apiKeyInspection();
        inspection && inspection->expiresAt <= m_services.context.clock.now())
        return std::unexpected(OpenAIClientError::expiredAPIKey(inspection->expiresAt));
    // Settled before the key is written into a header, so a URL that may not carry it ends the
    // attempt here.
    const std::expected<QUrl, OpenAIClientError> url = endpoint(target.baseURL);
    if (!url)
        return std::unexpected(url.error());

    const QString model = text::trimmingWhitespaceAndNewlines(target.model);
    std::expected<QByteArray, JsonEncodeError> body;
    if (road() == AIRoad::managed) {
        body = ResponsesRequest{model, request.instructions, request.input, request.temperature, request.maxOutputTokens}.encode();
    } else {
        ChatRequest chat;
        chat.model = model;
        chat.messages = {{QStringLiteral("system"), request.instructions}, {QStringLiteral("user"), request.input}};
        // Called before the temperature and token limit are set, so the request's own values have
        // the last word on those members.
        applyProviderMembers(chat, m_settings.activeProvider(), request.allowsReasoning);
        chat.temperature = request.temperature;
        // Only one of the two members is filled from the request. This choice is the sole
        // difference between the bodies of an own-key first attempt and its retry.
        if (tokenLimit == TokenLimitParameter::maxTokens)
            chat.maxTokens = request.maxOutputTokens;
        else
            chat.maxCompletionTokens = request.maxOutputTokens;
        body = chat.encode();
    }
    if (!body)
        return std::unexpected(body.error());

    HttpRequest http;
    http.method = "POST";
    http.url = *url;
    http.headers = {{"X-Quillvane-Request-ID", requestID.toLatin1()},
                    {"Authorization", "Bearer " + key.toUtf8()},
                    {"Content-Type", "application/json"}};
    http.body = std::move(*body);
    http.timeout = m_requestTimeout;
    http.mayUseHttp3 = road() == AIRoad::managed;
    return http;
}

CompletionResult OpenAIResponsesClient::decodeModelResponse(const HttpResponse &response) const
{
    // The status comes first, because a refusal's body is read as a service error, not as an
    // answer. Both retry decisions rest on this status and error.
    if (!response.isSuccess())
        return std::unexpected(OpenAIClientError::httpStatus(response.status, parseAPIServiceError(response.body)));
    const json::Decoded<AnswerText> answer = decodeAnswer(road(), response.body);
    if (!answer)
        return std::unexpected(answer.error());
    const std::expected<QString, OpenAIClientError> text = cleanedAnswer(answer->text);
    if (!text)
        return std::unexpected(text.error());
    // The counts are passed on as reported, not adjusted for reasoning the strip removed.
    return ModelResponse{*text, answer->promptTokens, answer->completionTokens};
}

void OpenAIResponsesClient::prewarmManagedConnection(ManagedAIConnectionWarmState &warmState) const
{
    if (road() != AIRoad::managed)
        return;
    // Started, not awaited: the credential's read answers from the event loop.
    prewarm(*this, &warmState);
}

QCoro::Task<void> OpenAIResponsesClient::prewarm(OpenAIResponsesClient client, ManagedAIConnectionWarmState *warmState)
{
    co_await readManagedCredential(client, false);
    // Dereferenced without a test: the caller has checked for the managed road, so the read just
    // awaited has filled the slot.
    const ManagedCredentialRead &managed = *client.m_managedCredential->read;
    const SettingsContext &context = client.m_services.context;
    if (!client.m_settings.isConfigured(context, managed))
        co_return;
    if (const std::optional<QUrl> health = ManagedAIConnectionWarmState::healthURL(client.m_settings.effectiveBaseURL(context, managed)))
        warmState->preconnect(*health);
}

} // namespace quill
