// The settings application as a user meets it (runs under the test keyring,
// on the private session bus the program claims its name on):
//
//   StartToFirstWindow  from starting the program to its window on an X
//                       server of our own, beside a bare Qt Widgets window of
//                       the same size, alternating, each start a new process
//                       (the second and later starts are warm). Three moments:
//                       the window mapped, its first frame drawn, and (ours
//                       only) the first frame with the overview page in it,
//                       filled from the stored settings and session. Then,
//                       for the first second after that frame, the longest
//                       the window took to answer (_NET_WM_PING, which the
//                       toolkit answers from its event loop, sent again a
//                       millisecond after the last one): how long the main
//                       thread is held by the work that runs once the window
//                       shows. A hold that keeps the first frame from the
//                       screen shows in "painted" instead. The time of
//                       "filled" is the frame's, not the end of our look at it.
//                       The profile is a returning user's: onboarding done,
//                       an own key and a signed-in session stored.
//                       QUILL_BENCH_OTHER_APP names another build of the
//                       program to start in the same rounds (the code before
//                       a change).
//   StartToFirstWindowInstalled
//                       the same once that user has the input method
//                       installed, with the session's IBus daemon running
//                       (the window shows how the input method is set up)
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
#include "shared/settings/KeychainItemStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <sys/select.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace quill;
using Clock = std::chrono::steady_clock;
using quill::bench::VirtualDisplay;

constexpr int kStarts = 10;
constexpr int kSwitchRounds = 10;


// When a program's window showed, in microseconds from its start.
struct StartTimes {
    double mapped = 0;
    double painted = 0;                // its first frame drawn
    std::optional<double> filled;      // its first frame with a page in the detail
    double longestUnanswered = 0;      // in the second after the first frame
};

constexpr std::chrono::seconds kAnswerWatch{1};

// Watches the X server for top-level windows: each one created is followed
// for drawing (XDamage) from its creation on, so no frame is missed.
class MapWatcher {
public:
    explicit MapWatcher(const QString &display) : m_display(XOpenDisplay(display.toLocal8Bit().constData()))
    {
        // A window gone before it is followed, or one that cannot be drawn
        // (input only), answers with an error that is no fault of the bench.
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        int error = 0;
        if (m_display && XDamageQueryExtension(m_display, &m_damageEvent, &error))
            // Structure notifications of the root carry the windows' answers to pings.
            XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask | StructureNotifyMask);
        else if (m_display) {
            XCloseDisplay(m_display);
            m_display = nullptr;
        }
    }
    ~MapWatcher()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isValid() const { return m_display != nullptr; }

    // Forgets the windows so far.
    void drain()
    {
        XSync(m_display, False);
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
        }
        for (const auto &[window, damage] : m_damages)
            XDamageDestroy(m_display, damage);
        m_damages.clear();
        XSync(m_display, True);
    }

    // Follows the next window to be mapped from `start` on: when it maps,
    // when its first frame is drawn and, with `untilFilled`, when the detail
    // right of the sidebar first holds something other than its background
    // (the time of the frame, not of our look at it). Then how long it
    // takes at most to answer, over the second after its first frame.
    std::optional<StartTimes> follow(Clock::time_point start, bool untilFilled, std::chrono::milliseconds limit)
    {
        Window window = 0;
        std::optional<StartTimes> times = followFrames(start, untilFilled, limit, window);
        if (!times)
            return std::nullopt;
        const auto firstFrame = start + std::chrono::microseconds(static_cast<long long>(times->painted));
        const std::optional<double> longest = longestUnanswered(window, firstFrame + kAnswerWatch);
        if (!longest)
            return std::nullopt;
        times->longestUnanswered = *longest;
        return times;
    }

