// The three text actions end to end: over HTTPS against the loopback AI
// service, on both roads, from the typed text to the checked result, with
// every request the service received.
#include "tests/engine/TextActionFlowsFixture.h"

#include "shared/engine/PromptAssembly.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace quill::test {
namespace {

using Failure = PolishOutputValidator::Failure;

// The leading 0 is what these texts are expected to get, as none of them contains a token already.
// The index follows the text: in twoUrls, a.example is 0 and b.example is 1.
QString urlToken(int index)
{
    return ProtectedConversionText::token(0, ProtectedConversionText::Kind::url, index);
}

// Numbers as doubles, so that 0 and 0.0 compare equal.
QJsonValue normalized(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    // Items are normalised at every depth and keep their order, so a reordered message list still
    // differs.
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &item : value.toArray())
            array.append(normalized(item));
        return array;
    }
    if (value.isObject()) {
        QJsonObject object;
        // toObject() returns by value. Begin and end must come from this one object, not from two
        // temporaries.
        const QJsonObject source = value.toObject();
        for (auto it = source.begin(); it != source.end(); ++it)
            object.insert(it.key(), normalized(it.value()));
        return object;
    }
    // Strings, booleans and null need no change.
    return value;
}

enum class Action { convert, polish, explain };

// One request as the service must receive it.
struct ExpectedRequest {
    // System and user text are kept apart from the field names, since the two roads place them
    // differently; expectedBody does that.
    QString system;
    QString user;
    // Holds for the convert and polish rows; the explain row sets 300.
    qint64 maxTokens = 1024;
};

class TextActionEndToEndTest : public TextActionFlowsFixture {
protected:
    TextActionEndToEndTest() : TextActionFlowsFixture(LoopbackHttpServer::Scheme::https) {}

    // The whole body of a request: exactly these members, nothing else.
    QJsonObject expectedBody(AIRoad road, const ExpectedRequest &request)
    {
        // This road sends the system text as "instructions" and the user text as "input". The
        // other sends both as a list of messages and names the token limit differently. The bodies
        // are compared whole, so a member too many fails as well as one missing.
        if (road == AIRoad::managed) {
            return {{"model", settings.effectiveModel(context())},
                    {"instructions", request.system},
                    {"input", request.user},
                    {"temperature", 0.0},
                    {"max_output_tokens", double(request.maxTokens)}};
        }
        const QJsonArray messages{QJsonObject{{"role", "system"}, {"content", request.system}},
                                  QJsonObject{{"role", "user"}, {"content", request.user}}};
        return {{"model", kOwnModel}, {"messages", messages}, {"temperature", 0.0}, {"max_tokens", double(request.maxTokens)}};
    }

    // Used both for the client's settings and for the expected body, so the two cannot drift
    // apart.
    static inline const QString kOwnModel = QStringLiteral("own-model");
};

