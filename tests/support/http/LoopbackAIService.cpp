/*
 * Turns scripted replies into HTTP answers of two model APIs. An AIReply holds a function, not a
 * finished answer, because the wire format is known only when a request arrives. The server calls
 * respond() on its own threads; it picks the format from the path, takes the next reply and builds
 * the answer. m_mutex guards the replies and the health answer, which the test may change
 * meanwhile.
 */
#include "LoopbackAIService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quill::test {
namespace {

// The 12.5 of the first entry must stay equal to kGatewayMilliseconds in the header. The second
// entry, 40, gives a reader a different duration to tell apart from it.
const QByteArray kServerTiming = R"(gateway;desc="inference";dur=12.5, total;dur=40)";

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Both formats carry the same text and the same counts, 11 and 7, under different names; the chat
// form adds their total, 18.
QByteArray answerBody(AIWireFormat format, const QString &text)
{
    if (format == AIWireFormat::responses) {
        const QJsonObject part{{"type", "output_text"}, {"text", text}};
        const QJsonObject message{{"type", "message"}, {"role", "assistant"}, {"content", QJsonArray{part}}};
        return compact({{"id", "resp_loopback"},
                        {"object", "response"},
                        {"output", QJsonArray{message}},
                        {"usage", QJsonObject{{"input_tokens", 11}, {"output_tokens", 7}}}});
    }
    const QJsonObject choice{{"index", 0},
                             {"message", QJsonObject{{"role", "assistant"}, {"content", text}}},
                             {"finish_reason", "stop"}};
    return compact({{"id", "chatcmpl-loopback"},
                    {"object", "chat.completion"},
                    {"choices", QJsonArray{choice}},
                    {"usage", QJsonObject{{"prompt_tokens", 11}, {"completion_tokens", 7}, {"total_tokens", 18}}}});
}

QByteArray envelope(const QJsonObject &error)
{
    return compact({{"error", error}});
}

// For answers that are the same in both formats: the format argument is ignored.
AIReply fixed(ScriptedAnswer answer)
{
    return AIReply{[answer](AIWireFormat) { return answer; }};
}

} // namespace

AIReply AIReply::answer(QString text)
{
    return AIReply{[text](AIWireFormat format) {
        return ScriptedAnswer::json(200, answerBody(format, text)).withHeader("Server-Timing", kServerTiming);
    }};
}

AIReply AIReply::reasoningThenAnswer(QString reasoning, QString text)
{
    // The reasoning travels inside the answer text, between think tags, and not in a field of its
    // own.
    return answer(QStringLiteral("<think>") + reasoning + QStringLiteral("</think>\n") + text);
}

AIReply AIReply::tokenLimitRejection(int status, QByteArray parameter, bool inParam)
{
    const QString name = QString::fromLatin1(parameter);
    if (inParam) {
        return fixed(ScriptedAnswer::json(
            status, envelope({{"message", QStringLiteral("Unsupported parameter: '%1' is not supported with this model.").arg(name)},
                              {"type", "invalid_request_error"},
                              {"param", name},
                              {"code", "unsupported_parameter"}})));
    }
    // Reached only when inParam is false, so a 422 with inParam set still gets the envelope above.
    // Here the name stands in "loc", after "body", and not in the message.
    if (status == 422) {
        // Validation errors of some local servers: no error envelope at all.
        const QJsonObject detail{{"type", "extra_forbidden"},
                                 {"loc", QJsonArray{"body", name}},
                                 {"msg", "Extra inputs are not permitted"}};
        return fixed(ScriptedAnswer::json(status, compact({{"detail", QJsonArray{detail}}})));
    }
    return fixed(ScriptedAnswer::json(
        status, envelope({{"message", QStringLiteral("Unrecognized request argument supplied: %1").arg(name)},
                          {"type", "invalid_request_error"}})));
}

AIReply AIReply::error(int status, QByteArray code, QByteArray message)
{
    return fixed(ScriptedAnswer::json(status, envelope({{"code", QString::fromUtf8(code)},
                                                        {"message", QString::fromUtf8(message)},
                                                        {"request_id", "req_loopback"},
                                                        {"type", "error"}})));
}

AIReply AIReply::unauthorized()
{
    return error(401, "invalid_api_key", "Incorrect API key provided.");
}

AIReply AIReply::paymentRequired(bool budgetWording)
{
    return budgetWording ? error(402, "payment_required", "Budget has been exceeded for this key.")
                         : error(402, "payment_required", "Payment required.");
}

