#pragma once

// Typing into a real field under Xvfb: from the key press the X server
// receives (XTest) to the character in the field, through the toolkit's IBus
// module, a private ibus-daemon and the engine, for the input-method program
// (set up for a user, under the test keyring) and for IBus's stock keyboard
// engine, alternating in rounds of keys. The toolkit's part (its field, the
// length of its text, emptying it) is the caller's. QUILL_BENCH_PROGRAM runs
// another build of the program (an older one, say) in place of this one, for
// runs that alternate between the two.

// IBus before Qt: GLib's headers use names that Qt defines as macros.
#include <ibus.h>

#include "bench/support/Percentiles.h"
#include "bench/support/VirtualDisplay.h"
#include "tests/support/http/LoopbackAIService.h"
#include "tests/support/ime/ibus/InstalledInputMethod.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

// Xlib after Qt: it defines macros (Bool, Status, None) that Qt's headers
// use as names.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace quill::bench {

class TypingRounds {
public:
    static constexpr int kRounds = 10;
    static constexpr int kKeysPerRound = 25; // per engine: 250 keys each
    static constexpr char kStockEngine[] = "xkb:us::eng";

    // The field the keys go to, focused in its window, the X connection the
    // keys are sent on, the length of its text, and how to empty it.
    struct Field {
        Display *display = nullptr;
        std::function<qint64()> length;
        std::function<void()> clear;
    };

    // Xvfb, the program (with an own key for a loopback service) and the
    // stock engine behind a private daemon; the toolkit's module is pointed
    // at both (DISPLAY; IBUS_ADDRESS, and an address file for Qt's module,
    // which reads only that).
    explicit TypingRounds(benchmark::State &state) : m_state(state)
    {
        if (m_display.name().isEmpty()) {
            state.SkipWithError("Xvfb did not start");
            return;
        }
        if (!m_program.useOwnKey(m_service.baseURL(QStringLiteral("/v1")), QStringLiteral("bench-model"),
                                 QStringLiteral("sk-bench"))
            || !m_program.start()) {
            state.SkipWithError("the daemon or the settings did not come up");
            return;
        }
        m_program.daemon().exportAddress();
        qputenv("DISPLAY", m_display.name().toUtf8());
        QFile addressFile(m_files.filePath(QStringLiteral("ibus-address")));
        if (!addressFile.open(QIODevice::WriteOnly)
            || addressFile.write("IBUS_ADDRESS=" + m_program.daemon().address().toUtf8() + "\nIBUS_DAEMON_PID="
                                 + QByteArray::number(QCoreApplication::applicationPid()) + '\n')
                   < 0) {
            state.SkipWithError("the address file could not be written");
            return;
        }
        qputenv("IBUS_ADDRESS_FILE", addressFile.fileName().toUtf8());
    }
    ~TypingRounds()
    {
        if (m_bus)
            g_object_unref(m_bus);
        m_program.stop();
    }
    TypingRounds(const TypingRounds &) = delete;
    TypingRounds &operator=(const TypingRounds &) = delete;

    bool ready() const { return !m_state.error_occurred(); }

    // Runs the default main context (GLib's, which serves GTK and Qt alike)
    // until `done` holds; false after `timeout`.
    static bool runUntil(const std::function<bool()> &done,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            g_main_context_iteration(nullptr, FALSE);
        }
        return true;
    }

    // Rounds of keys for each engine in turn, then the side-by-side figures.
    void type(const Field &field)
    {
        if (!ready())
            return;
        m_bus = ibus_bus_new();
        const KeyCode keyA = XKeysymToKeycode(field.display, XK_a);
        // One key, pressed and released; the microseconds until it shows.
        const auto typeOne = [&]() -> std::optional<double> {
            const qint64 before = field.length();
            const auto start = std::chrono::steady_clock::now();
            XTestFakeKeyEvent(field.display, keyA, True, CurrentTime);
            XTestFakeKeyEvent(field.display, keyA, False, CurrentTime);
            XFlush(field.display);
            if (!runUntil([&] { return field.length() > before; }))
                return std::nullopt;
            return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        };
        struct Engine {
            const char *name;
            std::vector<double> microseconds;
        } ours{test::InstalledInputMethod::kEngineName, {}}, stock{kStockEngine, {}};
        for (int round = 0; round < kRounds && ready(); ++round) {
            for (Engine *engine : {&ours, &stock}) {
                if (!select(engine->name)) {
                    m_state.SkipWithError("an engine could not be selected");
                    return;
                }
                // The first key after a switch also starts the engine's work for the field.
                field.clear();
                if (!typeOne()) {
                    m_state.SkipWithError("a key never reached the field");
                    return;
                }
                for (int i = 0; i < kKeysPerRound; ++i) {
                    if (const std::optional<double> elapsed = typeOne())
                        engine->microseconds.push_back(*elapsed);
                }
            }
        }
        if (ours.microseconds.size() != kRounds * kKeysPerRound || stock.microseconds.size() != kRounds * kKeysPerRound) {
            m_state.SkipWithError("a key never reached the field");
            return;
        }
        // Without its IBus module the toolkit types the keys by itself.
        if (!m_program.log().contains(QStringLiteral(" inputContext focused "))) {
            m_state.SkipWithError("the field never reached the engine");
            return;
        }
        reportSideBySide(m_state, "ours", ours.microseconds, "stock", stock.microseconds);
        m_state.counters["added_median_us"] = m_state.counters["ours_median_us"] - m_state.counters["stock_median_us"];
        m_state.counters["added_p99_us"] = m_state.counters["ours_p99_us"] - m_state.counters["stock_p99_us"];
    }

private:
    static QString programUnderTest()
    {
        const QString other = qEnvironmentVariable("QUILL_BENCH_PROGRAM");
        return other.isEmpty() ? QStringLiteral(QUILL_INPUT_METHOD_PROGRAM) : other;
    }

    // The global engine of the daemon, as the desktop's switcher sets it.
    bool select(const char *engine)
    {
        if (!ibus_bus_set_global_engine(m_bus, engine))
            return false;
        // The daemon answers once the engine's process has started: seconds on a busy machine.
        return runUntil([&] {
            IBusEngineDesc *current = ibus_bus_get_global_engine(m_bus);
            const bool selected = current && g_strcmp0(ibus_engine_desc_get_name(current), engine) == 0;
            if (current)
                g_object_unref(current);
            return selected;
        }, std::chrono::seconds(30));
    }

    benchmark::State &m_state;
    QTemporaryDir m_files;
    VirtualDisplay m_display;
    test::LoopbackAIService m_service{test::LoopbackHttpServer::Scheme::http};
    test::InstalledInputMethod m_program{programUnderTest(), QStringLiteral(QUILL_IBUS_COMPONENT_NAME),
                                         {{QStringLiteral("org.freedesktop.IBus.Simple"),
                                           QString::fromLatin1(kStockEngine), QStringLiteral(QUILL_IBUS_ENGINE_SIMPLE)}}};
    IBusBus *m_bus = nullptr;
};

} // namespace quill::bench
