#pragma once

#include "platform/http/HttpTransport.h"

namespace quill::test {

// Passes every transfer to `inner` and counts those under way, so that a
// test can wait until every transfer it started has ended.
class CountingTransport final : public HttpTransport {
public:
    explicit CountingTransport(HttpTransport &inner) : m_inner(inner) {}

    using HttpTransport::send;
    QCoro::Task<HttpResult> send(HttpRequest request, CancellationToken cancellation) override
    {
        return counted(this, m_inner.send(std::move(request), std::move(cancellation)));
    }
    int inFlight() const { return m_inFlight; }

private:
    static QCoro::Task<HttpResult> counted(CountingTransport *self, QCoro::Task<HttpResult> transfer)
    {
        ++self->m_inFlight;
        HttpResult result = co_await std::move(transfer);
        --self->m_inFlight;
        co_return result;
    }

    HttpTransport &m_inner;
    int m_inFlight = 0;
};

} // namespace quill::test
