// Key events through IBus to the input-method program, set up for a user
// (own key, consent given), beside a plain C engine without Qt, in
// alternating rounds against one private daemon: from a client's
// ProcessKeyEvent call to the daemon, to the engine and back. Runs under the
// test keyring (scripts/bench), where the program reads its key.
// QUILL_BENCH_PROGRAM runs another build of the program (an older one, say)
// in place of this one, for runs that alternate between the two.
//
//   PassThrough                   a typing key, nothing else going on
//   PassThroughWhileRequestOut    the same while an action's request is out
//   PassThroughWhileFocusMoves    the same while the focus moves between two
//                                 fields every 50 ms
//   TriggerKey                    the Caps key's own answer, each press
//                                 starting an action (the plain engine lets
//                                 it pass)
//   KeyAfterAFocusBurst           a typing key sent right after a burst of
//                                 focus-out/in pairs, in a GNOME session on
//                                 an X server of its own (Xvfb): the key
//                                 waits until the engine has taken every one

#include "bench/support/Percentiles.h"
#include "bench/support/TimedKey.h"
#include "bench/support/VirtualDisplay.h"
#include "tests/support/http/LoopbackAIService.h"
#include "tests/support/ime/ibus/IbusTestClient.h"
#include "tests/support/ime/ibus/InstalledInputMethod.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace quill::test;
using namespace std::chrono_literals;
using quill::bench::microsecondsOf;
using quill::bench::reportSideBySide;

constexpr int kRounds = 10;
constexpr int kEventsPerRound = 100; // press and release, alternately
constexpr guint kF20Code = 190;

QString programUnderTest()
{
    const QString other = qEnvironmentVariable("QUILL_BENCH_PROGRAM");
    return other.isEmpty() ? QStringLiteral(QUILL_INPUT_METHOD_PROGRAM) : other;
}

struct Engine {
    const char *name;
    std::vector<double> microseconds;
};

// The program with an own key for the loopback service, the plain engine
// beside it, and one focused field.
class Rig {
public:
    // `x11Display`: a GNOME session on that X display, else one on Wayland.
    explicit Rig(benchmark::State &state, const QString &x11Display = {}) : m_state(state)
    {
        // A session whose desktop applies the Caps key's option (GNOME), so that the key converts.
        if (x11Display.isEmpty()) {
            m_program.daemon().useGnomeWaylandSession();
        } else {
            m_program.daemon().setEnvironment("XDG_CURRENT_DESKTOP", "GNOME");
            m_program.daemon().setEnvironment("DISPLAY", x11Display.toLocal8Bit());
            // Its windows offscreen: the keymap alone is the session's.
            m_program.daemon().setEnvironment("QT_QPA_PLATFORM", "offscreen");
        }
        if (!m_program.useOwnKey(service.baseURL(QStringLiteral("/v1")), QStringLiteral("bench-model"),
                                 QStringLiteral("sk-bench")) ||
            !m_program.start()) {
            state.SkipWithError("the daemon or the settings did not come up");
            return;
        }
        field = openField(QStringLiteral("gtk3-im:bench"));
    }
    ~Rig()
    {
        fields.clear();
        m_program.stop();
    }

    bool ready() const { return !m_state.error_occurred(); }

    std::unique_ptr<IbusTestClient> openField(const QString &name)
    {
        auto client = std::make_unique<IbusTestClient>(m_program.connection(), name);
        client->focusIn();
        client->setCursorLocation(QRect(100, 100, 2, 18));
        return client;
    }

    // Makes `engine` the engine of the focused field and waits until it answers.
    bool select(IbusTestClient &client, const Engine &engine)
    {
        if (!client.selectEngine(QString::fromLatin1(engine.name)))
            return false;
        for (int attempt = 0; attempt < 50; ++attempt) {
            const bool answered = client.processKeySync(IBUS_KEY_Shift_L, 42, 0).has_value();
            if (answered && client.processKeySync(IBUS_KEY_Shift_L, 42, IBUS_RELEASE_MASK).has_value()) {
                // Ours asks the field for its text once enabled.
                if (QLatin1String(engine.name) != QLatin1String(InstalledInputMethod::kEngineName) ||
                    spinUntil([&client] { return client.engineAskedForText(); }))
                    return true;
            }
        }
        m_state.SkipWithError("an engine did not answer");
        return false;
    }

