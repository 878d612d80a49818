// The local work of one 4 KB conversion as the input method runs it, with
// the Secret Service keychain; run inside tests/run-with-keyring.sh. One
// action reads the settings and the managed credential in one asynchronous
// batch, then converts over a warmed HTTPS connection. Its local work is the
// time the main thread was not free: the wall time less the loopback
// service's handling and less the time the keychain's asynchronous reads
// were awaited (the thread serves its event loop meanwhile). In the same run,
// alternating: the same action with an in-memory keychain (the floor), and
// the road before, whose blocking keychain reads hold the thread.
#include "bench/engine/ActionBenchServices.h"
#include "bench/support/Percentiles.h"
#include "platform/keychain/SecretKeychainStore.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/keychain/FakeKeychainStore.h"

#include <benchmark/benchmark.h>

#include <time.h>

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

// Runs one action and records its figures; false when it did not convert.
bool measure(ActionBenchServices &services, const FourKilobyteConversion &conversion, bool blocking, Series &series)
{
    services.service.clearReceived();
    services.takeKeychainWaitMicroseconds();
    const double cpuBefore = threadCpuMicroseconds();
    const auto start = SteadyClock::now();
    const TextActionOutcome outcome = test::runTask(blocking ? services.convertWithBlockingReads(conversion.text)
                                                             : services.convert(conversion.text));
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

    Series keyring, memory, blocking;
    Series warmUp;
    for (int i = 0; i < 5; ++i) {
        if (!measure(onKeyring, conversion, false, warmUp) || !measure(onMemory, conversion, false, warmUp)) {
            state.SkipWithError("an action did not convert (is the keyring running?)");
            return;
        }
    }
    int round = 0;
    for (auto _ : state) {
        bool ok = true;
        // Alternate which goes first, so neither always finds a warmer machine.
        if (round++ % 2 == 0) {
            ok = measure(onKeyring, conversion, false, keyring) && measure(onMemory, conversion, false, memory) &&
                 measure(onKeyring, conversion, true, blocking);
        } else {
            ok = measure(onKeyring, conversion, true, blocking) && measure(onMemory, conversion, false, memory) &&
                 measure(onKeyring, conversion, false, keyring);
        }
        if (!ok) {
            state.SkipWithError("an action did not convert");
            return;
        }
    }
    reportSideBySide(state, "keyring_local", keyring.local, "memory_local", memory.local);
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
