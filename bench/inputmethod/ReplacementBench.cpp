// The write side through a private ibus-daemon, our engine and a libibus
// client in this process, on the program's real timers, beside the bare
// calls of the text client that do the same writes:
// - a verified range write against a deletion and commit followed by the
//   wait for the client's report; the difference is our own work;
// - a caret-delete job of n characters in a field without readable text
//   against n BackSpaces 4 ms apart, the quiet period and the commit.
// Rounds alternate between the two paths; median and p99 of each.

#include "bench/support/Percentiles.h"
#include "tests/support/ime/ibus/IbusTestClient.h"
#include "tests/support/ime/ibus/PrivateIbusDaemon.h"

#include "inputmethod/capture/TextCapture.h"
#include "inputmethod/replacement/CaretDeletePolicy.h"
#include "inputmethod/replacement/ReplacementEngine.h"
#include "platform/ime/ibus/InputMethodServer.h"
#include "platform/log/Log.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace quill;
using namespace quill::test;
using namespace std::chrono_literals;
using quill::bench::percentile;
using Steady = std::chrono::steady_clock;

// The daemon's component entry and the server's start both take this name, so the engine is found
// only while the two uses stay the same string.
constexpr char kComponentName[] = "org.quillvane.bench.Replacement";
// The range write runs twice this many rounds, 50 for each path. The caret job runs half, 25
// rounds, of which the 13 even ones are ours and the 12 odd ones bare.
constexpr int kRounds = 50;

// The server's factory has to return a controller, but the benchmarks call the engine directly, so
// this one declines every event and adds no work of its own.
class PassThrough final : public InputController {
public:
    void activate() override { }
    void deactivate() override { }
    bool handleEvent(const InputEvent &) override { return false; }
};

class NoBadges final : public ReplacementObserver {
public:
    void showActionStatus(quint8, std::optional<TextRange>) override { }
    void orderLockBadgeOut() override { }
};

// Drops every record, so that writing out log lines does not count in the measured times.
class NullSink final : public LogSink {
public:
    void write(const LogRecord &) override { }
};

// Our engine served from this process by a private daemon, and one
// application's input context.
class Setup {
public:
    // The engine's command is /bin/false because the engine is served from this process and the
    // daemon has nothing to launch.
    Setup()
        : m_daemon({{QString::fromLatin1(kComponentName), QString::fromLatin1(InputMethodServer::kEngineName),
                     QStringLiteral("/bin/false")}})
    { }

    // Returns false at the first step that fails; the destructor copes with whatever was made
    // until then. The accessors below may be used only after it returned true, since they
    // dereference pointers that are set here.
    bool start(const QString &clientName, guint capabilities)
    {
        if (!m_daemon.start())
            return false;
        m_daemon.exportAddress();
        // The factory is the one place where the benchmark gets hold of the text client made for a
        // context, so it notes the latest one.
        m_server = std::make_unique<InputMethodServer>(m_scheduler, [this](TextClient &client) {
            m_last = &client;
            return std::make_unique<PassThrough>();
        });
        m_connection = m_daemon.connect();
        if (!m_connection || !m_server->start(QString::fromLatin1(kComponentName)))
            return false;
        // The first engine of a process hears of its first context without a
        // name; one of its own keeps that out of the measurement.
        {
            IbusTestClient bootstrap(m_connection, QStringLiteral("bootstrap"));
            bootstrap.focusIn();
            // Waits for the engine to ask for text, which shows that this first context is really
            // being served before it loses the focus.
            if (!bootstrap.selectEngine(QString::fromLatin1(InputMethodServer::kEngineName))
                || !spinUntil([&] { return bootstrap.engineAskedForText(); }))
                return false;
            bootstrap.focusOut();
        }
        m_application = std::make_unique<IbusTestClient>(m_connection, clientName, capabilities);
        // Forgets the bootstrap's client, so the wait below can pass only on a client handed to
        // the factory from here on.
        m_last = nullptr;
        m_application->focusIn();
        const QString path = m_application->path();
        // The path comparison ties the client to this very context.
        if (!spinUntil(
                [&] { return m_last && m_last->identity().value == path && m_application->engineAskedForText(); }))
            return false;
        // Dereferences m_last, so the engine can be built only after the wait above has seen a
        // client.
        m_engine = std::make_unique<ReplacementEngine>(
            ReplacementEngine::Services{*m_last, m_state, m_policies, m_clock, m_scheduler, m_badges});
        return true;
    }
    // Takes things down in reverse order: the engine first, as it was given the server's text
    // client, then the field, the server and the connection, and last the daemon they all talk
    // through.
    ~Setup()
    {
        m_engine.reset();
        m_application.reset();
        m_server.reset();
        // Still null when start() failed before connecting, and g_object_unref does not accept
        // null.
        if (m_connection)
            g_object_unref(m_connection);
        m_daemon.stop();
    }

