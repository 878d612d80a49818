#include "platform/process/EndedByExit.h"

#include <cstdlib>
#include <utility>

namespace quill {

namespace {

// Made before main, so destroyed after the handler has run.
std::function<void()> s_end;

void ended()
{
    if (s_end)
        std::exchange(s_end, nullptr)();
}

} // namespace

EndedByExit::EndedByExit(std::function<void()> end)
{
    s_end = std::move(end);
    // Registered once, after the statics made so far: it runs before they go.
    static const bool registered = std::atexit(&ended) == 0;
    (void)registered;
}

EndedByExit::~EndedByExit()
{
    s_end = nullptr;
}

} // namespace quill
