#pragma once

#include <QCoreApplication>
#include <QCoroTask>

namespace quill::test {

// Tests that await network results need a main-thread event loop: this makes
// the one QCoreApplication of the test process on first use.
inline void ensureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "quill-test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// Runs a coroutine to completion on the main thread's event loop.
template<class T>
T runTask(QCoro::Task<T> task)
{
    ensureCoreApplication();
    return QCoro::waitFor(std::move(task));
}

} // namespace quill::test
