/*
 * Times settings loads and trigger-flag reads over whichever preference suites and keychain the
 * caller passes in. Seeding and measuring both build a context from those services, so what the
 * seed saves through one context is what a later load reads through another. Samples are taken per
 * iteration and reduced to percentiles after the loop, either for one path or for two paths run in
 * turn.
 */
#include "SettingsLoadBench.h"

#include "bench/support/Percentiles.h"
#include "platform/clock/Clock.h"
#include "shared/settings/AISettings.h"
#include "shared/settings/SettingsContext.h"

#include <vector>

namespace quill::bench {
namespace {

// What a program's services would hold beside the suites and the keychain.
struct OtherServices {
    SystemClock clock;
    ConvertConfigCache configCache{ConvertConfigStore::defaultCopyText()};
};

SettingsContext contextFor(PreferenceSuites &suites, KeychainStore &keychain)
{
    // Constructed on the first call and kept until the process ends, so the seeding and measuring
    // contexts share one configuration cache, and a measurement may find it already filled.
    static OtherServices services;
    return SettingsContext{suites, keychain, services.clock, services.configCache, ServiceOrigins{},
                           [] { return QStringList{QStringLiteral("en-US")}; }};
}

// Times `call` once per iteration; reports the median and p99 beside the mean.
template<class Call>
void measureCalls(benchmark::State &state, Call call)
{
    std::vector<double> microseconds;
    // The sample is complete before it is appended, so vector growth counts in the library's own
    // mean but not in the median or p99.
    for (auto _ : state)
        microseconds.push_back(microsecondsOf(call));
    state.counters["median_us"] = percentile(microseconds, 0.5);
    // The index is truncated: with 10 samples, 0.99 * 9 = 8.91 picks index 8, the second largest.
    state.counters["p99_us"] = percentile(microseconds, 0.99);
}

// A keychain that answers a batch one item at a time, as the load read the
// own keys before it asked for them in one batch.
class ItemByItemKeychain final : public KeychainStore {
public:
    // Only a reference is kept, so the wrapped store must outlive this object.
    explicit ItemByItemKeychain(KeychainStore &store) : m_store(store) {}

    int32_t add(const KeychainQuery &query, const QByteArray &data, KeychainAccessibility accessibility) override
    {
        return m_store.add(query, data, accessibility);
    }
    int32_t update(const KeychainQuery &query, const QByteArray &data) override { return m_store.update(query, data); }
    KeychainCopyResult copyData(const KeychainQuery &query) override { return m_store.copyData(query); }
    int32_t remove(const KeychainQuery &query) override { return m_store.remove(query); }

private:
    KeychainStore &m_store;
};

} // namespace

void seedConfiguredOwnKeyUser(PreferenceSuites &suites, KeychainStore &keychain)
{
    const SettingsContext context = contextFor(suites, keychain);
    AISettings settings = AISettings::load(context);
    settings.serviceMode = ServiceMode::customKey;
    settings.apiKey = QStringLiteral("ark-bench-0000000000000000");
    settings.switchProvider(BYOKProvider::openRouter);
    settings.model = QStringLiteral("openai/gpt-4o-mini");
    // The same field is assigned twice, so the switch has to stand between the two keys; without
    // it this one would simply replace the first.
    settings.apiKey = QStringLiteral("sk-or-bench-0000000000000000");
    settings.enabledLanguages = {InputLanguage::chinese, InputLanguage::japanese};
    settings.save({}, context);
}

void measureLoad(benchmark::State &state, PreferenceSuites &suites, KeychainStore &keychain)
{
    const SettingsContext context = contextFor(suites, keychain);
    measureCalls(state, [&] {
        AISettings settings = AISettings::load(context);
        benchmark::DoNotOptimize(settings);
    });
}

void measureTriggerFlags(benchmark::State &state, PreferenceSuites &suites, KeychainStore &keychain)
{
    const SettingsContext context = contextFor(suites, keychain);
    // Declared outside the loop so that later iterations can reuse what the first one loaded.
    TriggerFlagsCache cache;
    std::vector<double> cachedTimes;
    std::vector<double> readTimes;
    for (auto _ : state) {
        cachedTimes.push_back(microsecondsOf([&] {
            TriggerFlags flags = cache.current(context);
            benchmark::DoNotOptimize(flags);
        }));
        readTimes.push_back(microsecondsOf([&] {
            TriggerFlags flags = TriggerFlags::load(context);
            benchmark::DoNotOptimize(flags);
        }));
    }
    reportSideBySide(state, "kept", cachedTimes, "read", readTimes);
}

void measureLoadBatchedAgainstItemByItem(benchmark::State &state, PreferenceSuites &suites, KeychainStore &keychain)
{
    ItemByItemKeychain itemByItem(keychain);
    const SettingsContext batched = contextFor(suites, keychain);
    const SettingsContext unbatched = contextFor(suites, itemByItem);
    const auto load = [](const SettingsContext &context) {
        // The closure refers to the caller's context, not to the parameter itself, so it stays
        // valid after this lambda returns.
        return [&context] {
            AISettings settings = AISettings::load(context);
            benchmark::DoNotOptimize(settings);
        };
    };
    std::vector<double> batchedTimes;
    std::vector<double> itemByItemTimes;
    for (auto _ : state) {
        batchedTimes.push_back(microsecondsOf(load(batched)));
        itemByItemTimes.push_back(microsecondsOf(load(unbatched)));
    }
    // Batched is the numerator: medians of 300 and 1200 give a ratio of 0.25, and below 1 means
    // batching is faster.
    reportSideBySide(state, "batched", batchedTimes, "item_by_item", itemByItemTimes);
}

} // namespace quill::bench