    TextClient &client() { return *m_last; }
    IbusTestClient &field() { return *m_application; }
    ReplacementEngine &engine() { return *m_engine; }
    InputContextState &state() { return m_state; }
    HostPolicyStore &policies() { return m_policies; }

private:
    PrivateIbusDaemon m_daemon;
    QtScheduler m_scheduler;
    SystemClock m_clock;
    FakePreferenceSuites m_suites;
    // Built from m_suites and m_clock, so it has to be declared after both.
    HostPolicyStore m_policies{m_suites, m_clock};
    InputContextState m_state;
    NoBadges m_badges;
    std::unique_ptr<InputMethodServer> m_server;
    GDBusConnection *m_connection = nullptr;
    std::unique_ptr<IbusTestClient> m_application;
    // Not owned; the server hands it to the factory.
    TextClient *m_last = nullptr;
    std::unique_ptr<ReplacementEngine> m_engine;
};

// Text and range are taken by value because they must live in the coroutine's frame across the
// wait; the client behind the pointer must outlive the task.
QCoro::Task<bool> writeAndAwaitReport(TextClient *client, QString text, TextRange range)
{
    // A write that was not sent brings no report, so waiting for one would only use up the
    // deadline.
    if (client->insertText(text, range) != TextInsertResult::sent)
        co_return false;
    co_return co_await client->textChanged(ReplacementEngine::kReadBackDeadline);
}

// For a count of 5 it sleeps the key interval four times, then the quiet period once after the
// fifth BackSpace, then commits. The caller drops the task and watches the field for the commit
// instead.
QCoro::Task<void> backSpacesThenCommit(TextClient *client, Scheduler *scheduler, int count, QString text)
{
    for (int i = 0; i < count; ++i) {
        client->postKeyPair(VirtualKey::deleteBackward, 0);
        const CancellationToken uncancelled;
        co_await scheduler->sleep(i + 1 < count ? CaretDeletePolicy::kKeyInterval : CaretDeletePolicy::kQuietPeriod,
                                  uncancelled);
    }
    client->insertText(text, std::nullopt);
}

