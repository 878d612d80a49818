// The transport against bare libcurl on the same loopback HTTPS server, in the
// same run, alternating request by request (or batch by batch):
// - sequential: bare libcurl with one reused easy handle and curl_easy_perform,
//   against `send` plus the awaiting coroutine resuming on the main thread;
// - 8 concurrent: bare libcurl with 8 reused easy handles in one multi handle,
//   against 8 coroutines awaiting 8 sends.
// Both clients send the same fields with the same TLS settings. Reported: the
// median and p99 per request of each, their ratios, the microseconds the
// transport adds, and the connections each opened after warm-up.
// - loaded against linked: the transport from its module, as the input method
//   loads it (LoadedHttpTransport), against the one linked in, sequential.

#include "bench/support/Percentiles.h"
#include "platform/http/CurlHttpTransport.h"
#include "platform/http/LoadedHttpTransport.h"
#include "tests/support/http/LoopbackHttpServer.h"
#include "tests/support/http/RunTask.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quill;
using namespace quill::test;
using bench::percentile;
using SteadyClock = std::chrono::steady_clock;

// Sizes the handle array of BareMulti and the number of sends in a concurrent transport round, so
// both clients carry the same load.
constexpr int kConcurrent = 8;
// Rounds 0 to 19 run in full but leave nothing in the figures, so the first connects and TLS
// handshakes stay out of them.
constexpr int kWarmUpRounds = 20;
// The server answers with these bytes and both clients' answers are compared with them, so a cut
// or altered body counts as a failure.
const QByteArray kBody = R"({"ledger_revision":7,"balance_credits":1200,"wallet_status":"available"})";

double microsecondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count();
}

// Latencies and connections opened by one client over the measured rounds.
struct Figures {
    // One entry per request, not per round: a measured concurrent round adds eight.
    std::vector<double> microseconds;
    int newConnections = 0;
    int failures = 0;
};

HttpHeaders requestFields()
{
    return {{"X-Client-Platform", "macos"}, {"X-Client-Build", "42"}, {"X-API-Version", "2"},
            {"X-Client-Channel", "stable"}, {"Accept", "application/json"}, {"Authorization", "Bearer s"}};
}

// The header lines curl gets from the transport for the same fields, so both
// clients put the same request on the wire.
curl_slist *curlHeaderList(const HttpHeaders &fields)
{
    // curl_slist_append makes the list when given null and copies each string, so the temporary
    // QByteArray may go at the end of the statement.
    curl_slist *list = nullptr;
    for (const HttpHeader &field : fields)
        list = curl_slist_append(list, (field.name + ": " + field.value).constData());
    // A name with nothing after the colon tells curl to leave out the header it might add by
    // itself.
    for (const char *name : {"Content-Type", "Expect"})
        list = curl_slist_append(list, (QByteArray(name) + ':').constData());
    // The caller owns the list; Setup frees it in its destructor.
    return list;
}

// Serves as both header and body callback. curl takes a return value other than the byte count as
// an error and ends the transfer, so the full size * count must come back.
size_t appendTo(char *data, size_t size, size_t count, void *user)
{
    static_cast<std::string *>(user)->append(data, size * count);
    return size * count;
}

