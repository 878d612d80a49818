// The input-method program over its life, as ibus-daemon runs it (a private
// daemon, the program set up for a user with an own key on the loopback
// service; runs under the test keyring, where the program reads its key):
//
//   StartToReady          from the field selecting the engine (the daemon
//                         starts the process) to the engine's answer of a
//                         first key, beside the plain C engine and the
//                         floor of our design (the plain engine with a
//                         QApplication), a fresh daemon for every start,
//                         alternating; and beside
//                         another build of the program (an older one, say)
//                         when QUILL_BENCH_BASELINE_PROGRAM names it. Each
//                         start is a first run (settings made just before)
//   StartToReadyReturning the same for a returning user: each engine's
//                         files and keys stay from one start to the next,
//                         after a first start that is not timed
//   MemoryOverConversions the program's memory (resident, anonymous) idle,
//                         after a warm-up, after 100 and after 1,000
//                         conversions, and what each one adds after 100
//   MemoryOverContexts    the same over 1,000 input contexts that were
//                         focused, given text, typed into and closed
//   KeysUnderAFocusFlood  pass-through keys timed while another process on
//                         the accessibility bus sends 20,000 focus events
//                         (any process there may), each flood followed by
//                         as many keys in quiet, our engine and the plain
//                         engine (which follows no accessibility bus) in
//                         turn; the program's memory before, after the
//                         first flood and after the last, and a conversion

// GLib before Qt: its headers use names that Qt defines as macros.
#include "tests/platform/ime/desktop/FakeAccessibleApplication.h"

#include "bench/support/Percentiles.h"
#include "bench/support/TimedKey.h"
#include "tests/support/http/LoopbackAIService.h"
#include "tests/support/ime/ibus/IbusTestClient.h"
#include "tests/support/ime/ibus/InstalledInputMethod.h"

#include <QFile>
#include <QFileInfo>
#include <QDebug>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace quill::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr guint kF20Code = 190;
constexpr int kStarts = 10;
constexpr char kPlainEngine[] = "plain";
const QString kConverted = QStringLiteral("你好");

constexpr char kFloorEngine[] = "floor";

// The other engines the daemon knows: the plain engine and the floor.
const QList<PrivateIbusDaemon::Component> otherComponents()
{
    return {{QStringLiteral("org.quillvane.test.PlainEngine"), QString::fromLatin1(kPlainEngine),
             QStringLiteral(QUILL_PLAIN_ENGINE)},
            {QStringLiteral(QUILL_FLOOR_COMPONENT_NAME), QString::fromLatin1(kFloorEngine),
             QStringLiteral(QUILL_FLOOR_ENGINE)}};
}

struct Memory {
    double residentKiB = 0;
    double anonymousKiB = 0;
};

// The process's resident and anonymous memory (smaps_rollup).
std::optional<Memory> memoryOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Memory memory;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields[0] == "Rss:")
            memory.residentKiB = fields[1].toDouble();
        else if (fields[0] == "Anonymous:")
            memory.anonymousKiB = fields[1].toDouble();
    }
    return memory;
}

// The daemon's engine process that runs `program`.
std::optional<qint64> processOf(const PrivateIbusDaemon &daemon, const QString &program)
{
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const qint64 pid : daemon.engineProcesses()) {
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == wanted)
            return pid;
    }
    return std::nullopt;
}

// One start of `engine` under a daemon of its own: from the selection to the
// answer of a first key, in microseconds, and the engine's memory then.
struct Start {
    double microseconds = 0;
    std::optional<Memory> memory;
};

// The engines a start is timed for, each started in turn.
struct Engine {
    std::string name;
    const char *engine;
    // The input-method program set up for the user, and the one started.
    QString installed;
    QString started;
};

// The program set up for a user with an own key, as `timed` is installed.
std::unique_ptr<InstalledInputMethod> installedFor(const Engine &timed, LoopbackAIService &service)
{
    auto installed = std::make_unique<InstalledInputMethod>(timed.installed, QStringLiteral(QUILL_IBUS_COMPONENT_NAME),
                                                            otherComponents());
    if (!installed->useOwnKey(service.baseURL(QStringLiteral("/v1")), QStringLiteral("bench-model"),
                              QStringLiteral("sk-bench")))
        return nullptr;
    return installed;
}

