// The AI client's own cost per completion on the managed road: the request
// built, sent, the answer decoded and stripped, with the time the loopback
// service spent on it taken off. The connection was warmed by the gateway
// warm-up before the first measured completion and must serve every one of
// them. In the same run, alternating, the bare transport sends the same
// prepared request and reads the same 4 KB answer: the ratio of the two is
// what the client adds on top of the transport. Settings, keychain and
// consent are in-memory fakes here (their own benchmarks measure them).
#include "bench/engine/EngineBenchServices.h"
#include "bench/support/Percentiles.h"
#include "tests/support/http/LoopbackAIService.h"
#include "tests/support/http/RunTask.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace quill;
using namespace quill::test;
using SteadyClock = std::chrono::steady_clock;
using bench::percentile;

// About 4 KB of UTF-8: pinyin turned into Chinese with some Latin.
QString answerText()
{
    QString text;
    while (text.toUtf8().size() < 4096)
        text += QStringLiteral("我们明天下午三点在北京见面，然后一起去吃饭。The meeting is at 3 pm. ");
    return text;
}

QCoro::Task<double> timedCompletion(const OpenAIResponsesClient *client, bool *ok)
{
    const auto start = SteadyClock::now();
    CompletionRequest request{QStringLiteral("Convert pinyin."), QStringLiteral("women mingtian xiawu sandian zai beijing jianmian")};
    const CompletionResult result = co_await client->complete(std::move(request));
    *ok = result.has_value() && result->text.size() > 1000;
    co_return std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count();
}

QCoro::Task<double> timedSend(HttpTransport *transport, HttpRequest request, bool *ok)
{
    const auto start = SteadyClock::now();
    const HttpResult result = co_await transport->send(std::move(request));
    *ok = result.response && result.response->status == 200 && result.response->body.size() > 4096;
    co_return std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count();
}

using Services = bench::EngineBenchServices;

void BM_ManagedCompletionOnWarmedConnection(benchmark::State &state)
{
    ensureCoreApplication();
    Services s;
    s.service.script({AIReply::answer(answerText())});
    const OpenAIResponsesClient client = s.client(s.network);

    client.prewarmManagedConnection(s.warmState);
    const QDeadlineTimer deadline(10'000);
    while (s.service.receivedAt("/health/liveliness").isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50); // the warm-up's answer is read

    // The bare transport's request: what the client sends, built once.
    const auto prepared = client.buildRequest({QStringLiteral("Convert pinyin."), QStringLiteral("women mingtian xiawu sandian zai beijing jianmian")},
                                              TokenLimitParameter::maxTokens, QStringLiteral("bench"));
    if (!prepared) {
        state.SkipWithError("the request cannot be built");
        return;
    }

    std::vector<double> clientCost, transportCost, serviceTime;
    for (auto _ : state) {
        bool ok = false;
        s.service.clearReceived();
        const double completion = runTask(timedCompletion(&client, &ok));
        const QList<ReceivedRequest> clientReceived = s.service.received();
        const double bare = runTask(timedSend(&s.transport, *prepared, &ok));
        const QList<ReceivedRequest> received = s.service.received();
        if (!ok || clientReceived.size() != 1 || received.size() != 2) {
            state.SkipWithError("a request failed");
            return;
        }
        clientCost.push_back(completion - received[0].handlingMicroseconds);
        transportCost.push_back(bare - received[1].handlingMicroseconds);
        serviceTime.push_back(received[0].handlingMicroseconds);
    }
    const double clientMedian = percentile(clientCost, 0.5);
    const double transportMedian = percentile(transportCost, 0.5);
    state.counters["client_median_us"] = clientMedian;
    state.counters["bare_transport_median_us"] = transportMedian;
    state.counters["client_over_transport_ratio"] = transportMedian > 0 ? clientMedian / transportMedian : 0;
    state.counters["client_added_median_us"] = clientMedian - transportMedian;
    state.counters["service_median_us"] = percentile(serviceTime, 0.5);
    state.counters["connections"] = s.service.connectionCount();
}

// The two halves of the client's own work on the main thread, without the
// network: building the request (settings, credential, body) and checking the
// 4 KB answer (decode, strip, tag check).
void BM_BuildManagedRequest(benchmark::State &state)
{
    Services s;
    const OpenAIResponsesClient client = s.client(s.network);
    const CompletionRequest request{QStringLiteral("Convert pinyin."), QStringLiteral("women mingtian jianmian")};
    for (auto _ : state)
        benchmark::DoNotOptimize(client.buildRequest(request, TokenLimitParameter::maxTokens, QStringLiteral("id")));
}

void BM_DecodeManagedAnswer(benchmark::State &state)
{
    Services s;
    const OpenAIResponsesClient client = s.client(s.network);
    const HttpResponse response{200, {}, AIReply::answer(answerText()).build(AIWireFormat::responses).body};
    for (auto _ : state)
        benchmark::DoNotOptimize(client.decodeModelResponse(response));
}

BENCHMARK(BM_ManagedCompletionOnWarmedConnection)->Unit(benchmark::kMicrosecond)->MinTime(3.0);
BENCHMARK(BM_BuildManagedRequest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeManagedAnswer)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
