#pragma once

#include "platform/http/HttpHeaders.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quill::test {

// What the server does with one request.
struct ScriptedAnswer {
    enum class Kind {
        respond,
        closeWithoutAnswer, // read the request, then drop the connection
    };
    Kind kind = Kind::respond;
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    HttpHeaders headers;           // extra fields of the answer
    bool chunked = false;          // send the body without a Content-Length
    // Hold the answer this long first (cut short when the server stops), for
    // time-out tests with a short client time-out.
    std::chrono::milliseconds delay{0};
    // Send the body in pieces of this many bytes with this pause before each
    // piece after the first (cut short when the server stops); the full
    // Content-Length is announced first. Zero sends it at once.
    qsizetype dripBytes = 0;
    std::chrono::milliseconds dripPause{0};

    static ScriptedAnswer json(int status, QByteArray body);
    static ScriptedAnswer html(int status, QByteArray body);
    static ScriptedAnswer closeWithoutAnswer();
    ScriptedAnswer withHeader(QByteArray name, QByteArray value) &&;
    ScriptedAnswer after(std::chrono::milliseconds wait) &&;
    ScriptedAnswer dripping(qsizetype bytes, std::chrono::milliseconds pause) &&;
};

// One request as it arrived.
struct ReceivedRequest {
    QByteArray method;
    QByteArray target;    // path and query exactly as sent (escapes kept)
    HttpHeaders headers;  // in the order they arrived
    QByteArray body;
    int connection = 0;   // which accepted connection carried it, counted from 1
    int sequence = 0;     // arrival order over the server's life, from 1
    // From the first byte of the request reaching the server until the answer
    // was ready to be written (recorded once the answer is ready; the request
    // itself is visible as soon as it arrived).
    double handlingMicroseconds = 0;
};

// A real HTTP (or HTTPS, with a fresh self-signed certificate) server on
// 127.0.0.1 at an ephemeral port, answering from scripts and recording what it
// receives. Requests to a method and target without a script get 404.
class LoopbackHttpServer {
public:
    enum class Scheme { http, https };

    // `connections`: how many connections it serves at once (each kept-alive
    // connection holds one worker until the client closes it).
    explicit LoopbackHttpServer(Scheme scheme = Scheme::http, int connections = 8);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer &) = delete;
    LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

    // "http://127.0.0.1:<port>" (or https).
    QUrl baseUrl() const;
    QUrl url(const QString &pathAndQuery) const;
    // The certificate to trust (https only; empty for http).
    QString certificateFile() const;

    // Each request to `target` takes the next answer; the last one repeats.
    void script(const QByteArray &method, const QByteArray &target, QList<ScriptedAnswer> answers);
    void answer(const QByteArray &method, const QByteArray &target, ScriptedAnswer answer)
    {
        script(method, target, {std::move(answer)});
    }

    // Answers requests that no script names (called on the server's thread);
    // none means 404. Scripts still come first, so a test can override one
    // answer of a stateful handler.
    using Handler = std::function<std::optional<ScriptedAnswer>(const ReceivedRequest &)>;
    void setHandler(Handler handler);

    QList<ReceivedRequest> received() const;
    int receivedCount() const;
    void clearReceived();
    int connectionCount() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quill::test
