// One whole capture of a convert action (snapshot with its learned record,
// plan, paragraph probe, envelope and refinements) through the IBus text
// client on the window it holds, the caret at the window's end, against a
// plain copy of the same window, alternating, for windows of 1 to 16 KiB.
// At 4 KiB the capture must stay under 100 us at the median, and its time
// must grow with the window's length, not faster. Its log lines go where the
// input method's go: the journal, or a file without one.

#include "bench/support/Percentiles.h"
#include "inputmethod/capture/TextCapture.h"
#include "platform/ime/ibus/InputMethodServer.h"
#include "platform/log/JournalLogSink.h"
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/ime/ibus/IbusTestClient.h"
#include "tests/support/ime/ibus/PrivateIbusDaemon.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace quill;
using namespace quill::test;
using quill::bench::microsecondsOf;

constexpr char kComponentName[] = "com.halvoric.inputmethod.Quillvane.bench";
constexpr int kRounds = 20;
constexpr int kCapturesPerRound = 25;

// A paragraph of typed pinyin `units` UTF-16 units long.
QString windowOf(qsizetype units)
{
    const QString words = QStringLiteral("ni hao shi jie wo men yi qi xue xi zhong wen ");
    QString window;
    while (window.size() < units)
        window += words;
    window.truncate(units - 1);
    return window + u'a';
}

void BM_CaptureForConvert(benchmark::State &state)
{
    PrivateIbusDaemon daemon({{QString::fromLatin1(kComponentName), QString::fromLatin1(InputMethodServer::kEngineName),
                               QStringLiteral("/bin/false")}});
    if (!daemon.start()) {
        state.SkipWithError("ibus-daemon did not start");
        return;
    }
    daemon.exportAddress();
    QTemporaryDir logs;
    qputenv("XDG_STATE_HOME", logs.path().toLocal8Bit());
    setLogSink(backgroundLogSink(QStringLiteral("bench_ime_capture")));
    ManualClock clock;
    TextClient *client = nullptr;
    InputMethodServer server(clock, [&client](TextClient &created) -> std::unique_ptr<InputController> {
        client = &created;
        return nullptr;
    });
    GDBusConnection *connection = daemon.connect();
    QTemporaryDir folder;
    SqlitePreferenceSuites suites(folder.path(), QStringLiteral("com.example.bench"));
    const HostPolicyStore policies(suites, clock);
    InputContextState context;
    {
        IbusTestClient editor(connection, QStringLiteral("gtk3-im:gedit"));
        editor.focusIn();
        if (!server.start(QString::fromLatin1(kComponentName)) || !editor.selectEngine(QStringLiteral("quillvane"))
            || !spinUntil([&] { return editor.engineAskedForText(); })) {
            state.SkipWithError("the engine did not start");
            return;
        }
        for (auto _ : state) {
            for (const qsizetype units : {1024, 2048, 4096, 8192, 16384}) {
                const QString window = windowOf(units);
                editor.setDocument(window, window.size());
                if (!spinUntil([&] { return client && client->length() == window.size(); })) {
                    state.SkipWithError("the window never arrived");
                    return;
                }
                std::vector<double> captures;
                std::vector<double> copies;
                for (int round = 0; round < kRounds; ++round) {
                    for (int i = 0; i < kCapturesPerRound; ++i) {
                        captures.push_back(microsecondsOf([&] {
                            benchmark::DoNotOptimize(TextCapture(*client, context, policies).captureText(TextAction::convert));
                        }));
                        copies.push_back(microsecondsOf([&] {
                            QString copy(window.constData(), window.size());
                            benchmark::DoNotOptimize(copy);
                        }));
                    }
                }
                const std::string size = std::to_string(units);
                state.counters["capture_" + size + "_median_us"] = quill::bench::percentile(captures, 0.5);
                if (units == 4096)
                    quill::bench::reportSideBySide(state, "capture", captures, "copy", copies);
            }
        }
        editor.focusOut();
    }
    g_object_unref(connection);
    daemon.stop();
    setLogSink(nullptr);
}
BENCHMARK(BM_CaptureForConvert)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
