// Typing into a real GTK 3 entry under Xvfb: from the key press the X
// server receives (XTest) to the character in the entry, through GTK's IBus
// module, a private ibus-daemon and the engine, for the input-method
// program (set up for a user, under the test keyring) and for IBus's stock
// keyboard engine, alternating in rounds of keys.

#include "bench/support/Percentiles.h"
#include "bench/support/VirtualDisplay.h"
#include "tests/support/http/LoopbackAIService.h"
#include "tests/support/ime/ibus/InstalledInputMethod.h"


// Xlib after Qt: it defines macros (Bool, Status, None) that Qt's headers
// use as names. Qt's keywords are off, so GLib's signal names are safe.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <ibus.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace quill::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quill::bench::VirtualDisplay;

constexpr int kRounds = 10;
constexpr int kKeysPerRound = 25; // per engine: 500 keys in all
constexpr char kStockEngine[] = "xkb:us::eng";


// Runs GTK's and GLib's events until `done` holds; false after `timeout`.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = 5s)
{
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        g_main_context_iteration(nullptr, FALSE);
    }
    return true;
}

// The global engine of the daemon, as the desktop's switcher sets it.
bool selectEngine(IBusBus *bus, const char *engine)
{
    if (!ibus_bus_set_global_engine(bus, engine))
        return false;
    return waitUntil([&] {
        IBusEngineDesc *current = ibus_bus_get_global_engine(bus);
        const bool selected = current && g_strcmp0(ibus_engine_desc_get_name(current), engine) == 0;
        if (current)
            g_object_unref(current);
        return selected;
    });
}

void BM_TypingIntoGtkEntry(benchmark::State &state)
{
    VirtualDisplay display;
    if (display.name().isEmpty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    LoopbackAIService service(LoopbackHttpServer::Scheme::http);
    InstalledInputMethod program(QStringLiteral(QUILL_INPUT_METHOD_PROGRAM), QStringLiteral(QUILL_IBUS_COMPONENT_NAME),
                                 {{QStringLiteral("org.freedesktop.IBus.Simple"), QString::fromLatin1(kStockEngine),
                                   QStringLiteral(QUILL_IBUS_ENGINE_SIMPLE)}});
    if (!program.useOwnKey(service.baseURL(QStringLiteral("/v1")), QStringLiteral("bench-model"),
                           QStringLiteral("sk-bench")) ||
        !program.start()) {
        state.SkipWithError("the daemon or the settings did not come up");
        return;
    }
    // GTK talks to the private daemon through its IBus module.
    program.daemon().exportAddress();
    qputenv("DISPLAY", display.name().toUtf8());
    qputenv("GTK_IM_MODULE", "ibus");
    if (!gtk_init_check(nullptr, nullptr)) {
        state.SkipWithError("GTK could not open the display");
        return;
    }
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget *entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(window), entry);
    gtk_widget_show_all(window);
    Display *x = GDK_WINDOW_XDISPLAY(gtk_widget_get_window(window));
    waitUntil([&] { return gtk_widget_get_mapped(window); });
    XSetInputFocus(x, GDK_WINDOW_XID(gtk_widget_get_window(window)), RevertToParent, CurrentTime);
    gtk_widget_grab_focus(entry);
    waitUntil([&] { return gtk_window_is_active(GTK_WINDOW(window)); });

    IBusBus *bus = ibus_bus_new();
    const KeyCode keyA = XKeysymToKeycode(x, XK_a);
    // One key, pressed and released; the microseconds until it shows.
    const auto typeOne = [&]() -> std::optional<double> {
        const guint16 before = gtk_entry_get_text_length(GTK_ENTRY(entry));
        const auto start = Clock::now();
        XTestFakeKeyEvent(x, keyA, True, CurrentTime);
        XTestFakeKeyEvent(x, keyA, False, CurrentTime);
        XFlush(x);
        if (!waitUntil([&] { return gtk_entry_get_text_length(GTK_ENTRY(entry)) > before; }))
            return std::nullopt;
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    struct Engine {
        const char *name;
        std::vector<double> microseconds;
    } ours{InstalledInputMethod::kEngineName, {}}, stock{kStockEngine, {}};

    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (Engine *engine : {&ours, &stock}) {
                if (!selectEngine(bus, engine->name)) {
                    state.SkipWithError("an engine could not be selected");
                    break;
                }
                // The first key after a switch also starts the engine's work for the field.
                gtk_entry_set_text(GTK_ENTRY(entry), "");
                if (!typeOne()) {
                    state.SkipWithError("a key never reached the entry");
                    break;
                }
                for (int i = 0; i < kKeysPerRound; ++i) {
                    if (const std::optional<double> elapsed = typeOne())
                        engine->microseconds.push_back(*elapsed);
                }
            }
        }
    }
    g_object_unref(bus);
    gtk_widget_destroy(window);
    program.stop();
    if (state.error_occurred())
        return;
    if (ours.microseconds.size() != kRounds * kKeysPerRound || stock.microseconds.size() != kRounds * kKeysPerRound) {
        state.SkipWithError("a key never reached the entry");
        return;
    }
    quill::bench::reportSideBySide(state, "ours", ours.microseconds, "stock", stock.microseconds);
    state.counters["added_median_us"] = state.counters["ours_median_us"] - state.counters["stock_median_us"];
    state.counters["added_p99_us"] = state.counters["ours_p99_us"] - state.counters["stock_p99_us"];
}
BENCHMARK(BM_TypingIntoGtkEntry)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
