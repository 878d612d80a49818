// The local work of one conversion of a 4 KB text on the managed road: the
// exact-replacement check, protection, prompt with its glossary block,
// request body, the transfer over a warmed HTTPS connection, answer
// decoding, validation and restore, with the time the loopback service spent
// on the request taken off. In the same run, alternating, the bare transport
// sends the same request and reads the same answer: the difference is what
// the convert flow adds to the transport, the ratio how much it weighs.
// A second run puts a transport that answers at once in place of the
// network, so it times the flow's own work alone, and beside it the
// glossary block, its largest part.
#include "bench/engine/ActionBenchServices.h"
#include "bench/engine/EngineBenchServices.h"
#include "bench/support/Percentiles.h"
#include "shared/engine/PromptAssembly.h"
#include "tests/support/http/FakeHttpTransport.h"
#include "tests/support/http/RunTask.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace quill;
using namespace quill::test;
using SteadyClock = std::chrono::steady_clock;
using bench::percentile;

double microsecondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count();
}

QCoro::Task<double> timedConvert(const OpenAIResponsesClient *client, QString text, QString expected, bool *ok)
{
    const auto start = SteadyClock::now();
    const TextActionOutcome result = co_await client->convert(text, std::nullopt);
    const double elapsed = microsecondsSince(start);
    *ok = result && result->text == expected && result->route == TextActionRoute::modelAnswer;
    co_return elapsed;
}

QCoro::Task<double> timedSend(HttpTransport *transport, HttpRequest request, bool *ok)
{
    const auto start = SteadyClock::now();
    const HttpResult result = co_await transport->send(std::move(request));
    const double elapsed = microsecondsSince(start);
    *ok = result.response && result.response->status == 200;
    co_return elapsed;
}

// A Responses answer with the text and token counts, as the gateway writes it.
QByteArray responsesBody(const QString &text)
{
    const QJsonObject part{{"type", "output_text"}, {"text", text}};
    const QJsonObject message{{"type", "message"}, {"role", "assistant"}, {"content", QJsonArray{part}}};
    return QJsonDocument(QJsonObject{{"output", QJsonArray{message}},
                                     {"usage", QJsonObject{{"input_tokens", 900}, {"output_tokens", 700}}}})
        .toJson(QJsonDocument::Compact);
}

// The engine's services with a second network whose transport answers at once.
struct Services : bench::EngineBenchServices {
    FakeHttpTransport instantTransport;
    AINetwork instantNetwork{instantTransport, clock, analytics, reporter};

    LexiconPackStore packs() { return LexiconPackStore(suites, clock, packCache, configCache); }
};

void BM_ConvertFourKilobytesOnWarmedConnection(benchmark::State &state)
{
    ensureCoreApplication();
    Services s;
    const bench::FourKilobyteConversion conversion = bench::FourKilobyteConversion::make();
    s.service.script({AIReply::answer(conversion.answer)});
    const OpenAIResponsesClient client = s.client(s.network);

    client.prewarmManagedConnection(s.warmState);
    const QDeadlineTimer deadline(10'000);
    while (s.service.receivedAt("/health/liveliness").isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50); // the warm-up's answer is read

    // The bare transport's request: the one the flow sends, built once.
    const auto protectedText = ProtectedConversionText::make(conversion.text);
    if (!protectedText) {
        state.SkipWithError("the text cannot be protected");
        return;
    }
    const ConvertConfigDocument document = s.context.currentConfig();
    const QString system = convertSystemPrompt(document, s.packs(), s.settings, false, protectedText->requestText);
    const auto prepared = client.buildRequest({system, document.userMessage(protectedText->requestText, std::nullopt)},
                                              TokenLimitParameter::maxTokens, QStringLiteral("bench"));
    if (!prepared) {
        state.SkipWithError("the request cannot be built");
        return;
    }

    std::vector<double> convertCost, transportCost, serviceTime;
    for (auto _ : state) {
        bool converted = false;
        bool sent = false;
        s.service.clearReceived();
        const double flow = runTask(timedConvert(&client, conversion.text, conversion.expected, &converted));
        const double bare = runTask(timedSend(&s.transport, *prepared, &sent));
        const QList<ReceivedRequest> received = s.service.received();
        if (!converted || !sent || received.size() != 2 || received[0].body != received[1].body) {
            state.SkipWithError("a conversion failed or sent another body");
            return;
        }
        convertCost.push_back(flow - received[0].handlingMicroseconds);
        transportCost.push_back(bare - received[1].handlingMicroseconds);
        serviceTime.push_back(received[0].handlingMicroseconds);
    }
    const double convertMedian = percentile(convertCost, 0.5);
    const double transportMedian = percentile(transportCost, 0.5);
    state.counters["convert_local_median_us"] = convertMedian;
    state.counters["bare_transport_median_us"] = transportMedian;
    state.counters["flow_added_median_us"] = convertMedian - transportMedian;
    state.counters["convert_over_transport_ratio"] = transportMedian > 0 ? convertMedian / transportMedian : 0;
    state.counters["service_median_us"] = percentile(serviceTime, 0.5);
    state.counters["text_utf8_bytes"] = conversion.text.toUtf8().size();
    state.counters["connections"] = s.service.connectionCount();
}

void BM_ConvertFourKilobytesWithoutNetwork(benchmark::State &state)
{
    ensureCoreApplication();
    Services s;
    const bench::FourKilobyteConversion conversion = bench::FourKilobyteConversion::make();
    const QByteArray answer = responsesBody(conversion.answer);
    s.instantTransport.setHandler([&answer](const HttpRequest &) {
        return HttpResult{HttpResponse{200, {}, answer}, HttpTiming{}};
    });
    const OpenAIResponsesClient client = s.client(s.instantNetwork);
    const LexiconPackStore packs = s.packs();
    const QString sent = ProtectedConversionText::make(conversion.text)->requestText;

    std::vector<double> convertCost, glossaryCost;
    for (auto _ : state) {
        bool converted = false;
        const double flow = runTask(timedConvert(&client, conversion.text, conversion.expected, &converted));
        const auto start = SteadyClock::now();
        const QString block = packs.glossaryInjectionBlock(QStringLiteral("convert"), sent, kGlossaryTermLines,
                                                           kGlossaryPhraseLines);
        glossaryCost.push_back(microsecondsSince(start));
        if (!converted || block.isEmpty()) {
            state.SkipWithError("the conversion failed");
            return;
        }
        s.instantTransport.clear();
        convertCost.push_back(flow);
    }
    state.counters["convert_median_us"] = percentile(convertCost, 0.5);
    state.counters["glossary_block_median_us"] = percentile(glossaryCost, 0.5);
}

BENCHMARK(BM_ConvertFourKilobytesOnWarmedConnection)->Unit(benchmark::kMicrosecond)->MinTime(3.0);
BENCHMARK(BM_ConvertFourKilobytesWithoutNetwork)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
