/*
 * Converts between the program's request and response structs and the JSON of two model API
 * shapes, Responses and Chat. Each encode builds a JSON object and leaves the temperature check
 * and the serialising to encodeChecked. Each decode parses the body, then reads it through an
 * ObjectReader, with the small decode functions as callbacks for nested records and finish giving
 * the verdict. The text methods then reduce a decoded response to one plain string, which is empty
 * when the answer holds no text.
 */
#include "AIWireFormat.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace quill {
namespace {

using json::ObjectReader;

std::expected<QByteArray, JsonEncodeError> encodeChecked(const QJsonObject &body, double temperature)
{
    // Qt would write a non-finite number as null; the service must never see that.
    if (!std::isfinite(temperature))
        return std::unexpected(JsonEncodeError{QStringLiteral("temperature")});
    // Only the temperature argument is checked, so callers must pass the same value they put in
    // the body, and another floating-point field would need a check of its own.
    return json::encode(body);
}

// The model's answer text. A NUL is no character of any text: an answer
// holding one cannot be decoded (and would end a write-back into a field).
// Nor can one with a surrogate escape that is not a whole pair (half of an
// emoji a service cut, a pair reversed): Qt keeps such an escape as a lone
// UTF-16 unit, which UTF-8 cannot carry, and the field would get "?".
std::optional<QString> answerText(ObjectReader &reader, const QString &key)
{
    std::optional<QString> text = reader.optString(key);
    if (text && text->contains(QChar(0)))
        reader.fail(key, QStringLiteral("NUL character"));
    else if (text && !QStringView(*text).isValidUtf16())
        reader.fail(key, QStringLiteral("unpaired surrogate"));
    // The text is returned even after a failure was noted, so a caller must end with the reader's
    // finish and not use this value directly.
    return text;
}

json::Decoded<ResponsesOutputContent> decodeOutputContent(const QJsonObject &object, const QString &path)
{
    ObjectReader reader(object, path);
    ResponsesOutputContent content{answerText(reader, QStringLiteral("text"))};
    return reader.finish(std::move(content));
}

json::Decoded<ResponsesOutputItem> decodeOutputItem(const QJsonObject &object, const QString &path)
{
    ObjectReader reader(object, path);
    // A missing content list stays absent here, and ResponsesResponse::text later treats it like
    // an empty one.
    std::optional<QList<ResponsesOutputContent>> content =
        reader.optRecordList<ResponsesOutputContent>(QStringLiteral("content"), decodeOutputContent);
    return reader.finish(ResponsesOutputItem{std::move(content)});
}

json::Decoded<ResponsesUsage> decodeResponsesUsage(const QJsonObject &object, const QString &path)
{
    ObjectReader reader(object, path);
    ResponsesUsage usage;
    usage.inputTokens = reader.optInteger(QStringLiteral("input_tokens"));
    usage.outputTokens = reader.optInteger(QStringLiteral("output_tokens"));
    return reader.finish(usage);
}

json::Decoded<ChatChoiceMessage> decodeChoiceMessage(const QJsonObject &object, const QString &path)
{
    ObjectReader reader(object, path);
    ChatChoiceMessage message{answerText(reader, QStringLiteral("content"))};
    return reader.finish(std::move(message));
}

json::Decoded<ChatChoice> decodeChoice(const QJsonObject &object, const QString &path)
{
    ObjectReader reader(object, path);
    ChatChoice choice{reader.optRecord<ChatChoiceMessage>(QStringLiteral("message"), decodeChoiceMessage)};
    return reader.finish(std::move(choice));
}

json::Decoded<ChatUsage> decodeChatUsage(const QJsonObject &object, const QString &path)
{
    ObjectReader reader(object, path);
    ChatUsage usage;
    usage.promptTokens = reader.optInteger(QStringLiteral("prompt_tokens"));
    usage.completionTokens = reader.optInteger(QStringLiteral("completion_tokens"));
    return reader.finish(usage);
}

} // namespace

std::expected<QByteArray, JsonEncodeError> ResponsesRequest::encode() const
{
    const QJsonObject body{
        {QStringLiteral("model"), model},
        {QStringLiteral("instructions"), instructions},
        {QStringLiteral("input"), input},
        {QStringLiteral("temperature"), temperature},
        {QStringLiteral("max_output_tokens"), maxOutputTokens},
    };
    return encodeChecked(body, temperature);
}