// One easy handle set up as the transport sets up its own, reused for every request.
class BareEasy {
public:
    BareEasy(const QByteArray &url, const QByteArray &caFile, curl_slist *headers) : m_easy(curl_easy_init())
    {
        // curl copies string options, so the URL and the CA path need to live only until the
        // constructor returns.
        curl_easy_setopt(m_easy, CURLOPT_URL, url.constData());
        curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(m_easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
        curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // Peer and host name checks stay on, so the loopback server's certificate has to be given
        // as the trusted one for the handshake to pass.
        curl_easy_setopt(m_easy, CURLOPT_CAINFO, caFile.constData());
        curl_easy_setopt(m_easy, CURLOPT_PROXY, "");
        curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
        // Unlike the strings, the header list is not copied: curl keeps the pointer, and the list
        // must outlive the transfers of every handle that shares it.
        curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &appendTo);
        // curl keeps the addresses of m_head and m_body, so the object must stay where it is. That
        // is why copying is deleted, which also rules out moving, and why bareEasy hands out a
        // unique_ptr.
        curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, static_cast<void *>(&m_head));
        curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &appendTo);
        curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, static_cast<void *>(&m_body));
    }
    ~BareEasy() { curl_easy_cleanup(m_easy); }
    BareEasy(const BareEasy &) = delete;
    BareEasy &operator=(const BareEasy &) = delete;

    CURL *handle() const { return m_easy; }
    // Needed before each transfer, since appendTo only appends: without it the second answer would
    // make m_body two copies of kBody and answered would say no.
    void clear()
    {
        m_head.clear();
        m_body.clear();
    }
    bool answered() const
    {
        long status = 0;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
        return status == 200 && m_body == kBody.toStdString();
    }
    // Tells of the latest transfer only, 0 when it reused a connection, so it has to be read
    // before the handle's next request.
    int connectsOfLastTransfer() const
    {
        long connects = 0;
        curl_easy_getinfo(m_easy, CURLINFO_NUM_CONNECTS, &connects);
        return static_cast<int>(connects);
    }

private:
    CURL *m_easy;
    std::string m_head;
    std::string m_body;
};

// Owns the server and the header list that the clients use. The benchmarks declare it first, so
// that it is destroyed last, after the easy handles that point at the list.
struct Setup {
    Setup() : server(LoopbackHttpServer::Scheme::https, 4 * kConcurrent)
    {
        ensureCoreApplication();
        curl_global_init(CURL_GLOBAL_DEFAULT);
        server.answer("GET", "/v1/wallet", ScriptedAnswer::json(200, kBody));
        request.url = server.url(QStringLiteral("/v1/wallet"));
        request.headers = requestFields();
        headers = curlHeaderList(request.headers);
    }
    ~Setup() { curl_slist_free_all(headers); }

    std::unique_ptr<BareEasy> bareEasy() const
    {
        return std::make_unique<BareEasy>(request.url.toEncoded(), server.certificateFile().toUtf8(), headers);
    }

    LoopbackHttpServer server;
    HttpRequest request;
    curl_slist *headers = nullptr;
};

struct TimedResult {
    double microseconds = 0;
    HttpResult result;
};

// The request is taken by value, so the coroutine frame owns it across the suspension, and that
// copy is made before the clock starts. The transport is only pointed at and must outlive the
// task.
QCoro::Task<TimedResult> timedSend(HttpTransport *transport, HttpRequest request)
{
    TimedResult timed;
    const auto start = SteadyClock::now();
    timed.result = co_await transport->send(std::move(request));
    timed.microseconds = microsecondsSince(start);
    co_return timed;
}

// The answer is checked after the time was taken, so the comparison costs the client nothing. A
// failed request still adds its latency, but one failure is enough for the benchmark to drop its
// results.
void record(Figures &figures, const TimedResult &timed, bool measured)
{
    const bool ok = timed.result.response && timed.result.response->status == 200 && timed.result.response->body == kBody;
    if (!measured)
        return;
    figures.failures += ok ? 0 : 1;
    // Only a good answer counts here: one on a fresh connection adds 1, one on a reused connection
    // or a failed request adds 0.
    figures.newConnections += ok && !timed.result.timing.reusedConnection ? 1 : 0;
    figures.microseconds.push_back(timed.microseconds);
}

void transportRound(HttpTransport &transport, const HttpRequest &request, int count, Figures &figures, bool measured)
{
    std::vector<QCoro::Task<TimedResult>> tasks;
    tasks.reserve(count);
    for (int i = 0; i < count; ++i)
        tasks.push_back(timedSend(&transport, request)); // tasks start at once
    // Results are collected in the order of starting, but each time was taken inside its own
    // coroutine, so waiting here for an earlier task is not added to a later one.
    for (auto &task : tasks)
        record(figures, runTask(std::move(task)), measured);
}

