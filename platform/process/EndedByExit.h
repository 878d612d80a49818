#pragma once

#include <functional>

namespace quill {

// Runs `end` if the thread that made this object ends the process with exit()
// while it lives (Qt's X11 platform does so on the main thread once its
// display has gone): then, before any object with static storage duration is
// destroyed, whenever it was made, and while the objects of the caller's stack
// are still alive (exit() unwinds none). Never once this object is gone. One
// at a time on a thread.
class EndedByExit {
public:
    explicit EndedByExit(std::function<void()> end);
    ~EndedByExit();
    EndedByExit(const EndedByExit &) = delete;
    EndedByExit &operator=(const EndedByExit &) = delete;
};

} // namespace quill