json::Decoded<ResponsesResponse> ResponsesResponse::decode(const QByteArray &body)
{
    const json::Decoded<QJsonObject> object = json::parseObject(body);
    // A body that does not parse as an object ends here with the parser's error; the reader below
    // needs a valid object to refer to.
    if (!object)
        return std::unexpected(object.error());
    ObjectReader reader(*object);
    ResponsesResponse response;
    response.output = reader.optRecordList<ResponsesOutputItem>(QStringLiteral("output"), decodeOutputItem);
    // The answer can stand here, in the output parts, or in both. Both places go through
    // answerText, whichever one text() later picks.
    response.outputText = answerText(reader, QStringLiteral("output_text"));
    response.usage = reader.optRecord<ResponsesUsage>(QStringLiteral("usage"), decodeResponsesUsage);
    return reader.finish(std::move(response));
}

QString ResponsesResponse::text() const
{
    // An empty output_text does not count as the answer: with "" here and the parts "Hel" and
    // "lo", the result is "Hello".
    if (outputText && !outputText->isEmpty())
        return *outputText;
    QString joined;
    // value_or returns a list by value, which the loop keeps alive while it runs; an absent list
    // simply gives no passes.
    for (const ResponsesOutputItem &item : output.value_or(QList<ResponsesOutputItem>{})) {
        for (const ResponsesOutputContent &part : item.content.value_or(QList<ResponsesOutputContent>{})) {
            // Parts without text are skipped, and the others are joined in order with no
            // separator, so any spacing must come from the parts themselves.
            if (part.text)
                joined += *part.text;
        }
    }
    return joined;
}

std::expected<QByteArray, JsonEncodeError> ChatRequest::encode() const
{
    QJsonArray messageList;
    // The messages keep their order, which carries the course of the conversation.
    for (const ChatMessage &message : messages)
        messageList.append(QJsonObject{{QStringLiteral("role"), message.role}, {QStringLiteral("content"), message.content}});

    QJsonObject body{
        {QStringLiteral("model"), model},
        {QStringLiteral("messages"), messageList},
        {QStringLiteral("temperature"), temperature},
    };
    // The key is inserted only when the option is set, so an unset one is left out of the body
    // instead of being sent as null.
    if (thinking)
        body.insert(QStringLiteral("thinking"), QJsonObject{{QStringLiteral("type"), thinking->type}});
    // This writes a nested object, {"reasoning": {"effort": ...}}, whereas reasoningEffort below
    // goes into a separate top-level key. The two fields are independent of each other.
    if (reasoning)
        body.insert(QStringLiteral("reasoning"), QJsonObject{{QStringLiteral("effort"), reasoning->effort}});
    json::insertOptional(body, QStringLiteral("reasoning_effort"), reasoningEffort);
    if (provider)
        body.insert(QStringLiteral("provider"), QJsonObject{{QStringLiteral("sort"), provider->sort}});
    // The two token limits are separate keys filled from separate fields; whoever fills the
    // request decides which one it carries.
    json::insertOptional(body, QStringLiteral("max_tokens"), maxTokens);
    json::insertOptional(body, QStringLiteral("max_completion_tokens"), maxCompletionTokens);
    return encodeChecked(body, temperature);
}

json::Decoded<ChatResponse> ChatResponse::decode(const QByteArray &body)
{
    const json::Decoded<QJsonObject> object = json::parseObject(body);
    if (!object)
        return std::unexpected(object.error());
    ObjectReader reader(*object);
    ChatResponse response;
    response.choices = reader.optRecordList<ChatChoice>(QStringLiteral("choices"), decodeChoice);
    response.usage = reader.optRecord<ChatUsage>(QStringLiteral("usage"), decodeChatUsage);
    return reader.finish(std::move(response));
}

QString ChatResponse::text() const
{
    // The emptiness test protects constFirst, which must not be called on an empty list.
    if (!choices || choices->isEmpty())
        return {};
    const ChatChoice &first = choices->constFirst();
    // No choices, a choice without a message and a message without content all give an empty
    // string, which isEmpty() cannot tell from content that is "". Later choices are ignored.
    if (!first.message || !first.message->content)
        return {};
    return *first.message->content;
}

} // namespace quill
