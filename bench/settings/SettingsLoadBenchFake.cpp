// AISettings::load with the in-memory keychain: the cost of the settings
// code and the preference reads alone.
#include "bench/settings/SettingsLoadBench.h"

#include "platform/prefs/SqlitePreferenceSuites.h"
#include "tests/support/keychain/FakeKeychainStore.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <QTemporaryDir>

namespace {

void BM_LoadFakeKeychainFakePreferences(benchmark::State &state)
{
    quill::test::FakePreferenceSuites suites;
    quill::test::FakeKeychainStore keychain;
    quill::bench::seedConfiguredOwnKeyUser(suites, keychain);
    quill::bench::measureLoad(state, suites, keychain);
}
BENCHMARK(BM_LoadFakeKeychainFakePreferences);

void BM_LoadFakeKeychainSqlitePreferences(benchmark::State &state)
{
    QTemporaryDir folder;
    quill::SqlitePreferenceSuites suites(folder.path(), QStringLiteral("com.halvoric.inputmethod.Quillvane"));
    quill::test::FakeKeychainStore keychain;
    quill::bench::seedConfiguredOwnKeyUser(suites, keychain);
    quill::bench::measureLoad(state, suites, keychain);
}
BENCHMARK(BM_LoadFakeKeychainSqlitePreferences);

// Nothing saved yet (no stored service mode, not configured): the load also
// builds values from the two older suites.
void BM_LoadFreshMachineFakeKeychainSqlitePreferences(benchmark::State &state)
{
    QTemporaryDir folder;
    quill::SqlitePreferenceSuites suites(folder.path(), QStringLiteral("com.halvoric.inputmethod.Quillvane"));
    quill::test::FakeKeychainStore keychain;
    quill::bench::measureLoad(state, suites, keychain);
}
BENCHMARK(BM_LoadFreshMachineFakeKeychainSqlitePreferences);

} // namespace

BENCHMARK_MAIN();
