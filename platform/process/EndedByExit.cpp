#include "platform/process/EndedByExit.h"

#include <utility>

namespace quill {

namespace {

// exit() destroys the calling thread's thread-local objects first, and only
// then the static ones (a function-local static made after an atexit()
// registration would go before that handler ran).
struct ExitWatch {
    std::function<void()> end;
    ~ExitWatch()
    {
        if (end)
            std::exchange(end, nullptr)();
    }
};

thread_local ExitWatch t_watch;

} // namespace

EndedByExit::EndedByExit(std::function<void()> end)
{
    t_watch.end = std::move(end);
}

EndedByExit::~EndedByExit()
{
    t_watch.end = nullptr;
}

} // namespace quill