    // Rounds of `measure` for each engine in turn, after `prepare`.
    void alternate(Engine &ours, Engine &plain, const std::function<void(IbusTestClient &, Engine &)> &measure,
                   const std::function<void(IbusTestClient &, Engine &)> &prepare = {})
    {
        for (int round = 0; round < kRounds && ready(); ++round) {
            for (Engine *engine : {&ours, &plain}) {
                if (!select(*field, *engine))
                    return;
                if (prepare)
                    prepare(*field, *engine);
                measure(*field, *engine);
            }
        }
    }

    void report(const Engine &ours, const Engine &plain, std::size_t expected)
    {
        if (!ready())
            return;
        if (ours.microseconds.size() != expected || plain.microseconds.size() != expected) {
            m_state.SkipWithError("a key event failed or went the wrong way");
            return;
        }
        reportSideBySide(m_state, "ours", ours.microseconds, "plain", plain.microseconds);
        m_state.counters["added_median_us"] = m_state.counters["ours_median_us"] - m_state.counters["plain_median_us"];
        m_state.counters["added_p99_us"] = m_state.counters["ours_p99_us"] - m_state.counters["plain_p99_us"];
    }

    QString log() const { return m_program.log(); }

    LoopbackAIService service{LoopbackHttpServer::Scheme::http};
    std::unique_ptr<IbusTestClient> field;
    std::vector<std::unique_ptr<IbusTestClient>> fields;

private:
    benchmark::State &m_state;
    InstalledInputMethod m_program{programUnderTest(),
                                   QStringLiteral(QUILL_IBUS_COMPONENT_NAME),
                                   {{QStringLiteral("org.quillvane.test.PlainEngine"), QStringLiteral("plain"),
                                     QStringLiteral(QUILL_PLAIN_ENGINE)}}};
};

// One round of a letter passing through: press, release, press, ...
void typeRound(IbusTestClient &client, Engine &engine, const std::function<IbusTestClient &()> &focused = {})
{
    for (int i = 0; i < kEventsPerRound; ++i) {
        IbusTestClient &target = focused ? focused() : client;
        const guint state = i % 2 == 0 ? 0 : IBUS_RELEASE_MASK;
        std::optional<bool> handled;
        const double elapsed = microsecondsOf([&] { handled = target.processKeySync(IBUS_KEY_a, 30, state); });
        if (handled == false)
            engine.microseconds.push_back(elapsed);
    }
}

