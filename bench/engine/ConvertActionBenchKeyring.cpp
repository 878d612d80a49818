// The local work of one 4 KB conversion as the input method runs it, with
// the Secret Service keychain; run inside tests/run-with-keyring.sh. One
// action takes the settings and the managed credential the program keeps in
// memory, then converts over a warmed HTTPS connection. Its local work is the
// time the main thread was not free: the wall time less the loopback
// service's handling and less the time any keychain read was awaited (the
// thread serves its event loop meanwhile). In the same run, alternating: the
// same action with an in-memory keychain (the floor), and the two roads
// before: one asynchronous keychain batch at every action, and the blocking
// keychain reads that held the thread.
#include "bench/engine/ActionBenchServices.h"
#include "bench/support/Percentiles.h"
#include "platform/keychain/SecretKeychainStore.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/keychain/FakeKeychainStore.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <functional>
#include <vector>

namespace {

using namespace quill;
using namespace quill::bench;
using SteadyClock = std::chrono::steady_clock;

double threadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

struct Series {
    std::vector<double> local;
    std::vector<double> wall;
    std::vector<double> keychainWait;
    std::vector<double> threadCpu;
};

enum class Road { kept, readEachTime, blocking };

QCoro::Task<TextActionOutcome> convert(ActionBenchServices &services, const QString &text, Road road)
{
    switch (road) {
    case Road::kept: return services.convert(text);
    case Road::readEachTime: return services.convertReadingEachTime(text);
    case Road::blocking: return services.convertWithBlockingReads(text);
    }
    return services.convert(text);
}

// Runs one action and records its figures; false when it did not convert.
bool measure(ActionBenchServices &services, const FourKilobyteConversion &conversion, Road road, Series &series)
{
    services.service.clearReceived();
    services.takeKeychainWaitMicroseconds();
    const double cpuBefore = threadCpuMicroseconds();
    const auto start = SteadyClock::now();
    const TextActionOutcome outcome = test::runTask(convert(services, conversion.text, road));
    const double wall = std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count();
    const double cpu = threadCpuMicroseconds() - cpuBefore;
    const QList<test::ReceivedRequest> received = services.service.received();
    if (!outcome || outcome->text != conversion.expected || received.size() != 1)
        return false;
    const double wait = services.takeKeychainWaitMicroseconds();
    series.local.push_back(wall - received[0].handlingMicroseconds - wait);
    series.wall.push_back(wall);
    series.keychainWait.push_back(wait);
    series.threadCpu.push_back(cpu);
    return true;
}

void BM_ConvertActionSecretKeychain(benchmark::State &state)
{
    test::ensureCoreApplication();
    const FourKilobyteConversion conversion = FourKilobyteConversion::make();
    SecretKeychainStore secretService;
    test::FakeKeychainStore inMemory;
    ActionBenchServices onKeyring(secretService, conversion);
    ActionBenchServices onMemory(inMemory, conversion);

    Series keyring, memory, eachTime, blocking;
    Series warmUp;
    for (int i = 0; i < 5; ++i) {
        if (!measure(onKeyring, conversion, Road::kept, warmUp) || !measure(onMemory, conversion, Road::kept, warmUp)) {
            state.SkipWithError("an action did not convert (is the keyring running?)");
            return;
        }
    }
    int round = 0;
    for (auto _ : state) {
        // Each goes first in turn, so none always finds a warmer machine.
        const std::function<bool()> roads[] = {
            [&] { return measure(onKeyring, conversion, Road::kept, keyring); },
            [&] { return measure(onMemory, conversion, Road::kept, memory); },
            [&] { return measure(onKeyring, conversion, Road::readEachTime, eachTime); },
            [&] { return measure(onKeyring, conversion, Road::blocking, blocking); },
        };
        for (int i = 0; i < 4; ++i) {
            if (!roads[(round + i) % 4]()) {
                state.SkipWithError("an action did not convert");
                return;
            }
        }
        ++round;
    }
    reportSideBySide(state, "keyring_local", keyring.local, "memory_local", memory.local);
    state.counters["each_time_local_median_us"] = percentile(eachTime.local, 0.5);
    state.counters["each_time_local_p99_us"] = percentile(eachTime.local, 0.99);
    state.counters["blocking_local_median_us"] = percentile(blocking.local, 0.5);
    state.counters["blocking_local_p99_us"] = percentile(blocking.local, 0.99);
    state.counters["keyring_wall_median_us"] = percentile(keyring.wall, 0.5);
    state.counters["keyring_keychain_wait_median_us"] = percentile(keyring.keychainWait, 0.5);
    state.counters["keyring_thread_cpu_median_us"] = percentile(keyring.threadCpu, 0.5);
    state.counters["memory_thread_cpu_median_us"] = percentile(memory.threadCpu, 0.5);
    state.counters["text_utf8_bytes"] = conversion.text.toUtf8().size();
}
BENCHMARK(BM_ConvertActionSecretKeychain)->Unit(benchmark::kMicrosecond)->Iterations(300);

} // namespace

BENCHMARK_MAIN();