std::optional<Start> startOnce(const Engine &timed, InstalledInputMethod &installed)
{
    const char *engine = timed.engine;
    const QString &program = timed.started;
    if (!installed.start())
        return std::nullopt;
    std::optional<Start> start;
    {
        IbusTestClient field(installed.connection(), QStringLiteral("gtk3-im:bench"));
        field.focusIn();
        const auto begin = Clock::now();
        if (field.selectEngine(QString::fromLatin1(engine)) &&
            spinUntil([&field] { return field.processKeySync(IBUS_KEY_Shift_L, 42, 0).has_value(); }, 30s)) {
            const double elapsed = std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
            field.processKeySync(IBUS_KEY_Shift_L, 42, IBUS_RELEASE_MASK);
            std::optional<Memory> memory;
            // What the process holds once its start-up work is done.
            spinUntil([] { return false; }, 1500ms);
            if (const std::optional<qint64> pid = processOf(installed.daemon(), program))
                memory = memoryOf(*pid);
            start = Start{elapsed, memory};
        }
    }
    installed.stop();
    return start;
}

// A first run starts with the program's settings made just now; a returning
// user's start (every login) finds the files and keys of an earlier run.
void startToReady(benchmark::State &state, bool returning)
{
    LoopbackAIService service{LoopbackHttpServer::Scheme::http};
    const QString program = QStringLiteral(QUILL_INPUT_METHOD_PROGRAM);
    std::vector<Engine> engines{{"ours", InstalledInputMethod::kEngineName, program, program},
                                {"plain", kPlainEngine, program, QStringLiteral(QUILL_PLAIN_ENGINE)},
                                {"floor", kFloorEngine, program, QStringLiteral(QUILL_FLOOR_ENGINE)}};
    if (const QString baseline = qEnvironmentVariable("QUILL_BENCH_BASELINE_PROGRAM"); !baseline.isEmpty())
        engines.push_back({"baseline", InstalledInputMethod::kEngineName, baseline, baseline});
    std::vector<std::unique_ptr<InstalledInputMethod>> kept(engines.size());
    if (returning) {
        for (size_t e = 0; e < engines.size(); ++e) {
            kept[e] = installedFor(engines[e], service);
            if (!kept[e] || !startOnce(engines[e], *kept[e]))
                return state.SkipWithError("an engine did not start");
        }
    }
    std::vector<std::vector<double>> times(engines.size()), resident(engines.size());
    for (auto _ : state) {
        for (int round = 0; round < kStarts; ++round) {
            // Each goes first in turn.
            for (size_t i = 0; i < engines.size(); ++i) {
                const size_t e = (round + i) % engines.size();
                std::unique_ptr<InstalledInputMethod> fresh = returning ? nullptr : installedFor(engines[e], service);
                InstalledInputMethod *installed = returning ? kept[e].get() : fresh.get();
                const std::optional<Start> start =
                    installed ? startOnce(engines[e], *installed) : std::nullopt;
                if (!start) {
                    state.SkipWithError("an engine did not start");
                    return;
                }
                times[e].push_back(start->microseconds);
                if (start->memory)
                    resident[e].push_back(start->memory->residentKiB);
            }
        }
    }
    quill::bench::reportSideBySide(state, "ours", times[0], "plain", times[1]);
    // What ours adds over the least an engine of its design costs.
    state.counters["ours_floor_ratio"] =
        quill::bench::percentile(times[0], 0.5) / quill::bench::percentile(times[2], 0.5);
    for (size_t e = 0; e < engines.size(); ++e) {
        if (e > 1) {
            // Its median, and its ratio to the plain engine's, as median_ratio is ours.
            const double median = quill::bench::percentile(times[e], 0.5);
            state.counters[engines[e].name + "_median_us"] = median;
            state.counters[engines[e].name + "_median_ratio"] = median / quill::bench::percentile(times[1], 0.5);
        }
        if (!resident[e].empty())
            state.counters[engines[e].name + "_idle_rss_kib"] = quill::bench::percentile(resident[e], 0.5);
    }
}

void BM_StartToReady(benchmark::State &state)
{
    startToReady(state, false);
}
BENCHMARK(BM_StartToReady)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StartToReadyReturning(benchmark::State &state)
{
    startToReady(state, true);
}
BENCHMARK(BM_StartToReadyReturning)->Iterations(1)->Unit(benchmark::kMillisecond);

// The program with one focused field, converting on the Caps key.
class Rig {
public:
    explicit Rig(benchmark::State &state) : m_state(state)
    {
        service.script({AIReply::answer(kConverted)});
        // A session whose desktop applies the Caps key's option (GNOME), so that the key converts.
        m_program.daemon().useGnomeWaylandSession();
        if (!m_program.useOwnKey(service.baseURL(QStringLiteral("/v1")), QStringLiteral("bench-model"),
                                 QStringLiteral("sk-bench")) ||
            !m_program.start()) {
            fail("the daemon or the settings did not come up");
            return;
        }
        field = std::make_unique<IbusTestClient>(m_program.connection(), QStringLiteral("gtk3-im:bench"));
        field->focusIn();
        field->setCursorLocation(QRect(100, 100, 2, 18));
        if (!field->selectEngine(QString::fromLatin1(InstalledInputMethod::kEngineName)) ||
            !spinUntil([this] { return field->engineAskedForText(); }, 30s) ||
            !waitForLog(QStringLiteral("triggerArming"), 1, QStringLiteral("status=armed")))
            fail("the engine did not come up");
        m_pid = processOf(m_program.daemon(), QStringLiteral(QUILL_INPUT_METHOD_PROGRAM));
        if (!m_pid)
            fail("no engine process");
    }
    ~Rig()
    {
        field.reset();
        m_program.stop();
    }

