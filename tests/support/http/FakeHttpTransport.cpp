/*
 * Every outcome is fixed before the task is made, so send() never waits. A request takes the
 * oldest queued result, else the handler's, else an error.
 */
#include "FakeHttpTransport.h"

namespace quill::test {

namespace {

QCoro::Task<HttpResult> answered(HttpResult result)
{
    co_return result;
}

} // namespace

QCoro::Task<HttpResult> FakeHttpTransport::send(HttpRequest request, CancellationToken cancellation)
{
    // Checked first, so that a cancelled request is not recorded and leaves the queued answers to
    // the requests after it.
    if (cancellation.isCancelled())
        return answered(HttpResult{std::unexpected(HttpError{HttpErrorKind::cancelled, {}}), {}});
    m_requests.append(request);
    if (!m_queue.isEmpty())
        return answered(m_queue.takeFirst());
    if (m_handler)
        return answered(m_handler(request));
    return answered(HttpResult{std::unexpected(HttpError{HttpErrorKind::other, QStringLiteral("no scripted answer")}), {}});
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
