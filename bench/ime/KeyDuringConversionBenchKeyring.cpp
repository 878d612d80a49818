// A key that passes through, answered while a text action of the same engine
// converts and waits for its request, against the same engine idle; run
// inside tests/run-with-keyring.sh (the engine's keychain is the private
// Secret Service). The engine (ConvertingEngine.cpp) starts an action on F20:
// its keys are sent one after another from the trigger until the action's
// commit arrives (the local work of a 4 KB conversion from the settings kept
// in memory, the request the service answers after 30 ms, the answer's
// checks). Rounds alternate: idle, busy as the program converts, busy with
// the blocking keychain reads of an older road. Reported: median and p99 of
// each and what the busy rounds add over the idle ones.

#include "bench/support/Percentiles.h"
#include "bench/support/TimedKey.h"
#include "tests/support/ime/ibus/IbusTestClient.h"
#include "tests/support/ime/ibus/PrivateIbusDaemon.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using namespace quill::test;
using quill::bench::percentile;
using quill::bench::timedPassThroughKey;

constexpr int kRounds = 8;
constexpr int kActionsPerRound = 10;
constexpr int kMaxKeysPerAction = 2000;

bool pressAndRelease(IbusTestClient &client, guint keyval, guint keycode)
{
    const std::optional<bool> pressed = client.processKeySync(keyval, keycode, 0);
    return pressed && *pressed && client.processKeySync(keyval, keycode, IBUS_RELEASE_MASK).has_value();
}

// Keys from the trigger until the action's commit; false when the action
// failed or never ended.
bool busyRound(IbusTestClient &client, std::vector<double> &keys)
{
    for (int action = 0; action < kActionsPerRound; ++action) {
        const qsizetype commitsBefore = client.commits().size();
        if (!pressAndRelease(client, IBUS_KEY_F20, 190))
            return false;
        int index = 0;
        while (client.commits().size() == commitsBefore) {
            if (index == kMaxKeysPerAction)
                return false;
            const std::optional<double> key = timedPassThroughKey(client, index++);
            if (!key)
                return false;
            keys.push_back(*key);
            g_main_context_iteration(nullptr, FALSE); // lets the commit in
        }
        if (client.commits().constLast() != QStringLiteral("converted"))
            return false;
    }
    return true;
}

bool idleRound(IbusTestClient &client, std::size_t count, std::vector<double> &keys)
{
    for (std::size_t index = 0; index < count; ++index) {
        const std::optional<double> key = timedPassThroughKey(client, int(index));
        if (!key)
            return false;
        keys.push_back(*key);
    }
    return true;
}

void BM_KeyRoundTripWhileConverting(benchmark::State &state)
{
    const QString bus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    PrivateIbusDaemon daemon({{QStringLiteral(QUILL_CONVERTING_COMPONENT_NAME), QStringLiteral("quillvane"),
                               QStringLiteral(QUILL_CONVERTING_ENGINE " --ibus --bus=") + bus}});
    if (bus.isEmpty() || !daemon.start()) {
        state.SkipWithError("no keyring bus, or ibus-daemon did not start");
        return;
    }
    GDBusConnection *connection = daemon.connect();
    std::vector<double> idle, busy, blocking;
    QString failure;
    {
        IbusTestClient client(connection, QStringLiteral("gtk3-im:bench"));
        client.focusIn();
        const bool ready = client.selectEngine(QStringLiteral("quillvane")) &&
                           spinUntil([&] { return client.processKeySync(IBUS_KEY_a, 30, 0).has_value(); }, std::chrono::seconds(20));
        // A first action warms the connections and the keychain's session.
        std::vector<double> warmUp;
        if (!ready)
            failure = QStringLiteral("the engine did not start");
        else if (!busyRound(client, warmUp))
            failure = QStringLiteral("the engine did not convert (commits: %1)").arg(client.commits().join(u','));
        for (auto _ : state) {
            for (int round = 0; round < kRounds && failure.isEmpty(); ++round) {
                const std::size_t before = busy.size();
                if (!busyRound(client, busy))
                    failure = QStringLiteral("an asynchronous action failed");
                else if (!idleRound(client, busy.size() - before, idle))
                    failure = QStringLiteral("an idle key failed");
                else if (!pressAndRelease(client, IBUS_KEY_F19, 189) || !busyRound(client, blocking) ||
                         !pressAndRelease(client, IBUS_KEY_F19, 189))
                    failure = QStringLiteral("a blocking action failed");
            }
        }
    }
    g_object_unref(connection);
    daemon.stop();
    if (!failure.isEmpty()) {
        const std::string message = failure.toStdString() + "\n" + daemon.log().toStdString();
        state.SkipWithError(message.c_str());
        return;
    }
    const double idleMedian = percentile(idle, 0.5);
    const double idleP99 = percentile(idle, 0.99);
    state.counters["keys_each"] = double(idle.size());
    state.counters["idle_median_us"] = idleMedian;
    state.counters["idle_p99_us"] = idleP99;
    state.counters["busy_median_us"] = percentile(busy, 0.5);
    state.counters["busy_p99_us"] = percentile(busy, 0.99);
    state.counters["busy_added_median_us"] = percentile(busy, 0.5) - idleMedian;
    state.counters["busy_added_p99_us"] = percentile(busy, 0.99) - idleP99;
    state.counters["blocking_median_us"] = percentile(blocking, 0.5);
    state.counters["blocking_p99_us"] = percentile(blocking, 0.99);
    state.counters["blocking_added_p99_us"] = percentile(blocking, 0.99) - idleP99;
}
BENCHMARK(BM_KeyRoundTripWhileConverting)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