    bool ready() const { return !m_state.error_occurred(); }
    void fail(const char *why)
    {
        if (!ready())
            return;
        m_state.SkipWithError(why);
        // The end of the program's log tells why.
        qWarning().noquote() << m_program.log().right(4000);
    }
    GDBusConnection *connection() const { return m_program.connection(); }
    QString log() const { return m_program.log(); }

    // One conversion of "ni hao" typed into an empty field, to its end: the
    // field shows the answer and the action ended. Why not, otherwise.
    const char *convert()
    {
        field->setDocument(QString(), 0);
        if (field->type(QStringLiteral("ni hao")) != 0)
            return "a typed key was taken";
        if (field->press(IBUS_KEY_F20, kF20Code) != true)
            return "the trigger was not taken";
        if (!spinUntil([&] { return field->document() && field->document()->text() == kConverted; }, 10s))
            return "the field did not show the answer";
        if (!waitForLog(QStringLiteral("actionStatus"), 1, QStringLiteral("status=1")))
            return "the action did not end";
        return nullptr;
    }

    // Memory once the program has been idle for a moment.
    std::optional<Memory> settledMemory()
    {
        spinUntil([] { return false; }, 300ms);
        return memoryOf(*m_pid);
    }

    void record(const std::string &name, const std::optional<Memory> &memory)
    {
        if (!memory)
            return fail("the engine's memory could not be read");
        m_state.counters[name + "_rss_kib"] = memory->residentKiB;
        m_state.counters[name + "_anon_kib"] = memory->anonymousKiB;
    }

    LoopbackAIService service{LoopbackHttpServer::Scheme::http};
    std::unique_ptr<IbusTestClient> field;

private:
    // Waits until `count` more lines holding the words `event` (and `also`)
    // were logged.
    bool waitForLog(const QString &event, int count, const QString &also = {})
    {
        return spinUntil(
            [&] {
                for (const QString &line : m_program.logFrom(m_logOffset).split(u'\n')) {
                    const QStringList words = line.split(u' ');
                    if (words.contains(event) && (also.isEmpty() || words.contains(also)))
                        --count;
                }
                return count <= 0;
            },
            20s);
    }

    benchmark::State &m_state;
    InstalledInputMethod m_program{QStringLiteral(QUILL_INPUT_METHOD_PROGRAM),
                                   QStringLiteral(QUILL_IBUS_COMPONENT_NAME), otherComponents()};
    std::optional<qint64> m_pid;
    qint64 m_logOffset = 0;
};

