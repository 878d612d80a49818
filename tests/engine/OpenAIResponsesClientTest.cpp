/*
 * Runs the AI client against scripted replies and checks what it sends, returns, stores, logs and
 * samples on two roads: the managed one, which posts to /v1/responses, and the own-key one, which
 * posts to /chat/completions. Most tests script the service, build settings, run a completion, and
 * then inspect the result along with the received requests. Fixture state such as the renewal
 * script, the keychain call log and the received requests outlives a completion, so a test that
 * counts within one step clears or reassigns it first. Endpoint building and answer decoding are
 * tested by calling the client directly, without a request.
 */
#include "tests/engine/AIClientFixture.h"

#include "tests/support/log/CapturingLogSink.h"

#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>

using namespace std::chrono_literals;

namespace quill::test {
namespace {

using Kind = OpenAIClientError::Kind;
using T = TokenLimitParameter;

// The token-limit member a Chat Completions body carries; none for others.
std::optional<QString> tokenMember(const QJsonObject &body)
{
    const bool maxTokens = body.contains("max_tokens");
    const bool maxCompletion = body.contains("max_completion_tokens");
    // This records a failure but does not return, so a body holding both members is still reported
    // as max_tokens below.
    EXPECT_FALSE(maxTokens && maxCompletion) << "both token-limit members";
    if (maxTokens)
        return QStringLiteral("max_tokens");
    if (maxCompletion)
        return QStringLiteral("max_completion_tokens");
    return std::nullopt;
}

// Gives null for a success and also for a failure of another type, such as json::DecodeError or
// HttpError, so callers assert non-null before reading it. The pointer leads into `result`, which
// has to outlive it.
const OpenAIClientError *clientError(const CompletionResult &result)
{
    return result ? nullptr : std::get_if<OpenAIClientError>(&result.error());
}

class OpenAIResponsesClientTest : public AIClientFixture {};

// One table drives both roads. The length of a row's `members` is also the expected number of
// requests, so a missing or an extra retry fails the row even when the final result is right.
TEST_F(OpenAIResponsesClientTest, CompletionsOnBothRoads)
{
    using Members = QList<std::optional<QString>>;
    struct Case {
        const char *name;
        AIRoad road;
        // Also decides the member of a first attempt when nothing is stored: the rows expect
        // max_completion_tokens for gpt-5-mini and max_tokens for gpt-4o.
        QString model;                  // own key only
        // Empty means nothing is stored when the completion starts, because the loop removes the
        // entry before it looks at this field.
        std::optional<T> storedBefore;  // own key only
        QList<AIReply> replies;
        // Outcomes handed to the scripted renewal, in order. A row that expects no renewal leaves
        // this empty and has `renewals` at 0.
        QList<bool> renewalResults;     // managed only
        // expected
        Members members;                // one per request sent
        // When this is set, the three error fields below are not looked at.
        std::optional<QString> text;    // else the error below
        Kind errorKind = Kind::httpStatus;
        // Stays 0 for an error that carries no HTTP status: a failed renewal after a 401 ends as
        // managedCredentialUnavailable with status 0, although the service's message is kept.
        int errorStatus = 0;
        // Compared with a missing message turned into an empty string, so the HTML 500 row, which
        // leaves this empty, matches an error without a message.
        QString errorMessage;           // of the service error carried
        // Checked on the own-key road. Empty means nothing may be stored, as after two rejections
        // in a row or a 401.
        std::optional<T> storedAfter;
        int renewals = 0;
    };
    const QString mt = "max_tokens", mct = "max_completion_tokens";
    // Take gpt-4o with nothing stored: the first request carries max_tokens, the 400 names that
    // member, the second request carries max_completion_tokens and succeeds, and that choice is
    // stored. If the second attempt fails instead, the store keeps what it held before. On the
    // managed road a 401, or a 402 or 429 with budget wording, leads to one renewal. If the
    // renewal fails, the 401 becomes managedCredentialUnavailable, while the 402 is passed on as
    // it came.
    const Case cases[] = {
        {"own key: the rule picks the member and it is stored", AIRoad::ownKey, "gpt-5-mini", {},
         {AIReply::answer("你好")}, {}, {mct}, "你好", {}, 0, {}, T::maxCompletionTokens},
        {"own key: a stored member beats the rule", AIRoad::ownKey, "gpt-5-mini", T::maxTokens,
         {AIReply::answer("ok")}, {}, {mt}, "ok", {}, 0, {}, T::maxTokens},
        {"own key: 400 naming the member, retried with the other and stored", AIRoad::ownKey, "gpt-4o", {},
         {AIReply::tokenLimitRejection(400, "max_tokens", true), AIReply::answer("ok")}, {}, {mt, mct}, "ok", {}, 0,
         {}, T::maxCompletionTokens},
        {"own key: 422 body without an envelope, retried", AIRoad::ownKey, "gpt-5-mini", {},
         {AIReply::tokenLimitRejection(422, "max_completion_tokens", false), AIReply::answer("ok")}, {}, {mct, mt},
         "ok", {}, 0, {}, T::maxTokens},
        {"own key: the retry's 500 reaches the caller, store kept", AIRoad::ownKey, "gpt-4o", T::maxTokens,
         {AIReply::tokenLimitRejection(400, "max_tokens", false), AIReply::serverErrorHtml()}, {}, {mt, mct}, {},
         Kind::httpStatus, 500, {}, T::maxTokens},
        {"own key: a second rejection is not retried again", AIRoad::ownKey, "gpt-4o", {},
         {AIReply::tokenLimitRejection(400, "max_tokens", true), AIReply::tokenLimitRejection(400, "max_completion_tokens", true)},
         {}, {mt, mct}, {}, Kind::httpStatus, 400, "Unsupported parameter: 'max_completion_tokens' is not supported with this model.", {}, 0},
        {"own key: 401 is passed on at once", AIRoad::ownKey, "gpt-4o", {}, {AIReply::unauthorized()}, {}, {mt}, {},
         Kind::httpStatus, 401, "Incorrect API key provided.", {}, 0},
        {"managed: success", AIRoad::managed, {}, {}, {AIReply::answer("ok")}, {}, {std::nullopt}, "ok", {}, 0, {}, {}},
        {"managed: a 400 naming max_tokens is not retried", AIRoad::managed, {}, {},
         {AIReply::tokenLimitRejection(400, "max_tokens", true)}, {}, {std::nullopt}, {}, Kind::httpStatus, 400,
         "Unsupported parameter: 'max_tokens' is not supported with this model.", {}, 0},
        {"managed: 401, renewed, answered", AIRoad::managed, {}, {}, {AIReply::unauthorized(), AIReply::answer("ok")},
         {true}, {std::nullopt, std::nullopt}, "ok", {}, 0, {}, {}, 1},
        {"managed: 401, renewal failed", AIRoad::managed, {}, {}, {AIReply::unauthorized()}, {false}, {std::nullopt}, {},
         Kind::managedCredentialUnavailable, 0, "Incorrect API key provided.", {}, 1},
        {"managed: 402 with budget wording, renewal failed", AIRoad::managed, {}, {}, {AIReply::paymentRequired(true)},
         {false}, {std::nullopt}, {}, Kind::httpStatus, 402, "Budget has been exceeded for this key.", {}, 1},
        {"managed: 402 without budget wording", AIRoad::managed, {}, {}, {AIReply::paymentRequired(false)}, {},
         {std::nullopt}, {}, Kind::httpStatus, 402, "Payment required.", {}, 0},
        {"managed: 429 without budget wording", AIRoad::managed, {}, {}, {AIReply::rateLimited(false)}, {},
         {std::nullopt}, {}, Kind::httpStatus, 429, "Too many requests.", {}, 0},
        {"managed: 429 with budget wording, renewed, answered", AIRoad::managed, {}, {},
         {AIReply::rateLimited(true), AIReply::answer("ok")}, {true}, {std::nullopt, std::nullopt}, "ok", {}, 0, {}, {}, 1},
        {"managed: 401, renewed, 401 again", AIRoad::managed, {}, {},
         {AIReply::unauthorized(), AIReply::error(401, "key_revoked", "Revoked.")}, {true},
         {std::nullopt, std::nullopt}, {}, Kind::managedCredentialUnavailable, 0, "Revoked.", {}, 1},
        {"managed: 401, renewed, 503", AIRoad::managed, {}, {},
         {AIReply::unauthorized(), AIReply::error(503, "unavailable", "Try later.")}, {true},
         {std::nullopt, std::nullopt}, {}, Kind::httpStatus, 503, "Try later.", {}, 1},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one service, so requests left from an earlier row would be counted
        // against this one.
        service.clearReceived();
        // Assigning the whole object sets the run count back to 0 for this row. The callback
        // stores the key that the second managed request must then carry.
        renewal = {c.renewalResults, 0, [this] { storeCredential("gw-key-2"); }};
        service.script(c.replies);

        // Built again for each row: the first managed request must carry gw-key-1 even when the
        // renewal of an earlier row has stored gw-key-2.
        const AISettings settings = c.road == AIRoad::managed ? managedSettings()
                                                              : ownKeySettings(BYOKProvider::openAICompatible, c.model);
        const ChatCompatibilityProfileStore store = ChatCompatibilityProfileStore::forSharedSuite(suites);
        // Several rows use the same base URL and model, and a member stored by one would override
        // the rule in the next. The removal has to come before the row's own value is written.
        suites.sharedSuite()->remove(ChatCompatibilityProfileStore::storageKey(settings.baseURL, c.model));
        if (c.storedBefore)
            store.setTokenLimitParameter(*c.storedBefore, settings.baseURL, c.model);

        const CompletionResult result = complete(client(settings));

        const QList<ReceivedRequest> requests = modelRequests();
        // Must be an ASSERT, because the loop below indexes `members` by request. It ends the
        // whole test at the first row that differs, not just that row.
        ASSERT_EQ(requests.size(), c.members.size());
        // Collects the ids of one completion. A retry that reused the id of the first attempt
        // would leave the set smaller than the number of requests.
        std::set<QByteArray> requestIDs;
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const QJsonObject body = bodyOf(requests[i]);
            EXPECT_EQ(tokenMember(body), c.members[i]) << "request " << i;
            // A missing header becomes an empty string, which the pattern below rejects, so
            // absence and a wrong form fail at the same check. Capital hex digits fail too.
            const QByteArray id = requests[i].headers.value("X-Quillvane-Request-ID").value_or("");
            EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                            .match(QString::fromLatin1(id))
                            .hasMatch())
                << id.toStdString();
            requestIDs.insert(id);
            if (c.road == AIRoad::managed) {
                EXPECT_EQ(requests[i].target, "/v1/responses");
                // A renewed credential is read again for the second attempt.
                EXPECT_EQ(requests[i].headers.value("Authorization"), i == 0 ? "Bearer gw-key-1" : "Bearer gw-key-2");
            } else {
                EXPECT_EQ(requests[i].target, "/v1/chat/completions");
                EXPECT_EQ(requests[i].headers.value("Authorization"), "Bearer sk-own-secret");
            }
        }
        EXPECT_EQ(requestIDs.size(), requests.size()) << "request ids repeat";

