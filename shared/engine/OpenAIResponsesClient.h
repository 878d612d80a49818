#pragma once

#include "platform/http/HttpRequest.h"
#include "platform/http/HttpResponse.h"
#include "shared/account/credentials/RefreshGate.h"
#include "shared/engine/AINetwork.h"
#include "shared/engine/ChatCompatibilityProfileStore.h"
#include "shared/engine/OpenAIClientError.h"
#include "shared/engine/ProtectedConversionText.h"
#include "shared/engine/TextActionResult.h"
#include "shared/resources/lexicon/LexiconPackStore.h"
#include "shared/settings/AISettings.h"
#include "shared/settings/SettingsContext.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <expected>
#include <optional>

namespace quill {

class ManagedAIConnectionWarmState;

// One model answer: the text after the leading-reasoning strip (not
// trimmed) and the token counts the service reported.
struct ModelResponse {
    QString text;
    std::optional<qint64> promptTokens;
    std::optional<qint64> completionTokens;
    bool operator==(const ModelResponse &) const = default;
};

using CompletionResult = std::expected<ModelResponse, AIClientFailure>;
using TextActionOutcome = std::expected<TextActionResult, AIClientFailure>;

// What one completion asks of the model.
struct CompletionRequest {
    QString instructions; // the system prompt
    QString input;        // the user message
    double temperature = 0;
    qint64 maxOutputTokens = 1024;
    bool allowsReasoning = false;
    // Stops the request in flight (it then fails with a cancelled transport
    // error) and any attempt not yet sent.
    CancellationToken cancellation{};
};

// Which service a request goes to; the raw value is the route label of its
// timing log lines and samples.
enum class AIRoad { managed, ownKey };
inline constexpr EnumTable<AIRoad, 2> kAIRoadCases{{{AIRoad::managed, u"managed"}, {AIRoad::ownKey, u"byok"}}};
constexpr const auto &enumCases(AIRoad) { return kAIRoadCases; }

// What the AI client needs of the program, built once by it and shared by
// every client: the settings services (effective URL, key and model are read
// through them), the network, the program's refresh gate of the managed
// credential, the learned token-limit members and the language packs the
// text actions read (exact local replacements, glossary blocks).
struct AIClientServices {
    SettingsContext context;
    AINetwork network;
    RefreshGate &refreshGate;
    ChatCompatibilityProfileStore compatibilityStore;
    LexiconPackCache &packCache;
};

// The engine's road to the language model. In managed mode a Responses
// request goes to the managed gateway; in own-key mode a Chat Completions
// request, shaped by the provider rules, goes to the user's service. A
// completion makes at most two requests, never at once: the own-key road
// retries once with the other token-limit member after the service refused
// the one sent, the managed road once after a credential refresh. A value:
// the input method builds one per text action with the settings of that
// moment, the settings application one per connection check.
//
// The managed road reads the stored managed credential once per client (its
// copies share the read) and again after a renewal, never with a blocking
// keychain call; the own-key road never reads it.
class OpenAIResponsesClient {
public:
    static constexpr std::chrono::milliseconds kRequestTimeout{45'000};

    // Reads the managed credential when its first managed request is built.
    OpenAIResponsesClient(AISettings settings, AIClientServices services);
    // With the managed credential the action read at its start
    // (`AISettings::loadForAction`).
    OpenAIResponsesClient(AISettings settings, AIClientServices services, ManagedCredentialRead managedCredential);

    const AISettings &settings() const { return m_settings; }
    AIRoad road() const;
    // Only for tests of the time-out: the time without progress after which
    // a request fails.
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }

    // Sends the request and returns the checked answer. Runs on the main
    // thread; works on its own copy of this client.
    QCoro::Task<CompletionResult> complete(CompletionRequest request) const;

    // In managed mode with a usable credential whose base URL is https,
    // starts a warm-up of the gateway's connection through `warmState`
    // (at most one a minute); does nothing otherwise. Returns at once; the
    // credential is read without blocking. `warmState` (the program's one)
    // must outlive that read.
    void prewarmManagedConnection(ManagedAIConnectionWarmState &warmState) const;

    // ---- the text actions (OpenAIResponsesClientFlows.cpp) ----
    // Each runs on the main thread on its own copy of this client. A failure
    // is the completion's own, unchanged, or `invalidConversion` naming the
    // checks that refused the answer; a text whose protection could not be
    // worked out is never sent. `cancellation` stops the request in flight
    // and every later one.

