#pragma once

#include <QApplication>

namespace quill::test {

// Widget tests need the one QApplication of the test process (offscreen,
// as CTest runs them); this makes it on first use.
inline QApplication &widgetApplication()
{
    if (auto *existing = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return *existing;
    static int argc = 1;
    static char name[] = "quill-app-test";
    static char *argv[] = {name, nullptr};
    // Never destroyed: input devices that simulated clicks register late
    // would be torn down after the registry they sit in at exit.
    static QApplication *application = new QApplication(argc, argv);
    return *application;
}

} // namespace quill::test