void BM_PassThrough(benchmark::State &state)
{
    Rig rig(state);
    Engine ours{"quillvane", {}};
    Engine plain{"plain", {}};
    for (auto _ : state)
        rig.alternate(ours, plain, [](IbusTestClient &client, Engine &engine) { typeRound(client, engine); });
    rig.report(ours, plain, kRounds * kEventsPerRound);
}
BENCHMARK(BM_PassThrough)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PassThroughWhileRequestOut(benchmark::State &state)
{
    Rig rig(state);
    // The service holds its answer far longer than the benchmark runs.
    rig.service.script({AIReply{[](AIWireFormat format) {
        ScriptedAnswer answer = AIReply::answer(QStringLiteral("你好")).build(format);
        answer.delay = 30s;
        return answer;
    }}});
    Engine ours{"quillvane", {}};
    Engine plain{"plain", {}};
    bool started = false;
    const auto startAction = [&](IbusTestClient &client, Engine &engine) {
        if (started || &engine == &plain)
            return;
        client.setDocument(QStringLiteral("ni hao"), 6);
        started = client.press(IBUS_KEY_F20, kF20Code) == true &&
            spinUntil([&] { return !rig.service.receivedAt("/v1/chat/completions").isEmpty(); });
    };
    for (auto _ : state)
        rig.alternate(
            ours, plain, [](IbusTestClient &client, Engine &engine) { typeRound(client, engine); }, startAction);
    if (!started || rig.log().contains(QStringLiteral(" inference ")))
        state.SkipWithError("the request was not out the whole time");
    rig.report(ours, plain, kRounds * kEventsPerRound);
}
BENCHMARK(BM_PassThroughWhileRequestOut)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PassThroughWhileFocusMoves(benchmark::State &state)
{
    Rig rig(state);
    rig.fields.push_back(rig.openField(QStringLiteral("gtk3-im:other")));
    IbusTestClient *fields[] = {rig.field.get(), rig.fields.back().get()};
    int focused = 0;
    auto lastMove = std::chrono::steady_clock::now();
    int moves = 0;
    // Between keys, a millisecond apart, the focus moves every 50 ms.
    const auto focusedField = [&]() -> IbusTestClient & {
        spinUntil([] { return false; }, 1ms);
        if (std::chrono::steady_clock::now() - lastMove >= 50ms) {
            focused = 1 - focused;
            fields[focused]->focusIn();
            lastMove = std::chrono::steady_clock::now();
            ++moves;
        }
        return *fields[focused];
    };
    Engine ours{"quillvane", {}};
    Engine plain{"plain", {}};
    for (auto _ : state) {
        rig.alternate(ours, plain,
                      [&](IbusTestClient &client, Engine &engine) { typeRound(client, engine, focusedField); });
    }
    state.counters["focus_moves"] = moves;
    rig.report(ours, plain, kRounds * kEventsPerRound);
}
BENCHMARK(BM_PassThroughWhileFocusMoves)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TriggerKey(benchmark::State &state)
{
    Rig rig(state);
    // Each action ends quickly: the service is busy.
    rig.service.script({AIReply::error(503, "busy", "try again")});
    constexpr int kTriggersPerRound = 10;
    Engine ours{"quillvane", {}};
    Engine plain{"plain", {}};
    const auto trigger = [&](IbusTestClient &client, Engine &engine) {
        for (int i = 0; i < kTriggersPerRound; ++i) {
            const qsizetype failures = rig.log().count(QStringLiteral(" actionFailed "));
            // A text unlike the last report: the daemon passes on changes only.
            const QString typed = i % 2 == 0 ? QStringLiteral("ni hao") : QStringLiteral("xie xie");
            client.setDocument(typed, typed.size());
            std::optional<bool> handled;
            const double elapsed = microsecondsOf([&] { handled = client.processKeySync(IBUS_KEY_F20, kF20Code, 0); });
            client.processKeySync(IBUS_KEY_F20, kF20Code, IBUS_RELEASE_MASK);
            if (handled != (&engine == &ours))
                continue;
            engine.microseconds.push_back(elapsed);
            // The action ends before the next press.
            if (&engine == &ours &&
                !spinUntil([&] { return rig.log().count(QStringLiteral(" actionFailed ")) > failures; }))
                state.SkipWithError("an action did not end");
            // A moment, as between two conversions of a user.
            spinUntil([] { return false; }, 50ms);
        }
    };
    for (auto _ : state)
        rig.alternate(ours, plain, trigger);
    rig.report(ours, plain, kRounds * kTriggersPerRound);
}
BENCHMARK(BM_TriggerKey)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KeyAfterAFocusBurst(benchmark::State &state)
{
    constexpr int kBurstPairs = 500;
    quill::bench::VirtualDisplay display;
    if (display.name().isEmpty()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    Rig rig(state, display.name());
    Engine ours{"quillvane", {}};
    Engine plain{"plain", {}};
    int index = 0;
    const auto afterBurst = [&](IbusTestClient &client, Engine &engine) {
        for (int i = 0; i < kBurstPairs; ++i) {
            client.focusOut();
            client.focusIn();
        }
        if (const std::optional<double> key = quill::bench::timedPassThroughKey(client, index++))
            engine.microseconds.push_back(*key);
        // The release, and quiet before the next burst.
        quill::bench::timedPassThroughKey(client, index++);
    };
    for (auto _ : state)
        rig.alternate(ours, plain, afterBurst);
    state.counters["burst_pairs"] = kBurstPairs;
    rig.report(ours, plain, kRounds);
}
BENCHMARK(BM_KeyAfterAFocusBurst)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