private:
    std::optional<StartTimes> followFrames(Clock::time_point start, bool untilFilled, std::chrono::milliseconds limit,
                                           Window &mapped)
    {
        const auto deadline = Clock::now() + limit;
        const auto since = [start] { return std::chrono::duration<double, std::micro>(Clock::now() - start).count(); };
        mapped = 0;
        StartTimes times;
        bool painted = false;
        while (Clock::now() < deadline) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == CreateNotify && !event.xcreatewindow.override_redirect) {
                    m_damages[event.xcreatewindow.window] =
                        XDamageCreate(m_display, event.xcreatewindow.window, XDamageReportNonEmpty);
                } else if (event.type == MapNotify && !mapped && m_damages.contains(event.xmap.window)) {
                    mapped = event.xmap.window;
                    times.mapped = since();
                } else if (event.type == m_damageEvent + XDamageNotify) {
                    const auto *damage = reinterpret_cast<const XDamageNotifyEvent *>(&event);
                    XDamageSubtract(m_display, damage->damage, None, None);
                    if (damage->drawable != mapped || !mapped)
                        continue;
                    const double drawn = since();
                    if (!painted) {
                        painted = true;
                        times.painted = drawn;
                    }
                    if (untilFilled && detailHoldsSomething(mapped)) {
                        times.filled = drawn;
                        return times;
                    }
                }
            }
            if (painted && !untilFilled)
                return times;
            waitForEvents();
        }
        return std::nullopt;
    }

    // Pings `window` until `until`, one ping at a time and at most one a
    // millisecond (each answer is work for its event loop too); the longest
    // wait for an answer in microseconds, none when one never came.
    std::optional<double> longestUnanswered(Window window, Clock::time_point until)
    {
        constexpr auto kPingInterval = std::chrono::milliseconds(1);
        const Atom protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
        const Atom ping = XInternAtom(m_display, "_NET_WM_PING", False);
        double longest = 0;
        long serial = 0;
        while (Clock::now() < until) {
            XEvent message{};
            message.xclient.type = ClientMessage;
            message.xclient.window = window;
            message.xclient.message_type = protocols;
            message.xclient.format = 32;
            message.xclient.data.l[0] = static_cast<long>(ping);
            message.xclient.data.l[1] = ++serial;
            message.xclient.data.l[2] = static_cast<long>(window);
            const auto sent = Clock::now();
            XSendEvent(m_display, window, False, NoEventMask, &message);
            XFlush(m_display);
            // The answer comes back to the root window, which we watch.
            bool answered = false;
            while (!answered) {
                if (Clock::now() - sent > std::chrono::seconds(5))
                    return std::nullopt;
                while (!answered && XPending(m_display) > 0) {
                    XEvent event;
                    XNextEvent(m_display, &event);
                    if (event.type == m_damageEvent + XDamageNotify)
                        XDamageSubtract(m_display, reinterpret_cast<XDamageNotifyEvent *>(&event)->damage, None, None);
                    answered = event.type == ClientMessage && event.xclient.data.l[0] == static_cast<long>(ping)
                        && event.xclient.data.l[1] == serial;
                }
                if (!answered)
                    waitForEvents();
            }
            longest = std::max(longest, std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
            std::this_thread::sleep_until(sent + kPingInterval);
        }
        return longest;
    }

    void waitForEvents()
    {
        const int socket = ConnectionNumber(m_display);
        fd_set read;
        FD_ZERO(&read);
        FD_SET(socket, &read);
        timeval wait{0, 20'000};
        select(socket + 1, &read, nullptr, nullptr, &wait);
    }

    // The detail right of the sidebar (and its divider), inside a margin.
    bool detailHoldsSomething(Window window)
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, window, &attributes))
            return false;
        constexpr int left = 240, margin = 16;
        if (attributes.width <= left + margin || attributes.height <= 2 * margin)
            return false;
        XImage *image = XGetImage(m_display, window, left, margin, attributes.width - left - margin,
                                  attributes.height - 2 * margin, AllPlanes, ZPixmap);
        if (!image)
            return false;
        const unsigned long background = XGetPixel(image, 0, 0);
        bool something = false;
        for (int y = 0; y < image->height && !something; y += 2) {
            for (int x = 0; x < image->width && !something; x += 2)
                something = XGetPixel(image, x, y) != background;
        }
        XDestroyImage(image);
        return something;
    }

    Display *m_display;
    int m_damageEvent = 0;
    std::map<Window, Damage> m_damages;
};

