#include "FakeHttpTransport.h"

namespace quill::test {

QFuture<HttpResult> FakeHttpTransport::send(HttpRequest request, CancellationToken cancellation)
{
    if (cancellation.isCancelled())
        return QtFuture::makeReadyFuture(HttpResult{std::unexpected(HttpError{HttpErrorKind::cancelled, {}}), {}});
    m_requests.append(request);
    if (!m_queue.isEmpty())
        return QtFuture::makeReadyFuture(m_queue.takeFirst());
    if (m_handler)
        return QtFuture::makeReadyFuture(m_handler(request));
    return QtFuture::makeReadyFuture(
        HttpResult{std::unexpected(HttpError{HttpErrorKind::other, QStringLiteral("no scripted answer")}), {}});
}

void FakeHttpTransport::enqueue(HttpResponse response, HttpTiming timing)
{
    m_queue.append(HttpResult{std::move(response), std::move(timing)});
}

void FakeHttpTransport::enqueueError(HttpError error, HttpTiming timing)
{
    m_queue.append(HttpResult{std::unexpected(std::move(error)), std::move(timing)});
}

} // namespace quill::test