void bareSequentialRound(BareEasy &easy, Figures &figures, bool measured)
{
    easy.clear();
    const auto start = SteadyClock::now();
    const CURLcode code = curl_easy_perform(easy.handle());
    const double microseconds = microsecondsSince(start);
    // Leaving before the counts keeps the handle's first connection, made in warm-up, out of
    // newConnections.
    if (!measured)
        return;
    figures.failures += code == CURLE_OK && easy.answered() ? 0 : 1;
    figures.newConnections += easy.connectsOfLastTransfer();
    figures.microseconds.push_back(microseconds);
}

// Eight reused easy handles in one multi handle, all started together; each
// request's time runs until curl reports it done.
class BareMulti {
public:
    explicit BareMulti(const Setup &setup) : m_multi(curl_multi_init())
    {
        for (auto &easy : m_easies)
            easy = setup.bareEasy();
    }
    ~BareMulti()
    {
        // Destroys the easy handles before the multi handle. Left to the members' own destruction,
        // they would go only after this body, when curl_multi_cleanup had already run.
        m_easies = {};
        curl_multi_cleanup(m_multi);
    }

    void round(Figures &figures, bool measured)
    {
        for (auto &easy : m_easies) {
            easy->clear();
            // Nothing is sent yet: the transfers begin in curl_multi_perform, after the clock has
            // started. Connections belong to the multi handle's pool, so they outlast the removal
            // below and serve the next round.
            curl_multi_add_handle(m_multi, easy->handle());
        }
        const auto start = SteadyClock::now();
        std::vector<std::pair<CURL *, double>> done;
        int running = kConcurrent;
        // Both conditions matter: no transfer may be running, and all eight done messages must
        // have been read, or a latency would be missing.
        while (running > 0 || static_cast<int>(done.size()) < kConcurrent) {
            curl_multi_perform(m_multi, &running);
            int left = 0;
            while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
                // A message is valid only until the next curl call on the handle, so the handle
                // and the time are copied out at once. Transfers that end within one perform call
                // get nearly the same time.
                if (message->msg == CURLMSG_DONE)
                    done.emplace_back(message->easy_handle, microsecondsSince(start));
            }
            // Sleeps until a socket is active, for at most 1000 ms. With nothing left running
            // there would be no activity to end the wait early, so it is skipped.
            if (running > 0)
                curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
        }
        for (auto &easy : m_easies) {
            // Comes before the warm-up check because a handle must leave the multi handle in every
            // round before it can be added again.
            curl_multi_remove_handle(m_multi, easy->handle());
            if (!measured)
                continue;
            figures.failures += easy->answered() ? 0 : 1;
            figures.newConnections += easy->connectsOfLastTransfer();
        }
        if (measured) {
            for (const auto &[handle, microseconds] : done)
                figures.microseconds.push_back(microseconds);
        }
    }

private:
    CURLM *m_multi;
    std::array<std::unique_ptr<BareEasy>, kConcurrent> m_easies;
};

void report(benchmark::State &state, const Figures &bare, const Figures &transport)
{
    if (bare.failures || transport.failures) {
        state.SkipWithError("a request failed");
        return;
    }
    const double bareMedian = percentile(bare.microseconds, 0.5);
    const double transportMedian = percentile(transport.microseconds, 0.5);
    const double bareP99 = percentile(bare.microseconds, 0.99);
    const double transportP99 = percentile(transport.microseconds, 0.99);
    state.counters["bare_median_us"] = bareMedian;
    state.counters["transport_median_us"] = transportMedian;
    // The difference of the two medians, not the median of paired differences. With medians of 200
    // and 230 us it is 30 and the ratio is 1.15; it is negative when the transport is faster.
    state.counters["added_median_us"] = transportMedian - bareMedian;
    state.counters["ratio_median"] = bareMedian > 0 ? transportMedian / bareMedian : 0;
    state.counters["bare_p99_us"] = bareP99;
    state.counters["transport_p99_us"] = transportP99;
    state.counters["ratio_p99"] = bareP99 > 0 ? transportP99 / bareP99 : 0;
    state.counters["bare_new_connections"] = bare.newConnections;
    state.counters["transport_new_connections"] = transport.newConnections;
}