AIReply AIReply::rateLimited(bool budgetWording)
{
    return budgetWording ? error(429, "rate_limit", "Monthly budget exhausted.")
                         : error(429, "rate_limit", "Too many requests.");
}

AIReply AIReply::serverErrorHtml()
{
    return fixed(ScriptedAnswer::html(500, "<html><body><h1>500 Internal Server Error</h1></body></html>"));
}

AIReply AIReply::notJson()
{
    return fixed(ScriptedAnswer::html(200, "upstream says: all good"));
}

AIReply AIReply::slowDrip(QString text, qsizetype bytes, std::chrono::milliseconds pause)
{
    return AIReply{[text, bytes, pause](AIWireFormat format) {
        return ScriptedAnswer::json(200, answerBody(format, text)).dripping(bytes, pause);
    }};
}

AIReply AIReply::dropConnection()
{
    return fixed(ScriptedAnswer::closeWithoutAnswer());
}

LoopbackAIService::LoopbackAIService(LoopbackHttpServer::Scheme scheme)
    : m_server(scheme), m_health(ScriptedAnswer::json(200, R"({"status":"healthy"})"))
{
    // Set in the body, when m_replies and m_health already exist, since the server is listening
    // from the construction of m_server on and respond() uses both.
    m_server.setHandler([this](const ReceivedRequest &request) { return respond(request); });
}

QString LoopbackAIService::baseURL(const QString &path) const
{
    return m_server.baseUrl().toString() + path;
}

void LoopbackAIService::script(QList<AIReply> replies)
{
    std::lock_guard lock(m_mutex);
    m_replies = std::move(replies);
}

void LoopbackAIService::setHealthAnswer(ScriptedAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_health = std::move(answer);
}

QList<ReceivedRequest> LoopbackAIService::receivedAt(const QByteArray &path) const
{
    QList<ReceivedRequest> matching;
    for (const ReceivedRequest &request : m_server.received()) {
        // Compares the target up to the '?', so "/v1/responses?a=1" counts as "/v1/responses". The
        // rest must match in full, including any base path before it.
        if (request.target.split('?').first() == path)
            matching.append(request);
    }
    return matching;
}

AIReply AIReply::answerFrom(std::function<QString(const QString &asked)> answer)
{
    // Only buildFor is set here and `build` stays empty, so respond() has to test buildFor first;
    // calling the empty function would throw.
    AIReply reply;
    reply.buildFor = [answer = std::move(answer)](AIWireFormat format, const QString &asked) {
        return AIReply::answer(answer(asked)).build(format);
    };
    return reply;
}

// Runs while the server holds its own lock, and takes this object's lock as well. A function given
// to answerFrom() is called under both, so it must not call received() or script(), which would
// wait for a lock its own thread holds. An empty result makes the server answer 404.
std::optional<ScriptedAnswer> LoopbackAIService::respond(const ReceivedRequest &request)
{
    const QByteArray path = request.target.split('?').first();
    std::lock_guard lock(m_mutex);
    if (request.method == "GET" && path == "/health/liveliness")
        return m_health;
    if (request.method != "POST")
        return std::nullopt;
    AIWireFormat format;
    // Only the end of the path counts, which lets a test put any base path before it:
    // "/proxy/v1/responses" is answered like "/v1/responses".
    if (path.endsWith("/v1/responses"))
        format = AIWireFormat::responses;
    else if (path.endsWith("/chat/completions"))
        format = AIWireFormat::chat;
    else
        return std::nullopt;
    if (m_replies.isEmpty())
        return AIReply::answer(QStringLiteral("OK")).build(format);
    // The last reply is copied and stays in the list, the others are taken out. Replies A and B
    // answer four requests with A, B, B, B.
    const AIReply reply = m_replies.size() == 1 ? m_replies.first() : m_replies.takeFirst();
    if (reply.buildFor) {
        // A body that is not a JSON object, or lacks the expected member, gives an empty `asked`
        // and no error. The same holds for chat content or an input that is not a plain string,
        // because toString() then returns an empty string.
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        QString asked;
        if (format == AIWireFormat::chat) {
            const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
            asked = messages.isEmpty() ? QString() : messages.last().toObject().value(QStringLiteral("content")).toString();
        } else {
            asked = body.value(QStringLiteral("input")).toString();
        }
        return reply.buildFor(format, asked);
    }
    return reply.build(format);
}

} // namespace quill::test