// Starts `program` and follows its window.
std::optional<StartTimes> startOnce(const QString &program, bool untilFilled, const QString &display, MapWatcher &watcher)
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
    const std::optional<StartTimes> times = watcher.follow(start, untilFilled, std::chrono::seconds(20));
    process.terminate();
    if (!process.waitForFinished(5'000)) {
        process.kill();
        process.waitForFinished(5'000);
    }
    return times;
}

// A returning user's profile in the test keyring: onboarding done, an own
// key, and a signed-in session, so that the overview has stored data to show.
void seedReturningUser()
{
    const std::unique_ptr<ProgramServices> services =
        ProgramServices::create(ProgramIdentity::settingsApp(), std::make_unique<CurlHttpTransport>());
    const SettingsContext context = services->settings();
    AISettings settings;
    settings.serviceMode = ServiceMode::customKey;
    settings.apiKey = QStringLiteral("bench-own-key");
    settings.save({}, context);
    if (const auto suite = context.suites.openStandard())
        suite->setInteger(QuillvaneSettingsView::kOnboardingVersionKey, QuillvaneSettingsView::kOnboardingDoneVersion);
    saveKeychainCodable(context.keychain, KeychainItems::session,
                        QuillvaneNativeSession{QStringLiteral("bench-token"), QStringLiteral("bench@example.test"), std::nullopt});
}

void startToFirstWindow(benchmark::State &state)
{
    VirtualDisplay display;
    if (display.name().isEmpty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    MapWatcher watcher(display.name());
    if (!watcher.isValid()) {
        state.SkipWithError("the X server could not be opened, or has no XDamage");
        return;
    }
    seedReturningUser();
    struct Program {
        std::string name;
        QString path;
        bool filled;
        std::vector<double> mapped, painted, filledTimes, unanswered;
    };
    std::vector<Program> programs{{"ours", QStringLiteral(QUILL_SETTINGS_APP_PROGRAM), true, {}, {}, {}, {}},
                                  {"bare", QStringLiteral(QUILL_BARE_WINDOW_PROGRAM), false, {}, {}, {}, {}}};
    if (const QString other = qEnvironmentVariable("QUILL_BENCH_OTHER_APP"); !other.isEmpty())
        programs.push_back({"other", other, true, {}, {}, {}, {}});
    // One cold start of each first: the figures are of warm starts.
    for (const Program &program : programs)
        startOnce(program.path, program.filled, display.name(), watcher);
    for (auto _ : state) {
        for (int round = 0; round < kStarts; ++round) {
            for (std::size_t i = 0; i < programs.size(); ++i) {
                Program &program = programs[(round + i) % programs.size()];
                const std::optional<StartTimes> times = startOnce(program.path, program.filled, display.name(), watcher);
                if (!times) {
                    state.SkipWithError("a window did not show, or its page did not fill in");
                    return;
                }
                program.mapped.push_back(times->mapped);
                program.painted.push_back(times->painted);
                if (times->filled)
                    program.filledTimes.push_back(*times->filled);
                program.unanswered.push_back(times->longestUnanswered);
            }
        }
    }
    const Program &bare = programs[1];
    quill::bench::reportSideBySide(state, "ours_mapped", programs[0].mapped, "bare_mapped", bare.mapped);
    state.counters["mapped_ratio"] = state.counters["median_ratio"];
    quill::bench::reportSideBySide(state, "ours_painted", programs[0].painted, "bare_painted", bare.painted);
    state.counters["painted_ratio"] = state.counters["median_ratio"];
    quill::bench::reportSideBySide(state, "ours_filled", programs[0].filledTimes, "bare_painted", bare.painted);
    state.counters["filled_ratio"] = state.counters["median_ratio"];
    quill::bench::reportSideBySide(state, "ours_unanswered", programs[0].unanswered, "bare_unanswered", bare.unanswered);
    if (programs.size() > 2) {
        const Program &other = programs[2];
        quill::bench::reportSideBySide(state, "other_mapped", other.mapped, "bare_mapped", bare.mapped);
        state.counters["other_mapped_ratio"] = state.counters["median_ratio"];
        quill::bench::reportSideBySide(state, "other_painted", other.painted, "bare_painted", bare.painted);
        state.counters["other_painted_ratio"] = state.counters["median_ratio"];
        quill::bench::reportSideBySide(state, "other_filled", other.filledTimes, "bare_painted", bare.painted);
        state.counters["other_filled_ratio"] = state.counters["median_ratio"];
        quill::bench::reportSideBySide(state, "other_unanswered", other.unanswered, "bare_unanswered", bare.unanswered);
    }
    state.counters.erase("median_ratio");
}
void BM_StartToFirstWindow(benchmark::State &state)
{
    startToFirstWindow(state);
}
BENCHMARK(BM_StartToFirstWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

// The session's IBus daemon at an address of its own, which every program
// started afterwards finds in IBUS_ADDRESS and in the address file that
// IBUS_ADDRESS_FILE names (where Qt's IBus module, which the program's
// windows then load, finds it); stopped at the end.
class SessionIbusDaemon {
public:
    SessionIbusDaemon()
    {
        const QString address = QStringLiteral("unix:path=") + m_folder.filePath(QStringLiteral("ibus"));
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.start(QStringLiteral("ibus-daemon"), {QStringLiteral("--xim=false"), QStringLiteral("--panel=disable"),
                                                     QStringLiteral("--address=") + address});
        qputenv("IBUS_ADDRESS", address.toUtf8());
        const QString socket = m_folder.filePath(QStringLiteral("ibus"));
        for (int wait = 0; wait < 1000 && !QFileInfo::exists(socket); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QFile addressFile(m_folder.filePath(QStringLiteral("address")));
        if (addressFile.open(QIODevice::WriteOnly))
            addressFile.write("IBUS_ADDRESS=" + address.toUtf8() + "\nIBUS_DAEMON_PID="
                              + QByteArray::number(m_daemon.processId()) + '\n');
        addressFile.close();
        qputenv("IBUS_ADDRESS_FILE", addressFile.fileName().toUtf8());
    }
    ~SessionIbusDaemon()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(5'000);
        qunsetenv("IBUS_ADDRESS");
        qunsetenv("IBUS_ADDRESS_FILE");
    }
    SessionIbusDaemon(const SessionIbusDaemon &) = delete;
    SessionIbusDaemon &operator=(const SessionIbusDaemon &) = delete;

    // Installs the input method the program carries, as its installer does;
    // the installer's output when that fails.
    std::optional<std::string> install()
    {
        QProcess setup;
        setup.setProcessChannelMode(QProcess::MergedChannels);
        // The installer waits for the daemon it restarts to answer.
        setup.start(QStringLiteral(QUILL_SETUP_PROGRAM), {QStringLiteral("install")});
        if (!setup.waitForFinished(60'000) || setup.exitCode() != 0)
            return setup.readAll().toStdString();
        return std::nullopt;
    }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
};

void BM_StartToFirstWindowInstalled(benchmark::State &state)
{
    SessionIbusDaemon daemon;
    if (const std::optional<std::string> failure = daemon.install()) {
        state.SkipWithError(("the input method did not install: " + *failure).c_str());
        return;
    }
    startToFirstWindow(state);
}
BENCHMARK(BM_StartToFirstWindowInstalled)->Iterations(1)->Unit(benchmark::kMillisecond);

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
    QuillvaneMacApp app(settingsAppServices(*services, installer, WindowInputMethod::throughIbus()), settingsPages(), [] {});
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
