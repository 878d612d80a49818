// A host-record lookup of the input method over a real SQLite suite holding
// the full 200 records, beside the read it replaces (the stored array read
// and decoded, then searched), alternating in one run:
//   unchanged     the store's lookup while nothing changed (a stamp check)
//   read          the stored array read and decoded at every lookup
//   other_key     the store's lookup after another key of the suite changed
//                 (the array read again and found the same as the kept one)

#include "bench/support/Percentiles.h"
#include "inputmethod/hostpolicy/HostPolicyStore.h"
#include "platform/clock/Clock.h"
#include "platform/json/Json.h"
#include "platform/prefs/SqlitePreferenceSuites.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using namespace quill;
using namespace quill::bench;

// 200 hosts, each with a history of outcomes, newest first.
QByteArray fullArray(const QDateTime &now)
{
    QList<HostPolicyRecord> records;
    for (int i = HostPolicyStore::kMaximumRecords - 1; i >= 0; --i) {
        HostPolicyRecord record;
        record.surfaceKey = QStringLiteral("org.example.Application%1").arg(i);
        for (int outcome = 0; outcome < 4; ++outcome) {
            record = record.applying(outcome % 2 ? HostReplaceMode::range : HostReplaceMode::caretDelete,
                                     outcome == 3 ? HostReplacementOutcome::failed : HostReplacementOutcome::verified,
                                     HostConvertReason::documentRelative, now.addSecs(i));
        }
        records.append(record);
    }
    return json::encode(*HostPolicyRecord::listToJson(records));
}

HostPolicyRecord readAndFind(PreferenceSuite &suite, const QString &key)
{
    const std::optional<PreferenceValue> stored = suite.value(HostPolicyStore::kRecordsKey);
    const QByteArray *bytes = stored ? std::get_if<QByteArray>(&*stored) : nullptr;
    const json::Decoded<QJsonArray> array = json::parseArray(bytes ? *bytes : QByteArray());
    const QList<HostPolicyRecord> records =
        array ? HostPolicyRecord::listFromJson(*array).value_or(QList<HostPolicyRecord>{}) : QList<HostPolicyRecord>{};
    const auto found = std::ranges::find(records, key, &HostPolicyRecord::surfaceKey);
    return found != records.end() ? *found : HostPolicyRecord{};
}

void BM_HostPolicyLookupAgainstReadAndDecode(benchmark::State &state)
{
    QTemporaryDir dir;
    SqlitePreferenceSuites suites(dir.path(), QStringLiteral("com.halvoric.inputmethod.Quillvane"));
    const std::shared_ptr<PreferenceSuite> suite = suites.open(kSharedSuiteName);
    SystemClock clock;
    if (!suite || !suite->setData(HostPolicyStore::kRecordsKey, fullArray(clock.now()))) {
        state.SkipWithError("the suite did not open");
        return;
    }
    HostPolicyStore store(suites, clock);
    const QString key = QStringLiteral("org.example.Application100");
    const HostPolicyRecord expected = readAndFind(*suite, key);

    std::vector<double> unchanged, read, otherKey;
    bool same = expected.surfaceKey == key;
    qint64 counter = 0;
    for (auto _ : state) {
        unchanged.push_back(microsecondsOf([&] {
            HostPolicyRecord record = store.lookup(key);
            benchmark::DoNotOptimize(record);
        }));
        read.push_back(microsecondsOf([&] {
            HostPolicyRecord record = readAndFind(*suite, key);
            benchmark::DoNotOptimize(record);
        }));
        // Every 10th round: a write of another key first (a durable commit,
        // not timed).
        if (++counter % 10 == 0) {
            suite->setInteger(QStringLiteral("bench_other_key"), counter);
            HostPolicyRecord record;
            otherKey.push_back(microsecondsOf([&] { record = store.lookup(key); }));
            same = same && record == expected;
        }
    }
    if (!same)
        state.SkipWithError("a lookup gave another record");
    reportSideBySide(state, "unchanged", unchanged, "read", read);
    state.counters["other_key_median_us"] = percentile(otherKey, 0.5);
    state.counters["other_key_p99_us"] = percentile(otherKey, 0.99);
}
BENCHMARK(BM_HostPolicyLookupAgainstReadAndDecode)->Iterations(2000);

} // namespace

BENCHMARK_MAIN();
