#pragma once

#include "platform/cancel/CancellationToken.h"
#include "platform/http/HttpError.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/HttpResponse.h"
#include "platform/http/HttpTiming.h"

#include <QCoroTask>

#include <expected>

namespace quill {

// One finished transfer: the answer or the transport failure, and the timing
// in both cases (a failed request still reports how far it got).
struct HttpResult {
    std::expected<HttpResponse, HttpError> response;
    HttpTiming timing;
};

// Sends HTTP requests from the main thread. `send` never blocks: the request
// starts at once and the task finishes once the whole answer is in (or the
// transfer failed), on the main thread, resuming whoever awaits it there. A
// task dropped unawaited still runs its transfer to the end.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    virtual QCoro::Task<HttpResult> send(HttpRequest request, CancellationToken cancellation) = 0;
    QCoro::Task<HttpResult> send(HttpRequest request) { return send(std::move(request), CancellationToken{}); }
};

} // namespace quill
