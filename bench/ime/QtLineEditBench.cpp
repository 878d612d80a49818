// Typing into a real Qt 6 line edit under Xvfb (TypingRounds): ours beside
// IBus's stock keyboard engine. Qt's IBus module sends the field's text after
// each change once an engine has asked for it, and answers each question.

// IBus before Qt, Xlib after it (TypingRounds.h).
#include <ibus.h>

#include <QApplication>
#include <QLineEdit>
#include <QWindow>

#include "bench/ime/TypingRounds.h"

namespace {

void BM_TypingIntoQtLineEdit(benchmark::State &state)
{
    quill::bench::TypingRounds rounds(state);
    if (!rounds.ready())
        return;
    // Qt talks to the private daemon through its IBus module.
    qputenv("QT_IM_MODULE", "ibus");
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "bench_ime_qt_line_edit";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QLineEdit field;
    field.show();
    field.activateWindow();
    field.setFocus();
    if (!rounds.runUntil([&] { return field.windowHandle()->isActive() && QGuiApplication::focusObject() == &field; })) {
        state.SkipWithError("the line edit never had the focus");
        return;
    }
    // The keys come from a connection of their own, as from another program.
    Display *x = XOpenDisplay(nullptr);
    for (auto _ : state)
        rounds.type({x, [&] { return qint64(field.text().size()); }, [&] { field.clear(); }});
    XCloseDisplay(x);
}
BENCHMARK(BM_TypingIntoQtLineEdit)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
