// A refresh of the Caps Lock trigger that finds everything in place (the
// controller's refresh at every activation) beside a plain GSettings read of
// the option list, alternating in one run, under Wayland and on X11. The
// refresh asks the program's cache of the trigger switches over a real
// SQLite suite (a change-stamp check while nothing changed) and reads the
// options through our GNOME store; GSettings keeps its values in memory here
// (never the desktop's). On X11 the session's keymap is the server's, as the
// program follows it (an Xvfb of the benchmark's own, its Caps key silenced):
// a refresh asks it nothing. It must write nothing and stay under 1 ms. The
// fakes (keychain, latch, notifications) are header-only and come straight
// from tests/support; the refresh touches none of them.

// GIO before Qt: Qt's `signals` keyword would clash with its declarations.
#include <gio/gio.h>

#include "bench/support/Percentiles.h"
#include "bench/support/VirtualDisplay.h"
#include "inputmethod/keymapping/CapsLockF20MappingCoordinator.h"
#include "platform/clock/Clock.h"
#include "platform/keyboard/GnomeKeyboardOptionStore.h"
#include "platform/keyboard/LinuxSessionKeymap.h"
#include "platform/log/Log.h"
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "tests/support/keyboard/CountingOptionStore.h"
#include "tests/support/keyboard/FakeCapsLockLatch.h"
#include "tests/support/keyboard/FakeSessionKeymap.h"
#include "tests/support/keychain/FakeKeychainStore.h"
#include "tests/support/notification/FakeNotificationCenter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

using namespace quill;

// Every refresh logs a debug line; the benchmark's output keeps to its figures.
class DiscardingLogSink final : public LogSink {
public:
    void write(const LogRecord &) override {}
};

// Refreshes with `keymap` as the session's, each beside a plain read.
void refreshAgainstPlainGSettingsRead(benchmark::State &state,
                                      const std::function<SessionKeymap &(KeyboardOptionStore &)> &sessionKeymap)
{
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    setLogSink(std::make_shared<DiscardingLogSink>());
    QTemporaryDir dir;
    SqlitePreferenceSuites suites(dir.path(), QStringLiteral("com.halvoric.inputmethod.Quillvane"));
    test::FakeKeychainStore keychain;
    SystemClock clock;
    ConvertConfigCache configCache(ConvertConfigStore::defaultCopyText());
    GnomeKeyboardOptionStore gnome;
    gnome.setOptions({"grp:alt_shift_toggle", "caps:escape", "compose:ralt"});
    test::CountingOptionStore options(gnome);
    test::FakeCapsLockLatch latch;
    SessionKeymap &keymap = sessionKeymap(gnome);
    test::FakeNotificationCenter notifications;
    TriggerFlagsCache triggerFlags;
    QtScheduler scheduler;
    CapsLockF20MappingCoordinator coordinator(options, keymap, suites, latch, notifications, scheduler,
                                              SettingsContext(suites, keychain, clock, configCache, ServiceOrigins{},
                                                              [] { return QStringList(); }),
                                              triggerFlags);
    coordinator.start();
    coordinator.selectedInputSourceDidChange(true);
    const int installWrites = options.writes;

    GSettings *plain = g_settings_new(GnomeKeyboardOptionStore::kSchemaId);
    const QString reason = QStringLiteral("controller");
    std::vector<double> refreshTimes;
    std::vector<double> readTimes;
    for (auto _ : state) {
        refreshTimes.push_back(bench::microsecondsOf([&] { coordinator.refresh(reason); }));
        readTimes.push_back(bench::microsecondsOf([&] {
            GVariant *value = g_settings_get_value(plain, GnomeKeyboardOptionStore::kOptionsKey);
            benchmark::DoNotOptimize(value);
            g_variant_unref(value);
        }));
    }
    g_object_unref(plain);
    if (options.writes != installWrites || !coordinator.isArmed(TriggerKey::capsLock))
        state.SkipWithError("the refresh wrote or the trigger is not armed");
    coordinator.terminate();
    setLogSink(nullptr);
    bench::reportSideBySide(state, "refresh", refreshTimes, "gsettings_read", readTimes);
}

void BM_CapsLockRefreshAgainstPlainGSettingsRead(benchmark::State &state)
{
    // GNOME Shell under Wayland: the keymap follows the list.
    test::FakeSessionKeymap keymap;
    refreshAgainstPlainGSettingsRead(state, [&keymap](KeyboardOptionStore &gnome) -> SessionKeymap & {
        keymap.follow(&gnome);
        return keymap;
    });
}
BENCHMARK(BM_CapsLockRefreshAgainstPlainGSettingsRead)->Iterations(20000)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_CapsLockRefreshOnX11AgainstPlainGSettingsRead(benchmark::State &state)
{
    bench::VirtualDisplay display;
    if (display.name().isEmpty()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    int argc = 1;
    char name[] = "bench";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    std::optional<LinuxSessionKeymap> keymap;
    refreshAgainstPlainGSettingsRead(state, [&](KeyboardOptionStore &gnome) -> SessionKeymap & {
        // Connected first: an X server resets its keymap once its last
        // client has gone. Then the key silenced, as GNOME Shell would, and
        // its news taken through the event loop.
        keymap.emplace(KeyboardSession{display.name().toLocal8Bit(), false, true}, gnome);
        QProcess::execute(QStringLiteral("setxkbmap"),
                          {QStringLiteral("-display"), display.name(), QStringLiteral("-option"), QStringLiteral("caps:none")});
        QElapsedTimer waited;
        waited.start();
        while (keymap->capsKeySilenced() != true && waited.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        return *keymap;
    });
}
BENCHMARK(BM_CapsLockRefreshOnX11AgainstPlainGSettingsRead)->Iterations(20000)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
