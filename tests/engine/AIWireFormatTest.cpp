/*
 * Checks the JSON that the AI request types encode and the text and usage that the response types
 * decode, with no client or connection involved. Each request is encoded, parsed back into an
 * object and compared first by its sorted member names, so an extra member fails the test as
 * surely as a missing one. Answers are decoded from literal bodies held in tables. The tables draw
 * the line between a gap, which gives empty text or an unset count, and a member of the wrong
 * type, which makes the whole decode fail.
 */
#include "shared/engine/AIWireFormat.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

namespace quill {
namespace {

// A failed encode is recorded without stopping the test, and the empty object returned in its
// place makes the caller's name comparison fail too.
QJsonObject parsed(const std::expected<QByteArray, JsonEncodeError> &body)
{
    EXPECT_TRUE(body.has_value());
    return body ? QJsonDocument::fromJson(*body).object() : QJsonObject{};
}

// Expected lists must be written in sorted order, for example "max_tokens" before "messages",
// since QStringList compares position by position.
QStringList keysOf(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

TEST(AIWireFormatTest, ResponsesRequestHasExactlyItsFiveMembers)
{
    const QJsonObject body = parsed(ResponsesRequest{"m", "sys", "user text", 0, 1024}.encode());
    EXPECT_EQ(keysOf(body), (QStringList{"input", "instructions", "max_output_tokens", "model", "temperature"}));
    EXPECT_EQ(body["input"].toString(), "user text");
    EXPECT_EQ(body["instructions"].toString(), "sys");
    EXPECT_EQ(body["max_output_tokens"].toInteger(), 1024);
    EXPECT_EQ(body["temperature"].toDouble(), 0.0);
}

TEST(AIWireFormatTest, ChatRequestWritesOnlyTheMembersThatAreSet)
{
    ChatRequest request;
    request.model = "gpt-x";
    request.messages = {{"system", "sys"}, {"user", "hi"}};
    request.maxTokens = 64;
    QJsonObject body = parsed(request.encode());
    EXPECT_EQ(keysOf(body), (QStringList{"max_tokens", "messages", "model", "temperature"}));
    const QJsonArray messages = body["messages"].toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject(), (QJsonObject{{"role", "system"}, {"content", "sys"}}));
    EXPECT_EQ(messages[1].toObject(), (QJsonObject{{"role", "user"}, {"content", "hi"}}));

    // Without this reset the second encoding would carry both token limits and have nine members
    // instead of eight.
    request.maxTokens.reset();
    request.maxCompletionTokens = 32;
    request.thinking = ResponsesThinking{"disabled"};
    request.reasoning = ChatReasoning{"none"};
    request.reasoningEffort = "none";
    request.provider = ChatProviderPreferences{"latency"};
    body = parsed(request.encode());
    EXPECT_EQ(keysOf(body), (QStringList{"max_completion_tokens", "messages", "model", "provider", "reasoning",
                                         "reasoning_effort", "temperature", "thinking"}));
    EXPECT_EQ(body["thinking"].toObject(), (QJsonObject{{"type", "disabled"}}));
    EXPECT_EQ(body["reasoning"].toObject(), (QJsonObject{{"effort", "none"}}));
    EXPECT_EQ(body["provider"].toObject(), (QJsonObject{{"sort", "latency"}}));
}

TEST(AIWireFormatTest, ANonFiniteTemperatureIsNotWritten)
{
    const auto body = ResponsesRequest{"m", "s", "u", std::numeric_limits<double>::quiet_NaN(), 1}.encode();
    // Must stop here when encoding succeeds, because reading error() from an expected that holds a
    // value is undefined.
    ASSERT_FALSE(body.has_value());
    EXPECT_EQ(body.error().path, "temperature");
}

TEST(AIWireFormatTest, ResponsesAnswerText)
{
    struct Case {
        const char *name;
        QByteArray body;
        QString text;
    };
    // An empty output_text counts as absent: the second case falls back to the parts and joins "a"
    // and "b" with nothing between them, passing over the part without text and the item without
    // content.
    const Case cases[] = {
        {"output_text wins", R"({"output_text":"direct","output":[{"content":[{"text":"parts"}]}]})", "direct"},
        {"parts in order, gaps skipped",
         R"({"output_text":"","output":[{"content":[{"text":"a"},{"type":"x"}]},{"type":"reasoning"},{"content":[{"text":"b"}]}]})",
         "ab"},
        {"null output", R"({"output":null})", ""},
        {"nothing", R"({})", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto response = ResponsesResponse::decode(c.body);
        ASSERT_TRUE(response.has_value()) << response.error().message().toStdString();
        EXPECT_EQ(response->text(), c.text);
    }
}

TEST(AIWireFormatTest, ChatAnswerTextAndUsage)
{
    struct Case {
        const char *name;
        QByteArray body;
        QString text;
        std::optional<qint64> prompt;
        std::optional<qint64> completion;
    };
    // Text and usage are independent: the last body has no choices and so no text, yet its counts
    // 5 and 2 are still read.
    const Case cases[] = {
        {"first of two choices", R"({"choices":[{"message":{"content":"one"}},{"message":{"content":"two"}}]})", "one", {}, {}},
        {"empty choices", R"({"choices":[]})", "", {}, {}},
        {"null content", R"({"choices":[{"message":{"content":null}}]})", "", {}, {}},
        {"no message", R"({"choices":[{}]})", "", {}, {}},
        {"prompt count only", R"({"choices":[{"message":{"content":"x"}}],"usage":{"prompt_tokens":5}})", "x", 5, {}},
        {"both counts", R"({"usage":{"prompt_tokens":5,"completion_tokens":2}})", "", 5, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto response = ChatResponse::decode(c.body);
        ASSERT_TRUE(response.has_value()) << response.error().message().toStdString();
        EXPECT_EQ(response->text(), c.text);
        const std::optional<ChatUsage> usage = response->usage;
        // A missing usage object and a missing count both compare as nullopt, so the table needs
        // only one way to say "not reported".
        EXPECT_EQ(usage ? usage->promptTokens : std::nullopt, c.prompt);
        EXPECT_EQ(usage ? usage->completionTokens : std::nullopt, c.completion);
    }
}

TEST(AIWireFormatTest, AWronglyTypedMemberFailsTheWholeAnswer)
{
    // The first two bodies hold usable text but still fail over their usage: "5" is not converted
    // to a number and 1.5 is not rounded. A null choice fails as well, although null content
    // inside a message is accepted above.
    const QByteArray chat[] = {
        R"({"choices":[{"message":{"content":"x"}}],"usage":{"prompt_tokens":"5"}})",
        R"({"choices":[{"message":{"content":"x"}}],"usage":{"completion_tokens":1.5}})",
        R"({"choices":{"message":{"content":"x"}}})",
        R"({"choices":[{"message":{"content":7}}]})",
        R"({"choices":[null]})",
        R"(["not", "an", "object"])",
        "not json",
    };
    for (const QByteArray &body : chat)
        EXPECT_FALSE(ChatResponse::decode(body).has_value()) << body.toStdString();
    const QByteArray responses[] = {
        R"({"output_text":5})",
        R"({"output":[{"content":[{"text":["a"]}]}]})",
        R"({"usage":{"input_tokens":true}})",
    };
    for (const QByteArray &body : responses)
        EXPECT_FALSE(ResponsesResponse::decode(body).has_value()) << body.toStdString();
}

} // namespace
} // namespace quill
