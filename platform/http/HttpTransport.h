#pragma once

#include "platform/cancel/CancellationToken.h"
#include "platform/http/HttpError.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/HttpResponse.h"
#include "platform/http/HttpTiming.h"

#include <QCoroFuture> // lets coroutines co_await the result
#include <QFuture>

#include <expected>

namespace quill {

// One finished transfer: the answer or the transport failure, and the timing
// in both cases (a failed request still reports how far it got).
struct HttpResult {
    std::expected<HttpResponse, HttpError> response;
    HttpTiming timing;
};

// Sends HTTP requests. `send` never blocks: the future finishes once the
// whole answer is in (or the transfer failed). A coroutine on the main thread
// that awaits it resumes on the main thread.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    virtual QFuture<HttpResult> send(HttpRequest request, CancellationToken cancellation) = 0;
    QFuture<HttpResult> send(HttpRequest request) { return send(std::move(request), CancellationToken{}); }
};

} // namespace quill