        if (c.text) {
            ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(result.error());
            EXPECT_EQ(result->text, *c.text);
            // The same two token counts are expected on both roads, although the answers come in
            // different wire formats.
            EXPECT_EQ(result->promptTokens, 11);
            EXPECT_EQ(result->completionTokens, 7);
        } else {
            const OpenAIClientError *error = clientError(result);
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->kind, c.errorKind);
            EXPECT_EQ(error->status, c.errorStatus);
            EXPECT_EQ(error->serviceError.message.value_or(QString()), c.errorMessage);
        }
        // Managed rows expect neither token-limit member in the body, so they have no stored
        // choice to compare.
        if (c.road == AIRoad::ownKey) {
            EXPECT_EQ(store.tokenLimitParameter(settings.baseURL, c.model), c.storedAfter);
        }
        EXPECT_EQ(renewal.runs, c.renewals);
    }
}

TEST_F(OpenAIResponsesClientTest, ASuccessfulManagedAttemptRenewsADueCredentialFromTheReadItCarried)
{
    AISettings managed = managedSettings();
    // The second result is there in case another renewal starts, but the count must stay at 1
    // until `renewal` is assigned again further down.
    renewal = {{true, true}, 0, [this] { storeCredential("gw-key-2"); }};
    // The third argument decides whether the credential is due: 0 and -1 count as due in this
    // test, 1 does not.
    storeCredential("gw-key-1", {}, 0); // due at this very moment
    // Cleared after storing, so that the batch count below covers the completion alone.
    keychain.clearCalls();
    ASSERT_TRUE(complete(client(managed)));
    EXPECT_EQ(renewal.runs, 1);
    EXPECT_EQ(keychain.asyncBatchCount(), 1) << "the due check reads the credential again";

    // Not due: nothing starts.
    storeCredential("gw-key-1", {}, 1);
    ASSERT_TRUE(complete(client(managed)));
    // The count carries on from the first step, so 1 here means that no further renewal ran.
    EXPECT_EQ(renewal.runs, 1);

    // The own-key road never looks at the managed credential, due or not.
    storeCredential("gw-key-1", {}, -1);
    keychain.clearCalls();
    ASSERT_TRUE(complete(client(ownKeySettings(BYOKProvider::openAICompatible, "gpt-4o"))));
    EXPECT_EQ(renewal.runs, 1);
    // Stricter than counting batches: no keychain call of any kind may happen on this road.
    EXPECT_TRUE(keychain.calls().isEmpty());

    // Success only on the second attempt leaves the due credential alone.
    service.script({AIReply::rateLimited(true), AIReply::answer("ok")});
    // The 429 uses up the one renewal, whose callback stores a credential that is already due
    // (-1). The second attempt then succeeds, and a due check after it would bring the count to 2.
    renewal = {{true}, 0, [this] { storeCredential("gw-key-3", {}, -1); }};
    ASSERT_TRUE(complete(client(managed)));
    EXPECT_EQ(renewal.runs, 1);
}

