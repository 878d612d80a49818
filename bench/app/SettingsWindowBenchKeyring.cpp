// The settings application as a user meets it (runs under the test keyring,
// on the private session bus the program claims its name on):
//
//   StartToFirstWindow  from starting the program to its window being mapped
//                       on an X server of our own, beside a bare Qt Widgets
//                       window of the same size, alternating, each start a
//                       new process (the second and later starts are warm)
//   PageSwitch          from choosing a section in the sidebar's selection to
//                       its page laid out and painted, in the program's own
//                       window with its real services, beside switching a
//                       bare stack between two ready widgets

#include "app/program/SettingsAppWiring.h"
#include "app/program/SettingsPages.h"
#include "app/shell/model/MacSettingsSection.h"
#include "app/shell/window/QuillvaneMacApp.h"
#include "bench/support/Percentiles.h"
#include "bench/support/VirtualDisplay.h"
#include "platform/http/CurlHttpTransport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QStackedWidget>

#include <X11/Xlib.h>
#include <sys/select.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <vector>

namespace {

using namespace quill;
using Clock = std::chrono::steady_clock;
using quill::bench::VirtualDisplay;

constexpr int kStarts = 10;
constexpr int kSwitchRounds = 10;


// Watches the X server for a top-level window being mapped.
class MapWatcher {
public:
    explicit MapWatcher(const QString &display) : m_display(XOpenDisplay(display.toLocal8Bit().constData()))
    {
        if (m_display)
            XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    }
    ~MapWatcher()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isValid() const { return m_display != nullptr; }

    // Forgets what was mapped so far.
    void drain()
    {
        XSync(m_display, False);
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
        }
    }
    // The moment the next window is mapped; nothing after `limit`.
    std::optional<Clock::time_point> nextMap(std::chrono::milliseconds limit)
    {
        const auto deadline = Clock::now() + limit;
        const int socket = ConnectionNumber(m_display);
        while (Clock::now() < deadline) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == MapNotify)
                    return Clock::now();
            }
            fd_set read;
            FD_ZERO(&read);
            FD_SET(socket, &read);
            timeval wait{0, 20'000};
            select(socket + 1, &read, nullptr, nullptr, &wait);
        }
        return std::nullopt;
    }

private:
    Display *m_display;
};

// Starts `program` and waits for its window; the time in microseconds.
std::optional<double> startOnce(const QString &program, const QString &display, MapWatcher &watcher)
{
    watcher.drain();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    const auto start = Clock::now();
    process.start(program, {});
    const std::optional<Clock::time_point> mapped = watcher.nextMap(std::chrono::seconds(20));
    process.terminate();
    if (!process.waitForFinished(5'000)) {
        process.kill();
        process.waitForFinished(5'000);
    }
    if (!mapped)
        return std::nullopt;
    return std::chrono::duration<double, std::micro>(*mapped - start).count();
}

void BM_StartToFirstWindow(benchmark::State &state)
{
    VirtualDisplay display;
    if (display.name().isEmpty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    MapWatcher watcher(display.name());
    if (!watcher.isValid()) {
        state.SkipWithError("the X server could not be opened");
        return;
    }
    const QString programs[] = {QStringLiteral(QUILL_SETTINGS_APP_PROGRAM), QStringLiteral(QUILL_BARE_WINDOW_PROGRAM)};
    // One cold start of each first: the figures are of warm starts.
    for (const QString &program : programs)
        startOnce(program, display.name(), watcher);
    std::vector<double> ours, bare;
    for (auto _ : state) {
        for (int round = 0; round < kStarts; ++round) {
            for (int i = 0; i < 2; ++i) {
                const int which = (round + i) % 2;
                const std::optional<double> elapsed = startOnce(programs[which], display.name(), watcher);
                if (!elapsed) {
                    state.SkipWithError("a window did not show");
                    return;
                }
                (which == 0 ? ours : bare).push_back(*elapsed);
            }
        }
    }
    quill::bench::reportSideBySide(state, "ours", ours, "bare", bare);
}
BENCHMARK(BM_StartToFirstWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

// Serves the events the switch posted (with the deletions the program's
// event loop would make), then paints the window as the screen would.
void settle(QWidget &window)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    (void)window.grab();
}

void BM_PageSwitch(benchmark::State &state)
{
    const std::unique_ptr<ProgramServices> services = ProgramServices::create(ProgramIdentity::settingsApp(), std::make_unique<CurlHttpTransport>());
    InstallerPlatform installer(services->scheduler(), QCoreApplication::applicationDirPath(), processEnvironment());
    QuillvaneMacApp app(settingsAppServices(*services, installer), settingsPages(), [] {});
    app.show();
    QWidget &window = app.window();
    settle(window);

    // The baseline: a bare stack of the same size switching between two
    // widgets that already exist.
    QStackedWidget bare;
    bare.resize(window.size());
    bare.addWidget(new QLabel(QStringLiteral("one")));
    bare.addWidget(new QLabel(QStringLiteral("two")));
    bare.show();
    settle(bare);

    std::vector<double> ours, stack;
    // Each section once before timing, so every page has been built once.
    for (const MacSettingsSection section : sidebarSections()) {
        app.root().selection().set(section);
        settle(window);
    }
    for (auto _ : state) {
        for (int round = 0; round < kSwitchRounds; ++round) {
            for (const MacSettingsSection section : sidebarSections()) {
                if (app.root().selection().value() == section)
                    continue;
                ours.push_back(quill::bench::microsecondsOf([&] {
                    app.root().selection().set(section);
                    settle(window);
                }));
                stack.push_back(quill::bench::microsecondsOf([&] {
                    bare.setCurrentIndex(1 - bare.currentIndex());
                    settle(bare);
                }));
            }
        }
    }
    quill::bench::reportSideBySide(state, "ours", ours, "bare_stack", stack);
}
BENCHMARK(BM_PageSwitch)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The page switches run offscreen, in this process.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