// Each row scripts the service's answers, runs one action and compares the outcome and the
// requests. Wherever the text has a URL, the expected prompt is built from the token form, since
// that is the text the service may see.
TEST_F(TextActionEndToEndTest, TextActionsOverHttps)
{
    const ConvertConfigDocument doc = document();
    const LexiconPackStore store = packs();
    // The expected prompts come from the same functions that PromptAssembly offers, so this test
    // shows which text, context flag and failures reach them, not how they are worded.
    const auto convertPrompt = [&](bool hasContext, const QString &text) {
        return convertSystemPrompt(doc, store, settings, hasContext, text);
    };

    // Convert with context: the URL leaves as a token and comes back.
    const QString url = QStringLiteral("https://docs.example/guide/7");
    const QString withUrl = "qing kan " + url + " xiexie";
    const QString withUrlSent = "qing kan " + urlToken(0) + " xiexie";
    const QString context = QStringLiteral("women zuotian tan guo zhe ge wenti");

    // A token lost by the first answer: only the piece with letters is sent
    // again, with the whole protected text as its context.
    const QString twoUrls = "https://a.example/1 nihao https://b.example/2";
    // The only letters outside the tokens are "nihao", so that is the piece to send again.
    const QString twoUrlsSent = urlToken(0) + " nihao " + urlToken(1);
    // No context was given, so the user message is the bare protected text.
    const ExpectedRequest firstConvert{convertPrompt(false, twoUrlsSent), twoUrlsSent};
    // The repair has a context although the caller gave none, hence the true flag. The answer "你好"
    // is then set between the two URLs, which come from the original text.
    const ExpectedRequest nihaoPiece{convertPrompt(true, "nihao"), doc.userMessage("nihao", twoUrlsSent)};

    // Polish on the own-key road: a changed line count is repaired once.
    const QString meeting = QStringLiteral("会议改到 3 点\r\n请通知大家");
    const QString explained = QStringLiteral("nihao https://x.example/a");
    const QString explainedSent = "nihao " + urlToken(0);

    // A row has either a result or failure names. Its numbers add up over the requests: one answer
    // gives 11, 7 and 1, and a repair gives 22, 14 and 2. A repair that fails is not tried again:
    // "你\n好" adds a line break, so the row ends with two failures and two requests. In the polish
    // row the second answer's ASCII comma after "点" comes out full-width in the result, while
    // "\r\n" is kept.
    const struct {
        const char *name;
        AIRoad road;
        Action action;
        QString text;
        std::optional<QString> context;
        QList<AIReply> replies;
        std::optional<TextActionResult> result; // else the failures below
        QStringList failures;
        QList<ExpectedRequest> requests;
    } rows[] = {
        {"convert with context and a URL",
         AIRoad::managed,
         Action::convert,
         withUrl,
         context,
         {AIReply::answer("请看 " + urlToken(0) + " 谢谢")},
         TextActionResult{"请看 " + url + " 谢谢", TextActionRoute::modelAnswer, 11, 7, 1},
         {},
         {{convertPrompt(true, withUrlSent), doc.userMessage(withUrlSent, context)}}},
        {"a lost token repaired",
         AIRoad::managed,
         Action::convert,
         twoUrls,
         std::nullopt,
         {AIReply::answer("你好 " + urlToken(1)), AIReply::answer("你好")},
         TextActionResult{"https://a.example/1 你好 https://b.example/2", TextActionRoute::repaired, 22, 14, 2},
         {},
         {firstConvert, nihaoPiece}},
        {"a repair that fails",
         AIRoad::managed,
         Action::convert,
         twoUrls,
         std::nullopt,
         {AIReply::answer("你好 " + urlToken(1)), AIReply::answer("你\n好")},
         std::nullopt,
         {"protectedFragment.lineBreakMismatch", "protectedFragment.markdownPrefixMismatch"},
         {firstConvert, nihaoPiece}},
        {"polish repaired once",
         AIRoad::ownKey,
         Action::polish,
         meeting,
         std::nullopt,
         {AIReply::answer("会议改到 3 点\n请\n通知大家"), AIReply::answer("会议改到 3 点,\r\n请通知大家。")},
         TextActionResult{"会议改到 3 点，\r\n请通知大家。", TextActionRoute::repaired, 22, 14, 2},
         {},
         {{polishSystemPrompt(doc, store, std::nullopt, meeting), meeting},
          {polishRepairPrompt(doc, store, {Failure::lineBreakMismatch}, std::nullopt, meeting), meeting}}},
        {"explain",
         AIRoad::managed,
         Action::explain,
         explained,
         std::nullopt,
         {AIReply::answer("A greeting, then the link " + urlToken(0) + ".")},
         TextActionResult{"A greeting, then the link https://x.example/a.", TextActionRoute::modelAnswer, 11, 7, 1},
         {},
         {{explainSystemPrompt(doc, store, "en", std::nullopt, explainedSent), explainedSent, 300}}},
    };

    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The service is shared by the rows, so the requests of the last one must go before this
        // one's are counted.
        service.clearReceived();
        service.script(row.replies);
        // The managed road uses the fixture's settings, which expectedBody also asks for the model
        // name.
        const AISettings rowSettings =
            row.road == AIRoad::managed ? settings
                                        : ownKeySettings(BYOKProvider::openAICompatible, kOwnModel);
        const OpenAIResponsesClient aiClient = client(rowSettings);
        // Only convert takes the row's context, and explain runs without a mode id, which matches
        // the prompts expected above.
        const TextActionOutcome outcome =
            row.action == Action::convert  ? runTask(aiClient.convert(row.text, row.context))
            : row.action == Action::polish ? runTask(aiClient.polish(row.text))
                                           : runTask(aiClient.explain(row.text, std::nullopt));

        // Stops the test on a failed outcome, because the next line dereferences it.
        if (row.result) {
            ASSERT_TRUE(outcome) << errorMessageText(outcome.error()).toStdString();
            EXPECT_EQ(*outcome, *row.result);
        } else {
            EXPECT_EQ(failureNames(outcome), row.failures);
        }

        const QList<ReceivedRequest> received = modelRequests();
        // Guards the indexing below and also shows that no request was sent beyond those listed.
        ASSERT_EQ(received.size(), row.requests.size());
        // The URLs in the rows all have a host ending in ".example" followed by a slash, so one
        // search in the raw body covers them.
        for (qsizetype i = 0; i < received.size(); ++i) {
            EXPECT_EQ(normalized(bodyOf(received[i])), normalized(expectedBody(row.road, row.requests[i])))
                << "request " << i;
            // Protected values never leave.
            EXPECT_FALSE(received[i].body.contains(".example/")) << "request " << i;
        }
    }
}

} // namespace
} // namespace quill::test