// The input method's thread answers every key: a completion reads the managed
// credential once, through the keychain's asynchronous read, and again only
// after a renewal; a credential another program stored meanwhile counts from
// the next action.
TEST_F(OpenAIResponsesClientTest, TheManagedCredentialIsReadOncePerActionWithoutBlocking)
{
    const AISettings managed = managedSettings();
    const struct {
        const char *name;
        QList<AIReply> replies;
        QList<bool> renewals;
        // One read for the first attempt and one more after a renewal that succeeded. A failed
        // renewal leads to no second attempt, so it adds no read.
        int reads;
        QList<QByteArray> keys;
    } cases[] = {
        {"answered", {AIReply::answer("ok")}, {}, 1, {"Bearer gw-key-1"}},
        {"401, renewed, answered", {AIReply::unauthorized(), AIReply::answer("ok")}, {true}, 2,
         {"Bearer gw-key-1", "Bearer gw-key-2"}},
        {"401, renewal failed", {AIReply::unauthorized()}, {false}, 1, {"Bearer gw-key-1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The renewal in an earlier row leaves gw-key-2 behind, and each row expects its first
        // request to carry gw-key-1.
        storeCredential("gw-key-1");
        renewal = {c.renewals, 0, [this] { storeCredential("gw-key-2"); }};
        service.script(c.replies);
        service.clearReceived();
        // Comes after the store above, so calls made while preparing the row are not counted.
        keychain.clearCalls();
        // The result is left unchecked because one of the rows fails by design. What matters here
        // is the reads and the keys sent.
        complete(client(managed));
        EXPECT_EQ(keychain.asyncBatchCount(), c.reads);
        EXPECT_EQ(keychain.blockingReadCount(), 0);
        QList<QByteArray> keys;
        for (const ReceivedRequest &request : modelRequests())
            keys.append(request.headers.value("Authorization").value_or(""));
        // Comparing whole lists checks the number of requests and their order as well as the keys.
        EXPECT_EQ(keys, c.keys);
    }

    // One client is one action: its later completions keep its read...
    service.script({AIReply::answer("ok")});
    storeCredential("gw-key-1");
    // The client is kept in a variable because the credential it has read lives as long as it
    // does. A call to client() for each completion would start a new action.
    const OpenAIResponsesClient action = client(managed);
    ASSERT_TRUE(complete(action));
    storeCredential("gw-key-9"); // the application stores a new credential
    service.clearReceived();
    keychain.clearCalls();
    ASSERT_TRUE(complete(action));
    EXPECT_EQ(keychain.calls().size(), 0);
    // value(0) gives an empty request when nothing arrived, so a missing request fails the
    // comparison instead of reading outside the list.
    EXPECT_EQ(modelRequests().value(0).headers.value("Authorization"), "Bearer gw-key-1");
    // ...and the next action reads the new one.
    service.clearReceived();
    ASSERT_TRUE(complete(client(managed)));
    EXPECT_EQ(modelRequests().value(0).headers.value("Authorization"), "Bearer gw-key-9");

    // A credential read at the action's start is used as it is.
    service.clearReceived();
    keychain.clearCalls();
    // This read also falls after clearCalls, and the batch count below must still be 0, so neither
    // it nor the completion may use the asynchronous batch read.
    ManagedCredentialRead read = readManagedCredential(keychain);
    // Changed in memory alone. The keychain still holds gw-key-9, so the header shows which of the
    // two the client used.
    read->apiKey = "gw-key-given";
    ASSERT_TRUE(complete(OpenAIResponsesClient(managed, services(network()), read)));
    EXPECT_EQ(keychain.asyncBatchCount(), 0);
    EXPECT_EQ(modelRequests().value(0).headers.value("Authorization"), "Bearer gw-key-given");
}

TEST_F(OpenAIResponsesClientTest, RequestsCarryExactlyTheirFields)
{
    // The values are the system text, the user text, temperature 0, a limit of 300 tokens and
    // reasoning allowed. The OpenRouter request further down passes false for the last one.
    const CompletionRequest request{"system prompt", "user text", 0, 300, true};
    // The order of these three calls fixes the indexes used below: managed, Ark, OpenRouter. No
    // reply is scripted, so the test depends on the service answering by default.
    ASSERT_TRUE(complete(client(managedSettings()), request));
    ASSERT_TRUE(complete(client(ownKeySettings(BYOKProvider::ark, "doubao-seed-1-6-flash-250828")), request));
    ASSERT_TRUE(complete(client(ownKeySettings(BYOKProvider::openRouter, "x-ai/grok")), {"s", "u", 0, 64, false}));

    const QList<ReceivedRequest> requests = modelRequests();
    ASSERT_EQ(requests.size(), 3);
    for (const ReceivedRequest &received : requests) {
        QList<QByteArray> names;
        for (const HttpHeader &field : received.headers) {
            // Host and Content-Length are left to the HTTP transport. The other names are compared
            // in spelling and order, so an additional default header such as Accept would fail the
            // test.
            if (!headerNamesEqual(field.name, "Host") && !headerNamesEqual(field.name, "Content-Length"))
                names.append(field.name);
        }
        EXPECT_EQ(names, (QList<QByteArray>{"X-Quillvane-Request-ID", "Authorization", "Content-Type"}));
        EXPECT_EQ(received.headers.value("Content-Type"), "application/json");
        EXPECT_FALSE(bodyOf(received).contains("enable_thinking"));
    }

    // The managed body is compared as a whole, so an added member fails. For the other two bodies
    // the checks cover chosen members.
    const QJsonObject managed = bodyOf(requests[0]);
    // The managed model is the gateway alias of the chosen route, not the credential's model.
    EXPECT_EQ(managed, (QJsonObject{{"model", "quillvane-convert-asia"},
                                    {"instructions", "system prompt"},
                                    {"input", "user text"},
                                    {"temperature", 0},
                                    {"max_output_tokens", 300}}));
    EXPECT_EQ(managed["model"].toString(), "quillvane-convert-asia");

    const QJsonObject ark = bodyOf(requests[1]);
    EXPECT_EQ(ark["thinking"].toObject(), (QJsonObject{{"type", "disabled"}})) << "sent even when reasoning is allowed";
    EXPECT_EQ(ark["messages"].toArray(), (QJsonArray{QJsonObject{{"role", "system"}, {"content", "system prompt"}},
                                                     QJsonObject{{"role", "user"}, {"content", "user text"}}}));
    EXPECT_EQ(ark["max_tokens"].toInteger(), 300);

    const QJsonObject openRouter = bodyOf(requests[2]);
    // This request was made with reasoning not allowed, which is sent to this provider as effort
    // "none".
    EXPECT_EQ(openRouter["reasoning"].toObject(), (QJsonObject{{"effort", "none"}}));
    EXPECT_EQ(openRouter["provider"].toObject(), (QJsonObject{{"sort", "latency"}}));
    EXPECT_EQ(openRouter["model"].toString(), "x-ai/grok");
}

TEST_F(OpenAIResponsesClientTest, NothingIsSentWithoutAKeyOrASafeBaseURL)
{
    AISettings expiredArk = ownKeySettings(BYOKProvider::ark, "m");
    // A token whose payload says it expired at 2026-01-01T00:00:00Z.
    expiredArk.apiKey = "eyJhbGciOiJub25lIn0.eyJleHAiOjE3NjcyMjU2MDB9.sig";
    // Wrong in two ways at once, a blank key and an unusable base URL. The expected missingAPIKey
    // shows that the key is checked first, and that a key made of white space counts as missing.
    AISettings blankKey = ownKeySettings(BYOKProvider::openAICompatible, "m", "not a url");
    blankKey.apiKey = " \n ";
    // Default settings with just the service mode set, so the managed road is chosen and finds no
    // credential.
    AISettings managedWithoutCredential;
    managedWithoutCredential.serviceMode = ServiceMode::quillCard;

    const struct {
        const char *name;
        AISettings settings;
        OpenAIClientError error;
    } cases[] = {
        {"blank key before a bad base URL", blankKey, OpenAIClientError::of(Kind::missingAPIKey)},
        {"expired own Ark key", expiredArk,
         OpenAIClientError::expiredAPIKey(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC))},
        {"no scheme", ownKeySettings(BYOKProvider::openAICompatible, "m", " llm.example/v1 "),
         OpenAIClientError::invalidBaseURL(" llm.example/v1 ")},
        {"plain http to another host", ownKeySettings(BYOKProvider::openAICompatible, "m", "http://llm.example/v1"),
         OpenAIClientError::invalidBaseURL("http://llm.example/v1")},
        {"another scheme", ownKeySettings(BYOKProvider::openAICompatible, "m", "ftp://llm.example"),
         OpenAIClientError::invalidBaseURL("ftp://llm.example")},
        {"managed without a credential", managedWithoutCredential, OpenAIClientError::of(Kind::missingAPIKey)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CompletionResult result = complete(client(c.settings));
        ASSERT_FALSE(result.has_value());
        // Compares the complete failure, so the expiry time and the rejected URL must match as
        // well as the kind.
        EXPECT_EQ(result.error(), AIClientFailure(c.error));
    }
    // Covers all the rows together: none of them may have reached the service or started a
    // renewal.
    EXPECT_TRUE(service.received().isEmpty());
    EXPECT_EQ(renewal.runs, 0);
}

TEST_F(OpenAIResponsesClientTest, Endpoints)
{
    // Both clients are named variables because the table keeps pointers to them.
    const OpenAIResponsesClient managed = client(managedSettings());
    const OpenAIResponsesClient ownKey = client(ownKeySettings(BYOKProvider::openAICompatible, "m"));
    // On the managed road blanks around the base and slashes at its end are dropped, and /v1 is
    // added unless the path already ends in it. The comparison is case-sensitive, so ".../V1"
    // becomes ".../V1/v1/responses". On the own-key road the path is kept as given and just gains
    // /chat/completions, so "/api/v3/" gives "/api/v3/chat/completions".
    const struct {
        const OpenAIResponsesClient *client;
        QString base;
        QString endpoint;
    } cases[] = {
        {&managed, "https://gw.example/v1/", "https://gw.example/v1/responses"},
        {&managed, " https://gw.example ", "https://gw.example/v1/responses"},
        {&managed, "https://gw.example/V1", "https://gw.example/V1/v1/responses"},
        {&managed, "https://gw.example/api/v1//", "https://gw.example/api/v1/responses"},
        {&ownKey, "https://llm.example/api/v3/", "https://llm.example/api/v3/chat/completions"},
        {&ownKey, "http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1/chat/completions"},
        {&ownKey, "http://[::1]:8080/v1", "http://[::1]:8080/v1/chat/completions"},
        {&ownKey, "http://localhost:11434/v1", "http://localhost:11434/v1/chat/completions"},
    };
    for (const auto &c : cases) {
        const auto url = c.client->endpoint(c.base);
        // Stops before the value is read, since an unusable base yields no URL.
        ASSERT_TRUE(url.has_value()) << c.base.toStdString();
        EXPECT_EQ(url->toString(), c.endpoint);
    }
}

// A Chat Completions answer; Qt writes a lone surrogate of `content` as its
// "\uXXXX" escape.
HttpResponse chat(int status, const QString &content)
{
    HttpResponse response;
    response.status = status;
    // Qt's writer escapes quotes and control characters, so rows can pass plain text. The row with
    // a raw NUL has to build its bytes by hand, because this writer would escape it.
    response.body = QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", content}}}}}}})
                        .toJson(QJsonDocument::Compact);
    return response;
}

TEST_F(OpenAIResponsesClientTest, AnswersAreStrippedAndChecked)
{
    const OpenAIResponsesClient ownKey = client(ownKeySettings(BYOKProvider::openAICompatible, "m"));
    // A reasoning block at the start is cut together with the line break after it:
    // "<think>plan</think>\n你好" leaves "你好". A reasoning tag that remains elsewhere refuses the
    // answer, even when spaced or capitalised. An answer that is nothing but a block is
    // unsafeModelOutput, not emptyResponse. White space around real text is kept, while text of
    // white space alone counts as empty. The 20000 blanks after "<" must come back unchanged, so
    // the tag search has to cope with a long run.
    const struct {
        const char *name;
        HttpResponse response;
        std::optional<QString> text;
        std::optional<Kind> error; // neither: an answer that does not decode
    } cases[] = {
        {"leading block cut", chat(200, "<think>plan</think>\n你好"), "你好", {}},
        {"spaces kept", chat(200, "  hi \n"), "  hi \n", {}},
        {"only a reasoning block", chat(200, "<think>only</think>"), {}, Kind::unsafeModelOutput},
        {"closing tag in the middle", chat(200, "hi </analysis> there"), {}, Kind::unsafeModelOutput},
        {"a spaced, capitalised tag", chat(200, "ok < / Analysis>"), {}, Kind::unsafeModelOutput},
        {"a long run of blanks after \"<\" is no tag", chat(200, "<" + QString(20000, u' ') + "x"),
         "<" + QString(20000, u' ') + "x", {}},
        {"blank", chat(200, " \n\t "), {}, Kind::emptyResponse},
        // Tab and line breaks are text; other C0 controls never reach a
        // field, and an answer holding a NUL does not decode at all.
        {"tab and line breaks", chat(200, "a\tb\r\nc\rd"), "a\tb\r\nc\rd", {}},
        {"an escaped NUL", chat(200, QStringLiteral("WO MEN") + QChar(0) + QStringLiteral("QU CHI FAN")), {}, {}},
        {"a raw NUL", HttpResponse{200, {}, QByteArray(R"({"choices":[{"message":{"content":"WO MEN)").append('\0').append(R"(QU"}}]})")},
         {}, {}},
        {"an escape sequence", chat(200, "\x1b[2Jhi"), {}, Kind::unsafeModelOutput},
        {"a NUL after a reasoning block", chat(200, QStringLiteral("<think>x</think>hi") + QChar(0)), {}, {}},
        {"no choices", HttpResponse{200, {}, "{}"}, {}, Kind::emptyResponse},
        {"a redirect is a refusal", HttpResponse{302, {{"Location", "https://elsewhere.example"}}, ""}, {}, Kind::httpStatus},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Decoding is called directly, so status, headers and body can take forms that the
        // scripted service need not produce.
        const CompletionResult result = ownKey.decodeModelResponse(c.response);
        if (c.text) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->text, *c.text);
        } else if (c.error) {
            ASSERT_NE(clientError(result), nullptr);
            EXPECT_EQ(clientError(result)->kind, *c.error);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_TRUE(std::holds_alternative<json::DecodeError>(result.error())) << ::testing::PrintToString(result.error());
        }
    }

    // The status is judged before the body: much the same HTML is a decode error under 200, but an
    // httpStatus error under 500.
    const CompletionResult notJson = ownKey.decodeModelResponse(HttpResponse{200, {}, "<html>"});
    ASSERT_FALSE(notJson.has_value());
    EXPECT_TRUE(std::holds_alternative<json::DecodeError>(notJson.error()));
    const CompletionResult htmlError = ownKey.decodeModelResponse(HttpResponse{500, {}, "<html>oops</html>"});
    ASSERT_NE(clientError(htmlError), nullptr);
    // Only the raw body is filled in, so the equality below also demands that the other fields of
    // the service error keep their defaults when the body is not JSON.
    APIServiceError raw;
    raw.rawBody = "<html>oops</html>";
    EXPECT_EQ(*clientError(htmlError), OpenAIClientError::httpStatus(500, raw));
}