void BM_VerifiedRangeWrite(benchmark::State &state)
{
    ensureCoreApplication();
    setLogSink(std::make_shared<NullSink>());
    Setup setup;
    // The surrounding text capability makes the field readable, which the verified write and the
    // report both depend on.
    if (!setup.start(QStringLiteral("gtk3-im:bench"), IBUS_CAP_FOCUS | IBUS_CAP_SURROUNDING_TEXT)) {
        state.SkipWithError("no private IBus daemon");
        return;
    }
    std::vector<double> ours;
    std::vector<double> bare;
    // Made by hand, so capturing is not part of the time. In "say ni hao" the captured "ni hao"
    // starts at 4 and is 6 long.
    const CapturedText captured = CapturedText::plain(QStringLiteral("ni hao"), {4, 6}, HostCaptureMode::paragraph);
    for (auto _ : state) {
        for (int round = 0; round < kRounds * 2; ++round) {
            setup.field().setDocument(QStringLiteral("say ni hao"), 10);
            // Without this wait a round could start while the client still shows the previous
            // round's "say 你好".
            if (!spinUntil([&] { return setup.client().substring({0, 10}) == u"say ni hao"; })) {
                state.SkipWithError("the field never reported its text");
                return;
            }
            bool done = false;
            const auto start = Steady::now();
            if (round % 2 == 0)
                setup.engine().writeRangeReplacement(captured, QStringLiteral("你好")).then([&](ReplacementOutcome) {
                    done = true;
                });
            else
                writeAndAwaitReport(&setup.client(), QStringLiteral("你好"), {4, 6}).then([&](bool) { done = true; });
            spinUntil([&] { return done; });
            const double us = std::chrono::duration<double, std::micro>(Steady::now() - start).count();
            (round % 2 == 0 ? ours : bare).push_back(us);
            // Both callbacks ignore their outcome, so this check, made after the clock is read,
            // decides whether the round counts.
            if (setup.field().document()->text() != u"say 你好") {
                state.SkipWithError("the write did not land");
                return;
            }
        }
    }
    quill::bench::reportSideBySide(state, "ours", ours, "bare", bare);
    // The difference of the two medians, not the median of paired differences.
    state.counters["added_median_us"] = percentile(ours, 0.5) - percentile(bare, 0.5);
}
// One iteration is enough because the rounds inside do the repeating; the counters hold the
// result, while the benchmark's own time also covers resetting the field.
BENCHMARK(BM_VerifiedRangeWrite)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CaretDeleteJob(benchmark::State &state)
{
    ensureCoreApplication();
    setLogSink(std::make_shared<NullSink>());
    const int graphemes = int(state.range(0));
    Setup setup;
    // With the focus capability alone the field offers no surrounding text, so the result cannot
    // be written over a range that was read.
    if (!setup.start(QStringLiteral("gtk3-im:terminal"), IBUS_CAP_FOCUS)) {
        state.SkipWithError("no private IBus daemon");
        return;
    }
    // Plain letters, so that one character is one grapheme and takes one BackSpace.
    const QString typed(graphemes, u'a');
    std::vector<double> ours;
    std::vector<double> bare;
    QtScheduler scheduler;
    for (auto _ : state) {
        for (int round = 0; round < kRounds / 2; ++round) {
            setup.field().setDocument(typed, typed.size());
            // A commit left from the previous round would end the wait below at once.
            setup.field().clearReceived();
            const auto start = Steady::now();
            if (round % 2 == 0) {
                // The field cannot be read, so the typed text is fed to the tracker, here as one
                // key event carrying all of it. Clearing first keeps the last round's letters out.
                // This and the capture fall within our measured time.
                setup.state().typing.clear(QStringLiteral("bench"));
                setup.state().typing.track(InputEvent{InputEventKind::keyDown, VirtualKey::noKey, 0, typed}, false);
                const std::optional<CapturedText> captured =
                    TextCapture(setup.client(), setup.state(), setup.policies()).captureText(TextAction::convert);
                if (!captured) {
                    state.SkipWithError("nothing captured");
                    return;
                }
                ReplacementRequest request;
                request.captured = *captured;
                request.result = QStringLiteral("x");
                // Read right after the capture with no events handled in between, so it is the
                // count as it stood then.
                request.interruptionsAtCapture = setup.engine().hostInterruptions();
                setup.engine().applyReplacement(request);
            } else {
                backSpacesThenCommit(&setup.client(), &scheduler, graphemes, QStringLiteral("x"));
            }
            if (!spinUntil([&] { return !setup.field().commits().isEmpty(); }, 10s)) {
                state.SkipWithError("no commit came");
                return;
            }
            const double ms = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
            (round % 2 == 0 ? ours : bare).push_back(ms * 1000);
            // A deletion that went missing would leave a letter in front, such as "ax".
            if (setup.field().document()->text() != u"x") {
                state.SkipWithError("the field does not show exactly the result");
                return;
            }
        }
    }
    quill::bench::reportSideBySide(state, "ours", ours, "bare", bare);
    // For 5 characters this is 20 ms plus the quiet period, for 20 characters 80 ms plus it.
    state.counters["expected_ms"] = double(graphemes) * 4 + double(CaretDeletePolicy::kQuietPeriod.count());
}
BENCHMARK(BM_CaretDeleteJob)->Arg(5)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
