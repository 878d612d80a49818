#pragma once

#include "platform/http/HttpTransport.h"

#include <QString>

#include <memory>

namespace quill {

// The libcurl transport. The main thread's event loop drives every transfer
// of an instance through one multi handle and one connection cache
// (connections, DNS answers, TLS sessions; HTTP/2 when the server offers it),
// so a connection warmed by one request serves the next. Make it, send with
// it and drop it on the main thread. Dropping it ends the transfers under way
// as cancelled, and the coroutines awaiting them run on inside the
// destructor: drop it before what they use. TLS is always verified,
// only http and https are spoken, redirects are returned rather than followed,
// and cookies are never stored or sent.
class CurlHttpTransport final : public HttpTransport {
public:
    struct Options {
        // PEM certificates trusted in addition to the system's (tests with a
        // self-signed server).
        QString extraCaFile;
    };

    CurlHttpTransport();
    explicit CurlHttpTransport(Options options);
    ~CurlHttpTransport() override;
    CurlHttpTransport(const CurlHttpTransport &) = delete;
    CurlHttpTransport &operator=(const CurlHttpTransport &) = delete;

    using HttpTransport::send;
    QCoro::Task<HttpResult> send(HttpRequest request, CancellationToken cancellation) override;

    class Engine;

private:
    std::shared_ptr<Engine> m_engine;
};

} // namespace quill
