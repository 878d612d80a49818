// AISettings::load with the Secret Service keychain; run inside
// tests/run-with-keyring.sh so it uses a throw-away keyring.
#include "bench/settings/SettingsLoadBench.h"

#include "platform/keychain/SecretKeychainStore.h"
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "shared/settings/KeychainItemStore.h"

#include <QTemporaryDir>

namespace {

// A configured own-key user: SQLite suites in a temporary folder and the
// Secret Service keychain.
struct SeededUser {
    SeededUser() { quill::bench::seedConfiguredOwnKeyUser(suites, keychain); }

    QTemporaryDir folder;
    quill::SqlitePreferenceSuites suites{folder.path(), QStringLiteral("com.halvoric.inputmethod.Quillvane")};
    quill::SecretKeychainStore keychain;
};

void BM_LoadSecretKeychainSqlitePreferences(benchmark::State &state)
{
    SeededUser user;
    quill::bench::measureLoad(state, user.suites, user.keychain);
}
BENCHMARK(BM_LoadSecretKeychainSqlitePreferences)->Unit(benchmark::kMicrosecond);

// The same load with the own keys read in one batch and one by one, one
// after the other in each iteration.
void BM_LoadBatchedAgainstItemByItemSecretKeychainSqlitePreferences(benchmark::State &state)
{
    SeededUser user;
    quill::bench::measureLoadBatchedAgainstItemByItem(state, user.suites, user.keychain);
}
BENCHMARK(BM_LoadBatchedAgainstItemByItemSecretKeychainSqlitePreferences)->Unit(benchmark::kMicrosecond);

// The gesture check's read on every key-down: three preferences, no keychain.
void BM_TriggerFlagsSqlitePreferences(benchmark::State &state)
{
    SeededUser user;
    quill::bench::measureTriggerFlags(state, user.suites, user.keychain);
}
BENCHMARK(BM_TriggerFlagsSqlitePreferences)->Unit(benchmark::kMicrosecond);

// Nothing saved yet: the load also builds values from the two older suites.
void BM_LoadFreshMachineSecretKeychainSqlitePreferences(benchmark::State &state)
{
    QTemporaryDir folder;
    quill::SqlitePreferenceSuites suites(folder.path(), QStringLiteral("com.halvoric.inputmethod.Quillvane"));
    quill::SecretKeychainStore keychain;
    for (const char *provider : {"ark", "openRouter", "openAICompatible"})
        quill::deleteKeychainItem(
            keychain, quill::KeychainItems::byokKey(quill::KeychainItems::kBYOKAccountPrefix + QLatin1StringView(provider)));
    quill::bench::measureLoad(state, suites, keychain);
}
BENCHMARK(BM_LoadFreshMachineSecretKeychainSqlitePreferences)->Unit(benchmark::kMicrosecond);

// One own-key read: the unit of the four a load makes.
void BM_ReadOneOwnKeySecretKeychain(benchmark::State &state)
{
    quill::SecretKeychainStore keychain;
    const quill::KeychainItem item = quill::KeychainItems::byokKey(QStringLiteral("api-key-v2-ark"));
    (void)quill::saveKeychainString(keychain, item, QStringLiteral("ark-bench"));
    for (auto _ : state) {
        auto key = quill::readKeychainString(keychain, item);
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_ReadOneOwnKeySecretKeychain)->Unit(benchmark::kMicrosecond);

// A read of an item that does not exist (the older "api-key-v1" item).
void BM_ReadMissingItemSecretKeychain(benchmark::State &state)
{
    quill::SecretKeychainStore keychain;
    for (auto _ : state) {
        auto key = quill::readKeychainString(keychain, quill::KeychainItems::byokKey(QStringLiteral("api-key-v1")));
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_ReadMissingItemSecretKeychain)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