    // The text converted: blank text and an exact local replacement come back
    // without a request; otherwise text and context are protected and sent,
    // the answer checked, a lost protection token repaired piece by piece,
    // and the protected values put back.
    QCoro::Task<TextActionOutcome> convert(QString text, std::optional<QString> context,
                                           CancellationToken cancellation = {}) const;
    // The text rewritten in the configured default mode, checked, repaired
    // once where the document allows it.
    QCoro::Task<TextActionOutcome> polish(QString text, CancellationToken cancellation = {}) const;
    // A short explanation of the text, in Chinese when `preferChinese` says
    // so, or, when it is absent, when the interface prefers Chinese.
    QCoro::Task<TextActionOutcome> explain(QString text, std::optional<bool> preferChinese,
                                           CancellationToken cancellation = {}) const;

    // ---- the steps of a completion, for tests ----

    // The endpoint of the road for a base URL: trimmed, stripped of "/" at
    // both ends, then "/chat/completions" (own key), "/responses" after a
    // base ending in "/v1", else "/v1/responses". Fails with `invalidBaseURL`
    // unless it is https, or http to a loopback host.
    std::expected<QUrl, OpenAIClientError> endpoint(const QString &baseURL) const;
    // The request of one attempt, before anything is sent. The managed road
    // uses the credential as read (none yet: no key).
    std::expected<HttpRequest, AIClientFailure> buildRequest(const CompletionRequest &request,
                                                             TokenLimitParameter tokenLimit,
                                                             const QString &requestID) const;
    // The checked answer of one response.
    CompletionResult decodeModelResponse(const HttpResponse &response) const;

private:
    // The managed credential of the client's action, shared by its copies:
    // absent until read.
    struct ManagedCredentialSlot {
        std::optional<ManagedCredentialRead> read;
    };

    // Reads the managed credential into the slot unless it holds a read
    // (`again`: reads it anew, after a renewal). Nothing on the own-key road.
    static QCoro::Task<void> readManagedCredential(OpenAIResponsesClient client, bool again);
    static QCoro::Task<void> prewarm(OpenAIResponsesClient client, ManagedAIConnectionWarmState *warmState);
    static QCoro::Task<CompletionResult> run(OpenAIResponsesClient client, CompletionRequest request);
    static QCoro::Task<CompletionResult> send(OpenAIResponsesClient client, CompletionRequest request,
                                              TokenLimitParameter tokenLimit);
    static QCoro::Task<CompletionResult> retryOwnKey(OpenAIResponsesClient client, CompletionRequest request,
                                                     TokenLimitParameter sent, OpenAIClientError rejection,
                                                     QString baseURL, QString model);
    static QCoro::Task<CompletionResult> retryManaged(OpenAIResponsesClient client, CompletionRequest request,
                                                      TokenLimitParameter sent, OpenAIClientError rejection);
    TokenLimitParameter firstTokenLimit(const QString &baseURL, const QString &model) const;

    static QCoro::Task<TextActionOutcome> runConvert(OpenAIResponsesClient client, QString text,
                                                     std::optional<QString> context, CancellationToken cancellation);
    // The repair of an answer that lost or moved a protection token: each
    // piece between two tokens converted on its own, then joined around the
    // untouched tokens. `firstAnswer` counts towards the totals.
    static QCoro::Task<TextActionOutcome> convertProtectedFragments(OpenAIResponsesClient client,
                                                                    ProtectedConversionText protectedText,
                                                                    std::optional<QString> context,
                                                                    ModelResponse firstAnswer,
                                                                    CancellationToken cancellation);
    static QCoro::Task<TextActionOutcome> runPolish(OpenAIResponsesClient client, QString text,
                                                    CancellationToken cancellation);
    static QCoro::Task<TextActionOutcome> runExplain(OpenAIResponsesClient client, QString text,
                                                     std::optional<bool> preferChinese, CancellationToken cancellation);
    LexiconPackStore packStore() const;

    AISettings m_settings;
    AIClientServices m_services;
    std::shared_ptr<ManagedCredentialSlot> m_managedCredential = std::make_shared<ManagedCredentialSlot>();
    std::chrono::milliseconds m_requestTimeout = kRequestTimeout;
};

} // namespace quill