void BM_MemoryOverConversions(benchmark::State &state)
{
    Rig rig(state);
    for (auto _ : state) {
        if (!rig.ready())
            break;
        rig.record("idle", rig.settledMemory());
        int done = 0;
        const auto convertUntil = [&](int total) {
            for (; done < total && rig.ready(); ++done) {
                if (const char *failure = rig.convert())
                    rig.fail(failure);
            }
        };
        convertUntil(20);
        const std::optional<Memory> warm = rig.settledMemory();
        rig.record("after_20", warm);
        convertUntil(100);
        const std::optional<Memory> hundred = rig.settledMemory();
        rig.record("after_100", hundred);
        convertUntil(1000);
        const std::optional<Memory> thousand = rig.settledMemory();
        rig.record("after_1000", thousand);
        if (hundred && thousand) {
            state.counters["anon_bytes_per_conversion_after_100"] =
                (thousand->anonymousKiB - hundred->anonymousKiB) * 1024 / 900;
            state.counters["rss_bytes_per_conversion_after_100"] =
                (thousand->residentKiB - hundred->residentKiB) * 1024 / 900;
        }
    }
}
BENCHMARK(BM_MemoryOverConversions)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MemoryOverContexts(benchmark::State &state)
{
    Rig rig(state);
    int opened = 0;
    // A context of a new application: focused, given text, a key typed, closed.
    const auto openAndClose = [&](int total) {
        for (; opened < total && rig.ready(); ++opened) {
            IbusTestClient context(rig.connection(), QStringLiteral("gtk3-im:app%1").arg(opened));
            context.focusIn();
            if (!spinUntil([&context] { return context.engineAskedForText(); }, 10s))
                return rig.fail("a context was not asked for its text");
            context.setDocument(QStringLiteral("ni hao %1").arg(opened), 7);
            if (!context.press(IBUS_KEY_a, 30).has_value())
                return rig.fail("a key was not answered");
            context.focusOut();
        }
    };
    for (auto _ : state) {
        if (!rig.ready())
            break;
        rig.record("idle", rig.settledMemory());
        openAndClose(100);
        const std::optional<Memory> hundred = rig.settledMemory();
        rig.record("after_100", hundred);
        openAndClose(1000);
        const std::optional<Memory> thousand = rig.settledMemory();
        rig.record("after_1000", thousand);
        if (hundred && thousand)
            state.counters["anon_bytes_per_context_after_100"] =
                (thousand->anonymousKiB - hundred->anonymousKiB) * 1024 / 900;
        // The first field again: the contexts are gone.
        rig.field->focusIn();
        rig.record("back_in_first", rig.settledMemory());
    }
}
BENCHMARK(BM_MemoryOverContexts)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KeysUnderAFocusFlood(benchmark::State &state)
{
    constexpr int kRounds = 4;
    constexpr int kEvents = 20000;
    const QString path = QStringLiteral("/org/a11y/atspi/accessible/21");
    FakeAccessibleApplication page(QStringLiteral("flood"));
    if (!page.start(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"))) {
        state.SkipWithError("the accessibility bus did not start (run under the test keyring's bus)");
        return;
    }
    Rig rig(state);
    if (rig.ready() && !spinUntil([&] { return rig.log().contains(QStringLiteral(" accessibilityFocusFollowed")); }, 20s))
        rig.fail("the program never followed the accessibility bus");
    // Ours, and the plain engine (which follows no accessibility bus) as the
    // baseline of what the flood costs the desktop around the engine.
    struct Keys {
        std::string name;
        std::vector<double> quiet;
        std::vector<double> flooded;
    };
    Keys keys[] = {{"ours", {}, {}}, {"plain", {}, {}}};
    const QString engineNames[] = {QString::fromLatin1(InstalledInputMethod::kEngineName), QString::fromLatin1(kPlainEngine)};
    int index = 0;
    // Keys until `busy` ends and a moment after, while the program catches up.
    const auto timeKeys = [&](std::vector<double> &timed, const std::function<bool()> &busy) {
        std::optional<Clock::time_point> after;
        while (rig.ready() && (!after || Clock::now() < *after + 500ms)) {
            if (!after && !busy())
                after = Clock::now();
            const std::optional<double> key = quill::bench::timedPassThroughKey(*rig.field, index++);
            if (!key)
                return rig.fail("a key was not answered");
            timed.push_back(*key);
        }
    };
    for (auto _ : state) {
        if (!rig.ready())
            break;
        rig.record("before", rig.settledMemory());
        for (int round = 0; round < kRounds && rig.ready(); ++round) {
            // The two take turns at going first.
            for (const int e : {round % 2, 1 - round % 2}) {
                if (!rig.field->selectEngine(engineNames[e])
                    || !spinUntil([&] { return quill::bench::timedPassThroughKey(*rig.field, index++).has_value(); }, 10s))
                    return rig.fail("the engine was not selected");
                QProcess sender;
                sender.start(QStringLiteral(QUILL_FOCUS_FLOOD),
                             {page.accessibilityBusAddress(), path, QString::number(kEvents)});
                if (!sender.waitForStarted())
                    return rig.fail("the flood did not start");
                timeKeys(keys[e].flooded, [&] { return !sender.waitForFinished(0); });
                if (sender.exitCode() != 0)
                    return rig.fail("the flood failed");
                const std::size_t flood = keys[e].flooded.size();
                std::size_t count = 0;
                timeKeys(keys[e].quiet, [&] { return ++count < flood; });
            }
            if (round == 0)
                rig.record("after_first_flood", rig.settledMemory());
        }
        rig.record("after_floods", rig.settledMemory());
        if (!rig.field->selectEngine(engineNames[0]))
            rig.fail("the engine was not selected");
        else if (const char *failure = rig.convert())
            rig.fail(failure);
    }
    for (const Keys &k : keys) {
        for (const auto &[round, timed] : {std::pair{"quiet", &k.quiet}, std::pair{"flood", &k.flooded}}) {
            const std::string name = k.name + "_" + round;
            state.counters[name + "_median_us"] = quill::bench::percentile(*timed, 0.5);
            state.counters[name + "_p99_us"] = quill::bench::percentile(*timed, 0.99);
            state.counters[name + "_p999_us"] = quill::bench::percentile(*timed, 0.999);
            state.counters[name + "_max_us"] = quill::bench::percentile(*timed, 1.0);
            state.counters[name + "_over_50ms"] =
                double(std::count_if(timed->begin(), timed->end(), [](double us) { return us > 50'000; }));
        }
    }
    state.counters["keys_each"] = double(keys[0].flooded.size());
}
BENCHMARK(BM_KeysUnderAFocusFlood)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
