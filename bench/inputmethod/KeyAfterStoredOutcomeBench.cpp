// The letter typed right after a conversion ended, whose end the engine
// stores (the action status, the learned host record twice, the service's
// profile: StatusWritingEngine.cpp), against a plain key of the same engine
// and a key of IBus's plain C engine, on a normal disk and on one whose every
// fsync takes 200 ms more. Our engine switches between the program's suites
// ("deferred": writer threads) and suites that store each write before it
// returns ("waited", as before). Rounds alternate disk, suites, engine and
// kind of key in one run, so every figure has its baseline measured beside
// it. Reported per suites and disk: median and max of the key after the
// trigger, the plain key's median, and the plain C engine's median.

#include "bench/support/Percentiles.h"
#include "bench/support/TimedKey.h"
#include "tests/support/ime/ibus/IbusTestClient.h"
#include "tests/support/ime/ibus/PrivateIbusDaemon.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

namespace {

using namespace quill::test;
using quill::bench::percentile;
using quill::bench::timedPassThroughKey;

constexpr int kRounds = 4;
constexpr int kTriggersPerRound = 5;

bool pressAndRelease(IbusTestClient &client, guint keyval, guint keycode)
{
    const std::optional<bool> pressed = client.processKeySync(keyval, keycode, 0);
    return pressed && *pressed && client.processKeySync(keyval, keycode, IBUS_RELEASE_MASK).has_value();
}

struct Figures {
    std::vector<double> afterTrigger;
    std::vector<double> plain;
};

// One trigger: its key answered, the letter right behind it timed, then the
// commit that says everything is stored awaited, then a plain letter.
bool measureTrigger(IbusTestClient &client, Figures &figures)
{
    const qsizetype commitsBefore = client.commits().size();
    const std::optional<bool> pressed = client.processKeySync(IBUS_KEY_F20, 190, 0);
    if (!pressed || !*pressed)
        return false;
    const std::optional<double> after = timedPassThroughKey(client, 0);
    if (!after || !client.processKeySync(IBUS_KEY_F20, 190, IBUS_RELEASE_MASK).has_value())
        return false;
    figures.afterTrigger.push_back(*after);
    if (!spinUntil([&] { return client.commits().size() > commitsBefore; }, std::chrono::seconds(30)))
        return false;
    const std::optional<double> plain = timedPassThroughKey(client, 0);
    if (!plain || !timedPassThroughKey(client, 1))
        return false;
    figures.plain.push_back(*plain);
    return true;
}

bool measureStock(IbusTestClient &client, std::vector<double> &keys)
{
    for (int i = 0; i < 2 * kTriggersPerRound; ++i) {
        const std::optional<double> key = timedPassThroughKey(client, i);
        if (!key)
            return false;
        if (i % 2 == 0)
            keys.push_back(*key);
    }
    return true;
}

// Selects `engine` and waits until it answers keys.
bool select(IbusTestClient &client, const QString &engine)
{
    return client.selectEngine(engine)
           && spinUntil([&] { return client.processKeySync(IBUS_KEY_Shift_L, 42, 0).has_value(); },
                        std::chrono::seconds(20))
           && client.processKeySync(IBUS_KEY_Shift_L, 42, IBUS_RELEASE_MASK).has_value();
}

void BM_KeyAfterStoredOutcome(benchmark::State &state)
{
    QTemporaryDir folder;
    PrivateIbusDaemon daemon({{QStringLiteral(QUILL_STATUS_WRITING_COMPONENT_NAME), QStringLiteral("quillvane"),
                               QStringLiteral(QUILL_STATUS_WRITING_ENGINE " --folder=") + folder.path()},
                              {QStringLiteral("org.quillvane.test.PlainEngine"), QStringLiteral("plain"),
                               QStringLiteral(QUILL_PLAIN_ENGINE)}});
    if (!daemon.start()) {
        state.SkipWithError("ibus-daemon did not start");
        return;
    }
    GDBusConnection *connection = daemon.connect();
    const QString ours = QStringLiteral("quillvane");
    // By suites ("deferred" first, as the engine starts), then disk (false: normal).
    std::map<QString, std::map<bool, Figures>> figures;
    std::map<bool, std::vector<double>> stock;
    QString writes = QStringLiteral("deferred");
    bool slow = false;
    QString failure;
    const auto switchTo = [&](IbusTestClient &client, const QString &wantedWrites, bool wantedSlow) {
        if (writes != wantedWrites) {
            if (!client.processKeySync(IBUS_KEY_F19, 189, IBUS_SHIFT_MASK).value_or(false)
                || !client.processKeySync(IBUS_KEY_F19, 189, IBUS_SHIFT_MASK | IBUS_RELEASE_MASK))
                return false;
            writes = wantedWrites;
        }
        if (slow != wantedSlow) {
            if (!pressAndRelease(client, IBUS_KEY_F19, 189))
                return false;
            slow = wantedSlow;
        }
        return true;
    };
    {
        IbusTestClient client(connection, QStringLiteral("gtk3-im:bench"));
        client.focusIn();
        // A first trigger of each opens the databases and warms the statements.
        if (!select(client, ours))
            failure = QStringLiteral("the engine did not start");
        for (const QString each : {QStringLiteral("deferred"), QStringLiteral("waited")}) {
            Figures warmUp;
            if (failure.isEmpty() && !(switchTo(client, each, false) && measureTrigger(client, warmUp)))
                failure = QStringLiteral("%1 did not store (commits: %2)").arg(each, client.commits().join(u','));
        }
        for (auto _ : state) {
            for (int round = 0; round < kRounds && failure.isEmpty(); ++round) {
                for (const bool slowDisk : {false, true}) {
                    for (const QString each : {QStringLiteral("deferred"), QStringLiteral("waited")}) {
                        if (!failure.isEmpty())
                            break;
                        if (!select(client, ours) || !switchTo(client, each, slowDisk)) {
                            failure = QStringLiteral("could not switch to %1").arg(each);
                            break;
                        }
                        for (int i = 0; i < kTriggersPerRound && failure.isEmpty(); ++i)
                            if (!measureTrigger(client, figures[each][slowDisk]))
                                failure = QStringLiteral("a trigger of %1 failed").arg(each);
                    }
                    if (failure.isEmpty() && !(select(client, QStringLiteral("plain")) && measureStock(client, stock[slowDisk])))
                        failure = QStringLiteral("the plain engine failed");
                }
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
    for (const auto &[each, byDisk] : figures) {
        for (const auto &[slowDisk, keys] : byDisk) {
            const std::string prefix = each.toStdString() + (slowDisk ? "_slow_disk_" : "_normal_disk_");
            state.counters[prefix + "after_trigger_median_ms"] = percentile(keys.afterTrigger, 0.5) / 1000;
            state.counters[prefix + "after_trigger_max_ms"] =
                *std::max_element(keys.afterTrigger.begin(), keys.afterTrigger.end()) / 1000;
            state.counters[prefix + "plain_key_median_ms"] = percentile(keys.plain, 0.5) / 1000;
        }
    }
    for (const auto &[slowDisk, keys] : stock)
        state.counters[std::string("stock_engine_") + (slowDisk ? "slow_disk" : "normal_disk") + "_median_ms"] =
            percentile(keys, 0.5) / 1000;
    state.counters["keys_each"] = double(kRounds * kTriggersPerRound);
}
BENCHMARK(BM_KeyAfterStoredOutcome)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
