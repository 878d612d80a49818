// Per-request cost of the transport itself: the time from `send` until the
// awaiting coroutine runs again on the main thread, minus the loopback
// server's own handling time. Also checks that a warmed HTTPS connection
// serves later requests without connecting again.

#include "platform/http/CurlHttpTransport.h"
#include "tests/support/http/LoopbackHttpServer.h"
#include "tests/support/http/RunTask.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace quill;
using namespace quill::test;
using SteadyClock = std::chrono::steady_clock;

struct Sample {
    double endToEndMicroseconds = 0;
    HttpResult result;
};

QCoro::Task<Sample> timedSend(HttpTransport *transport, HttpRequest request)
{
    Sample sample;
    const auto start = SteadyClock::now();
    sample.result = co_await transport->send(std::move(request));
    sample.endToEndMicroseconds = std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count();
    co_return sample;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void runRequests(benchmark::State &state, LoopbackHttpServer::Scheme scheme)
{
    ensureCoreApplication();
    LoopbackHttpServer server(scheme);
    server.answer("GET", "/v1/wallet",
                  ScriptedAnswer::json(200, R"({"ledger_revision":7,"balance_credits":1200,"wallet_status":"available"})"));
    CurlHttpTransport transport({.extraCaFile = server.certificateFile()});

    HttpRequest request;
    request.url = server.url(QStringLiteral("/v1/wallet"));
    request.headers = {{"X-Client-Platform", "macos"}, {"X-Client-Build", "42"}, {"X-API-Version", "2"},
                       {"X-Client-Channel", "stable"}, {"Accept", "application/json"}, {"Authorization", "Bearer s"}};

    // The first request opens (and for https, negotiates) the connection.
    const Sample first = runTask(timedSend(&transport, request));
    if (!first.result.response) {
        state.SkipWithError("the warming request failed");
        return;
    }
    server.clearReceived();

    std::vector<double> overhead, endToEnd, curlTotalMinusServer, server_;
    int reused = 0;
    int requests = 0;
    for (auto _ : state) {
        const Sample sample = runTask(timedSend(&transport, request));
        state.PauseTiming();
        const QList<ReceivedRequest> received = server.received();
        server.clearReceived();
        state.ResumeTiming();
        if (!sample.result.response || received.size() != 1) {
            state.SkipWithError("a request failed");
            return;
        }
        const double handling = received.first().handlingMicroseconds;
        ++requests;
        reused += sample.result.timing.reusedConnection ? 1 : 0;
        endToEnd.push_back(sample.endToEndMicroseconds);
        server_.push_back(handling);
        overhead.push_back(sample.endToEndMicroseconds - handling);
        curlTotalMinusServer.push_back(sample.result.timing.totalMilliseconds.value_or(0) * 1000 - handling);
    }
    state.counters["overhead_median_us"] = median(overhead);
    state.counters["end_to_end_median_us"] = median(endToEnd);
    state.counters["curl_total_minus_server_median_us"] = median(curlTotalMinusServer);
    state.counters["server_median_us"] = median(server_);
    state.counters["reused_fraction"] = requests ? static_cast<double>(reused) / requests : 0;
    state.counters["first_connect_ms"] = first.result.timing.connectMilliseconds.value_or(-1);
    state.counters["first_tls_ms"] = first.result.timing.tlsMilliseconds.value_or(-1);
    state.counters["first_reused"] = first.result.timing.reusedConnection ? 1 : 0;
    state.counters["connections"] = server.connectionCount();
}

void BM_PlainHttpRequestOnWarmConnection(benchmark::State &state)
{
    runRequests(state, LoopbackHttpServer::Scheme::http);
}

void BM_HttpsRequestOnWarmConnection(benchmark::State &state)
{
    runRequests(state, LoopbackHttpServer::Scheme::https);
}

BENCHMARK(BM_PlainHttpRequestOnWarmConnection)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_HttpsRequestOnWarmConnection)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