void BM_HttpsSequentialAgainstBareCurl(benchmark::State &state)
{
    Setup setup;
    CurlHttpTransport transport({.extraCaFile = setup.server.certificateFile()});
    const std::unique_ptr<BareEasy> easy = setup.bareEasy();
    Figures bare, ours;
    int round = 0;
    // The time the library itself prints covers both clients and the warm-up rounds, so the
    // comparison is to be read from the counters.
    for (auto _ : state) {
        const bool measured = round >= kWarmUpRounds;
        // Alternate which client goes first, so neither always finds a warmer machine.
        if (round % 2 == 0) {
            bareSequentialRound(*easy, bare, measured);
            transportRound(transport, setup.request, 1, ours, measured);
        } else {
            transportRound(transport, setup.request, 1, ours, measured);
            bareSequentialRound(*easy, bare, measured);
        }
        ++round;
    }
    report(state, bare, ours);
}

void BM_Https8ConcurrentAgainstBareCurl(benchmark::State &state)
{
    Setup setup;
    CurlHttpTransport transport({.extraCaFile = setup.server.certificateFile()});
    BareMulti multi(setup);
    Figures bare, ours;
    int round = 0;
    for (auto _ : state) {
        const bool measured = round >= kWarmUpRounds;
        if (round % 2 == 0) {
            multi.round(bare, measured);
            transportRound(transport, setup.request, kConcurrent, ours, measured);
        } else {
            transportRound(transport, setup.request, kConcurrent, ours, measured);
            multi.round(bare, measured);
        }
        ++round;
    }
    report(state, bare, ours);
}

void BM_HttpsSequentialLoadedAgainstLinked(benchmark::State &state)
{
    Setup setup;
    CurlHttpTransport linked({.extraCaFile = setup.server.certificateFile()});
    LoadedHttpTransport loaded(QStringLiteral(QUILL_HTTP_TRANSPORT_MODULE), setup.server.certificateFile());
    Figures fromLinked, fromLoaded;
    int round = 0;
    for (auto _ : state) {
        const bool measured = round >= kWarmUpRounds;
        // The cast gives both branches the common base type, which the conditional needs. Even
        // rounds start with the linked transport, odd ones with the loaded one.
        HttpTransport &first = round % 2 == 0 ? static_cast<HttpTransport &>(linked) : loaded;
        HttpTransport &second = round % 2 == 0 ? static_cast<HttpTransport &>(loaded) : linked;
        // The figures are picked by the transport's address, so each result goes to its own client
        // whichever ran first.
        transportRound(first, setup.request, 1, &first == &linked ? fromLinked : fromLoaded, measured);
        transportRound(second, setup.request, 1, &second == &linked ? fromLinked : fromLoaded, measured);
        ++round;
    }
    if (fromLinked.failures || fromLoaded.failures)
        return state.SkipWithError("a request failed");
    const double linkedMedian = percentile(fromLinked.microseconds, 0.5);
    const double loadedMedian = percentile(fromLoaded.microseconds, 0.5);
    state.counters["linked_median_us"] = linkedMedian;
    state.counters["loaded_median_us"] = loadedMedian;
    state.counters["added_median_us"] = loadedMedian - linkedMedian;
    state.counters["linked_p99_us"] = percentile(fromLinked.microseconds, 0.99);
    state.counters["loaded_p99_us"] = percentile(fromLoaded.microseconds, 0.99);
}

// The count must exceed kWarmUpRounds for anything to be measured: 5000 rounds leave 4980
// latencies per client, so about 50 lie above the p99.
BENCHMARK(BM_HttpsSequentialAgainstBareCurl)->Unit(benchmark::kMicrosecond)->Iterations(5000);
// 320 rounds less 20 of warm-up, with eight requests each, give 2400 latencies per client.
BENCHMARK(BM_Https8ConcurrentAgainstBareCurl)->Unit(benchmark::kMicrosecond)->Iterations(320);
BENCHMARK(BM_HttpsSequentialLoadedAgainstLinked)->Unit(benchmark::kMicrosecond)->Iterations(5000);

} // namespace

BENCHMARK_MAIN();
