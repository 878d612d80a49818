// Key-event round trip through IBus for a key that passes through: from a
// client's ProcessKeyEvent call to the daemon, to the engine and back, for
// our engine process and for a plain C engine without Qt, in alternating
// rounds against one private daemon. Reports median and p99 of each and
// their ratio; our process must add under 0.1 ms at the median.

#include "bench/support/Percentiles.h"
#include "tests/support/ime/ibus/IbusTestClient.h"
#include "tests/support/ime/ibus/PrivateIbusDaemon.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using namespace quill::test;
using Clock = std::chrono::steady_clock;
using quill::bench::percentile;

constexpr int kRounds = 10;
constexpr int kEventsPerRound = 100; // press and release, alternately

struct Engine {
    const char *name;
    std::vector<double> microseconds;
};

// Makes `engine` the engine of the focused context and waits until it answers.
bool select(IbusTestClient &client, const Engine &engine)
{
    if (!client.selectEngine(QString::fromLatin1(engine.name)))
        return false;
    for (int attempt = 0; attempt < 50; ++attempt) {
        const bool answered = client.processKeySync(IBUS_KEY_Shift_L, 42, 0).has_value();
        if (answered && client.processKeySync(IBUS_KEY_Shift_L, 42, IBUS_RELEASE_MASK).has_value())
            return true;
    }
    return false;
}

void measureRound(IbusTestClient &client, Engine &engine)
{
    for (int i = 0; i < kEventsPerRound; ++i) {
        const guint state = i % 2 == 0 ? 0 : IBUS_RELEASE_MASK;
        const auto start = Clock::now();
        const std::optional<bool> handled = client.processKeySync(IBUS_KEY_a, 30, state);
        const auto elapsed = Clock::now() - start;
        if (!handled || *handled)
            return;
        engine.microseconds.push_back(std::chrono::duration<double, std::micro>(elapsed).count());
    }
}

void BM_KeyRoundTripPassThrough(benchmark::State &state)
{
    PrivateIbusDaemon daemon({
        {QStringLiteral(QUILL_IBUS_COMPONENT_NAME), QStringLiteral("quillvane"), QStringLiteral(QUILL_INPUT_METHOD_PROGRAM " --ibus")},
        {QStringLiteral("org.quillvane.test.PlainEngine"), QStringLiteral("plain"), QStringLiteral(QUILL_PLAIN_ENGINE)},
    });
    if (!daemon.start()) {
        state.SkipWithError("ibus-daemon did not start");
        return;
    }
    GDBusConnection *connection = daemon.connect();
    Engine ours{"quillvane", {}};
    Engine plain{"plain", {}};
    {
        IbusTestClient client(connection, QStringLiteral("gtk3-im:bench"));
        client.focusIn();
        for (auto _ : state) {
            for (int round = 0; round < kRounds; ++round) {
                for (Engine *engine : {&ours, &plain}) {
                    if (!select(client, *engine)) {
                        state.SkipWithError("an engine did not answer");
                        break;
                    }
                    measureRound(client, *engine);
                }
            }
        }
    }
    g_object_unref(connection);
    daemon.stop();
    if (ours.microseconds.size() != kRounds * kEventsPerRound || plain.microseconds.size() != kRounds * kEventsPerRound) {
        state.SkipWithError("a key event failed or was taken by the engine");
        return;
    }
    const double oursMedian = percentile(ours.microseconds, 0.5);
    const double plainMedian = percentile(plain.microseconds, 0.5);
    const double oursP99 = percentile(ours.microseconds, 0.99);
    const double plainP99 = percentile(plain.microseconds, 0.99);
    state.counters["events_each"] = double(ours.microseconds.size());
    state.counters["ours_median_us"] = oursMedian;
    state.counters["plain_median_us"] = plainMedian;
    state.counters["ours_p99_us"] = oursP99;
    state.counters["plain_p99_us"] = plainP99;
    state.counters["median_ratio"] = oursMedian / plainMedian;
    state.counters["p99_ratio"] = oursP99 / plainP99;
    state.counters["added_median_us"] = oursMedian - plainMedian;
}
BENCHMARK(BM_KeyRoundTripPassThrough)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
