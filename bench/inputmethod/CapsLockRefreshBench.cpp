// A refresh of the Caps Lock trigger that finds everything in place (the
// controller's refresh at every activation) beside a plain GSettings read of
// the option list, alternating in one run. The refresh asks the program's
// cache of the trigger switches over a real SQLite suite (a change-stamp
// check while nothing changed) and reads the options through our GNOME store;
// GSettings keeps its values in memory here (never the desktop's). It must
// write nothing and stay under 1 ms. The fakes (keychain, latch,
// notifications) are header-only and come straight from tests/support; the
// refresh touches none of them.

// GIO before Qt: Qt's `signals` keyword would clash with its declarations.
#include <gio/gio.h>

#include "bench/support/Percentiles.h"
#include "inputmethod/keymapping/CapsLockF20MappingCoordinator.h"
#include "platform/clock/Clock.h"
#include "platform/keyboard/GnomeKeyboardOptionStore.h"
#include "platform/keyboard/LinuxSessionKeymap.h"
#include "platform/log/Log.h"
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "tests/support/keyboard/FakeCapsLockLatch.h"
#include "tests/support/keyboard/FakeSessionKeymap.h"
#include "tests/support/keychain/FakeKeychainStore.h"
#include "tests/support/notification/FakeNotificationCenter.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

// Xlib last: its macros would clash with Qt's headers.
#include <X11/Xlib.h>

namespace {

using namespace quill;

// Every refresh logs a debug line; the benchmark's output keeps to its figures.
class DiscardingLogSink final : public LogSink {
public:
    void write(const LogRecord &) override {}
};

class CountingStore final : public KeyboardOptionStore {
public:
    explicit CountingStore(KeyboardOptionStore &store) : m_store(store) {}
    std::expected<QStringList, KeyboardOptionError> options() override { return m_store.options(); }
    std::expected<void, KeyboardOptionError> setOptions(const QStringList &options) override
    {
        ++writes;
        return m_store.setOptions(options);
    }
    int writes = 0;

private:
    KeyboardOptionStore &m_store;
};

void BM_CapsLockRefreshAgainstPlainGSettingsRead(benchmark::State &state)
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
    CountingStore options(gnome);
    test::FakeCapsLockLatch latch;
    // GNOME Shell under Wayland: the keymap follows the list.
    test::FakeSessionKeymap keymap;
    keymap.follow(&gnome);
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
    setLogSink(nullptr);
    bench::reportSideBySide(state, "refresh", refreshTimes, "gsettings_read", readTimes);
}
BENCHMARK(BM_CapsLockRefreshAgainstPlainGSettingsRead)->Iterations(20000)->Repetitions(3)->ReportAggregatesOnly(true);

// One look at the X server's keymap, as each refresh takes on X11: a
// connection of its own, the Caps key's symbols and actions. Needs DISPLAY.
void BM_X11CapsKeymapRead(benchmark::State &state)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    // An X server resets (its keymap too) once its last client has gone; a
    // desktop's never does: one client stays, as a window manager would.
    Display *client = XOpenDisplay(display.constData());
    for (auto _ : state)
        benchmark::DoNotOptimize(LinuxSessionKeymap::x11CapsKeySilenced(display));
    if (client)
        XCloseDisplay(client);
}
BENCHMARK(BM_X11CapsKeymapRead)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
