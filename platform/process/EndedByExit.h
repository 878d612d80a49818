#pragma once

#include <functional>

namespace quill {

// Runs `end` if the process ends with exit() while this object lives (Qt's
// X11 platform ends it so once its display has gone): then, while the
// objects of the caller's stack are still alive (exit() destroys only the
// static ones), and never once this object is gone. One at a time.
class EndedByExit {
public:
    explicit EndedByExit(std::function<void()> end);
    ~EndedByExit();
    EndedByExit(const EndedByExit &) = delete;
    EndedByExit &operator=(const EndedByExit &) = delete;
};

} // namespace quill
