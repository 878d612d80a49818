#pragma once

#include "tests/support/http/LoopbackHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>

namespace quill::test {

// The two wire formats the service speaks, chosen by the request's path.
enum class AIWireFormat { responses, chat };

// One scripted answer of the model endpoints, written in the format of the
// request it answers.
struct AIReply {
    std::function<ScriptedAnswer(AIWireFormat)> build;
    // Set for an answer made from the request: it is given the text the
    // request asks about (the last message's, or the Responses input).
    std::function<ScriptedAnswer(AIWireFormat, const QString &asked)> buildFor = {};
    // 200 whose answer is `answer` of the text the request asks about.
    static AIReply answerFrom(std::function<QString(const QString &asked)> answer);

    // 200 with `text` as the answer and prompt/completion counts 11 and 7.
    static AIReply answer(QString text);
    // 200 whose answer text starts with a reasoning block.
    static AIReply reasoningThenAnswer(QString reasoning, QString text);
    // 400 or 422 refusing a token-limit member: named in "param", or only in
    // the message ("Unsupported parameter: '<name>' ...").
    static AIReply tokenLimitRejection(int status, QByteArray parameter, bool inParam);
    // An error envelope with that status, code and message.
    static AIReply error(int status, QByteArray code, QByteArray message);
    static AIReply unauthorized();
    // 402 and 429, with or without the word "budget" in the message.
    static AIReply paymentRequired(bool budgetWording);
    static AIReply rateLimited(bool budgetWording);
    static AIReply serverErrorHtml();
    // 200 whose body is not JSON at all.
    static AIReply notJson();
    // 200 answer whose body arrives `bytes` at a time, `pause` apart.
    static AIReply slowDrip(QString text, qsizetype bytes, std::chrono::milliseconds pause);
    // Reads the request, then closes the connection without a word.
    static AIReply dropConnection();
};

// A loopback AI service (HTTPS by default, on a certificate of its own) that
// answers Responses requests at ".../v1/responses" and Chat Completions
// requests at ".../chat/completions" under any base path, and the gateway's
// health path "/health/liveliness". Model answers carry a "Server-Timing"
// field. It records every request (method, target, fields in order, body)
// and counts connections.
class LoopbackAIService {
public:
    static constexpr double kGatewayMilliseconds = 12.5;

    explicit LoopbackAIService(LoopbackHttpServer::Scheme scheme = LoopbackHttpServer::Scheme::https);

    // "https://127.0.0.1:<port>" followed by `path`.
    QString baseURL(const QString &path = {}) const;
    QString certificateFile() const { return m_server.certificateFile(); }

    // The answers of the model endpoints, one per request in order; the last
    // one repeats. Before any script every request gets `AIReply::answer("OK")`.
    void script(QList<AIReply> replies);
    void setHealthAnswer(ScriptedAnswer answer);

    QList<ReceivedRequest> received() const { return m_server.received(); }
    // The requests of one path ("/v1/responses", "/health/liveliness", ...).
    QList<ReceivedRequest> receivedAt(const QByteArray &path) const;
    int connectionCount() const { return m_server.connectionCount(); }
    void clearReceived() { m_server.clearReceived(); }

private:
    std::optional<ScriptedAnswer> respond(const ReceivedRequest &request);

    LoopbackHttpServer m_server;
    mutable std::mutex m_mutex;
    QList<AIReply> m_replies;
    ScriptedAnswer m_health;
};

} // namespace quill::test