TEST_F(OpenAIResponsesClientTest, CharactersNoFieldMayGetRefuseTheAnswerEachForItsOwnReason)
{
    using Unsafe = OpenAIClientError::UnsafeOutput;
    const OpenAIResponsesClient ownKey = client(ownKeySettings(BYOKProvider::openAICompatible, "m"));
    // Works from UTF-16 units because a lone surrogate has no valid UTF-8 form. fromUtf16 treats a
    // U+FFFE at the very start as a byte-order mark, so that character has to stay inside the
    // text.
    const auto text = [](std::u16string_view units) { return QString::fromUtf16(units.data(), qsizetype(units.size())); };
    // Hex escapes in literals take as many hex digits as follow, hence the split "\x9B""2Jhao":
    // unsplit, the 2 would join the escape. U+10FFFF arrives as the pair DBFF DFFF, so
    // noncharacters have to be recognised by code point and not by single unit.
    const struct {
        const char *name;
        QString content;
        std::optional<Unsafe> refused; // neither this nor `undecodable`: the answer stands
        bool undecodable = false;
    } cases[] = {
        // A surrogate escape that is no whole pair never becomes a character.
        {"reversed surrogate escapes", text(u"ni \xDC00\xD800 hao"), {}, true},
        {"a high surrogate cut from its pair", text(u"ni hao \xD83D"), {}, true},
        {"a low surrogate alone", text(u"\xDE00ni hao"), {}, true},
        {"a whole pair", text(u"ni hao \xD83D\xDE00"), {}},
        {"DEL", text(u"ni\x7Fhao"), Unsafe::deleteCharacter},
        {"a C1 control", text(u"ni\x9B""2Jhao"), Unsafe::controlCharacter},
        {"next line", text(u"ni\x85hao"), Unsafe::controlCharacter},
        {"right-to-left override", text(u"ni \x202E""oah"), Unsafe::bidiControl},
        {"left-to-right embedding", text(u"\x202Ani hao"), Unsafe::bidiControl},
        {"pop directional formatting", text(u"ni hao\x202C"), Unsafe::bidiControl},
        {"first strong isolate", text(u"\x2068ni\x2069 hao"), Unsafe::bidiControl},
        {"U+FFFE", text(u"ni\xFFFEhao"), Unsafe::noncharacter},
        {"U+FFFF", text(u"ni hao\xFFFF"), Unsafe::noncharacter},
        {"U+FDD0", text(u"ni\xFDD0hao"), Unsafe::noncharacter},
        {"U+10FFFF", text(u"ni hao\xDBFF\xDFFF"), Unsafe::noncharacter},
        // Arabic and Hebrew need their marks.
        {"left-to-right and right-to-left marks", text(u"\x200Fمرحبا\x200E ok"), {}},
        {"Arabic letter mark", text(u"\x061Cمرحبا"), {}},
        {"line separator", text(u"ni\x2028hao"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each row and before decoding, so the refusals counted below belong to
        // this answer.
        ScopedLogCapture logs;
        const CompletionResult result = ownKey.decodeModelResponse(chat(200, c.content));
        const QList<LogRecord> refusals = logs->withEvent("modelOutputRefused");
        if (c.undecodable) {
            ASSERT_FALSE(result.has_value());
            // The error must name the exact JSON path as well as the reason, because both are part
            // of the compared value.
            EXPECT_EQ(result.error(), AIClientFailure(json::DecodeError{"choices[0].message.content", "unpaired surrogate"}));
        } else if (c.refused) {
            ASSERT_NE(clientError(result), nullptr);
            EXPECT_EQ(*clientError(result), OpenAIClientError::unsafeModelOutput(*c.refused));
            // One refusal writes one record, and its reason is the raw value of the same
            // enumerator that the error carries.
            ASSERT_EQ(refusals.size(), 1);
            EXPECT_EQ(refusals[0].value("reason"), rawValue(*c.refused));
        } else {
            ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(result.error());
            EXPECT_EQ(result->text, c.content);
        }
        // Accepted answers and undecodable ones must both leave no refusal record; the latter fail
        // before their text is judged.
        if (!c.refused) {
            EXPECT_TRUE(refusals.isEmpty());
        }
    }
}

TEST_F(OpenAIResponsesClientTest, FailuresOfTheAnswerAreNotRetried)
{
    // Plain http to this machine: a short time-out covers connecting without TLS.
    LoopbackAIService local(LoopbackHttpServer::Scheme::http);
    ScopedLogCapture logs;
    // The order of the rows matters beyond the first: the log checks after the loop pick records
    // by index, 0 for the dropped connection and 2 for the stalled answer.
    const struct {
        const char *name;
        AIReply reply;
        std::function<bool(const AIClientFailure &)> expected;
    } cases[] = {
        // First, on a fresh connection: curl itself sends a request again
        // once when a reused connection turns out to be closed.
        {"dropped connection", AIReply::dropConnection(),
         [](const AIClientFailure &f) {
             const HttpError *e = std::get_if<HttpError>(&f);
             return e && e->kind == HttpErrorKind::connectionClosed;
         }},
        {"2xx body that is not JSON", AIReply::notJson(),
         [](const AIClientFailure &f) { return std::holds_alternative<json::DecodeError>(f); }},
        {"answer stalls past the time-out", AIReply::slowDrip("a long answer", 4, 10s),
         [](const AIClientFailure &f) {
             const HttpError *e = std::get_if<HttpError>(&f);
             return e && e->kind == HttpErrorKind::timedOut;
         }},
        {"reasoning only", AIReply::answer("<reasoning>x</reasoning>"),
         [](const AIClientFailure &f) { return f == AIClientFailure(OpenAIClientError::of(Kind::unsafeModelOutput)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        local.clearReceived();
        local.script({c.reply});
        OpenAIResponsesClient aiClient = client(ownKeySettings(BYOKProvider::openAICompatible, "gpt-4o", local.baseURL("/v1")));
        // Applies to all four rows. The stalled answer uses a 10 s pause, far beyond 200 ms, so it
        // ends by time-out and not by completing.
        aiClient.setRequestTimeout(200ms);
        const CompletionResult result = complete(aiClient);
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(c.expected(result.error())) << ::testing::PrintToString(result.error());
        // Exactly one request per row: a second one would mean that the client had retried.
        EXPECT_EQ(local.receivedAt("/v1/chat/completions").size(), 1);
    }
    EXPECT_EQ(renewal.runs, 0);
    // One record per row, so failures in transport and in decoding are logged like other requests.
    EXPECT_EQ(logs->withEvent("inference").size(), 4);
    EXPECT_EQ(logs->withEvent("inference")[0].value("outcome"), "transportError");
    EXPECT_EQ(logs->withEvent("inference")[2].value("errorType"), "timedOut");
}

TEST_F(OpenAIResponsesClientTest, TheMainThreadKeepsServingTimersWhileARequestIsInFlight)
{
    // The reply is held back for 150 ms, in which a 5 ms timer could fire about 30 times. Asking
    // for 3 ticks leaves room for a slow machine.
    service.script({AIReply{[](AIWireFormat format) { return AIReply::answer("late").build(format).after(150ms); }}});
    int ticksWhileWaiting = 0;
    QTimer timer;
    timer.setInterval(5ms);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Ticks count once the service has received the request, so those that fire while it is
        // still being set up prove nothing and are left out.
        if (modelRequests().size() == 1)
            ++ticksWhileWaiting;
    });
    timer.start();
    // The timer lives on this thread, so it can fire during the call only if waiting for the
    // answer keeps the event loop running.
    const CompletionResult result = complete(client(managedSettings()));
    timer.stop();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->text, "late");
    EXPECT_GE(ticksWhileWaiting, 3);
}

TEST_F(OpenAIResponsesClientTest, EveryRequestIsTimedLoggedAndSampledWithConsent)
{
    ScopedLogCapture logs;
    // One client makes all three requests, and the single connection asserted below depends on its
    // being reused.
    const OpenAIResponsesClient aiClient = client(managedSettings());
    ASSERT_TRUE(complete(aiClient));
    ASSERT_TRUE(complete(aiClient));
    // Withdrawn before the third request, which must still be logged but not sampled: three log
    // lines, two samples.
    setAnalyticsConsent(false);
    ASSERT_TRUE(complete(aiClient));

    const QList<LogRecord> lines = logs->withEvent("inference");
    ASSERT_EQ(lines.size(), 3);
    const QList<ReceivedRequest> requests = modelRequests();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The id in the log equals the one sent in the header, so a log line can be matched to its
        // request.
        EXPECT_EQ(lines[i].value("requestID").toLatin1(), requests[i].headers.value("X-Quillvane-Request-ID"));
        EXPECT_EQ(lines[i].value("route"), "managed");
        EXPECT_EQ(lines[i].value("host"), "127.0.0.1");
        EXPECT_EQ(lines[i].value("status"), "200");
        EXPECT_EQ(lines[i].value("protocol"), "http/1.1");
        // Times are logged in milliseconds with six decimals, so this is 12.5 ms.
        EXPECT_EQ(lines[i].value("gateway_ms"), "12.500000");
        EXPECT_EQ(lines[i].level, LogLevel::notice);
    }
    EXPECT_EQ(lines[0].value("reused"), "false");
    // "-1.000000" is how the log writes a phase that did not take place. The first request opens
    // the connection, so its TLS time must be a real one.
    EXPECT_NE(lines[0].value("tls_ms"), "-1.000000");
    // The second request goes over the first one's connection: no lookup, connect or TLS.
    EXPECT_EQ(lines[1].value("reused"), "true");
    EXPECT_EQ(lines[1].value("dns_ms"), "-1.000000");
    EXPECT_EQ(lines[1].value("tls_ms"), "-1.000000");
    EXPECT_EQ(service.connectionCount(), 1);

    const QList<NetworkTelemetrySample> samples = reporter.pendingSamples();
    ASSERT_EQ(samples.size(), 2) << "no sample without consent";
    EXPECT_EQ(samples[0].kind, "inference");
    EXPECT_EQ(samples[0].route, "managed");
    EXPECT_EQ(samples[0].status, 200);
    EXPECT_TRUE(samples[0].ok);
    EXPECT_EQ(samples[0].gatewayMilliseconds, LoopbackAIService::kGatewayMilliseconds);
    EXPECT_TRUE(samples[0].tlsMilliseconds.has_value());
    EXPECT_EQ(samples[1].reusedConnection, true);
    // The same absent phase that the log line shows as "-1.000000" is an empty optional in the
    // sample.
    EXPECT_FALSE(samples[1].dnsMilliseconds.has_value());

    // Neither the key nor the texts reach the log.
    for (const char *secret : {"gw-key-1", "sys", "nihao", "Bearer"})
        EXPECT_FALSE(logs->mentions(secret)) << secret;
}

// A failed completion still yields a sample, with its status and `ok` false.
TEST_F(OpenAIResponsesClientTest, RefusalsAreSampledAsNotOk)
{
    service.script({AIReply::serverErrorHtml()});
    ASSERT_FALSE(complete(client(ownKeySettings(BYOKProvider::openAICompatible, "gpt-4o"))));
    const QList<NetworkTelemetrySample> samples = reporter.pendingSamples();
    ASSERT_EQ(samples.size(), 1);
    // The own-key road is labelled "byok" in samples, where the managed road has "managed".
    EXPECT_EQ(samples[0].route, "byok");
    EXPECT_EQ(samples[0].status, 500);
    EXPECT_FALSE(samples[0].ok);
    // No gateway time is expected on this road, so the field has to be empty and not zero.
    EXPECT_FALSE(samples[0].gatewayMilliseconds.has_value());
}

} // namespace
} // namespace quill::test
