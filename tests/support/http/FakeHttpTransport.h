#pragma once

#include "platform/http/HttpTransport.h"

#include <QList>

#include <functional>

namespace quill::test {

// Records every request and answers from a script, at once (the returned
// task has already finished). Without a scripted outcome a request fails
// with an `other` error whose detail says so.
class FakeHttpTransport final : public HttpTransport {
public:
    using HttpTransport::send;
    QCoro::Task<HttpResult> send(HttpRequest request, CancellationToken cancellation) override;

    void enqueue(HttpResponse response, HttpTiming timing = {});
    void enqueueError(HttpError error, HttpTiming timing = {});
    // Answers every request that the queue does not (the queue goes first).
    void setHandler(std::function<HttpResult(const HttpRequest &)> handler) { m_handler = std::move(handler); }

    const QList<HttpRequest> &requests() const { return m_requests; }
    const HttpRequest &lastRequest() const { return m_requests.constLast(); }
    void clear() { m_requests.clear(); }

private:
    QList<HttpRequest> m_requests;
    QList<HttpResult> m_queue;
    std::function<HttpResult(const HttpRequest &)> m_handler;
};

} // namespace quill::test
