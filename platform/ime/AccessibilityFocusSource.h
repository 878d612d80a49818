#pragma once

#include "platform/ime/SecureField.h"

#include <functional>

namespace quill {

// Tells which object of which process took the focus, as the desktop's
// accessibility bus reports it. Applications that are not on that bus (the
// usual case while accessibility is off) are never heard of.
class AccessibilityFocusSource {
public:
    virtual ~AccessibilityFocusSource() = default;
    // `handler` runs on the main thread, from the event loop, each time
    // another object takes the focus.
    virtual void setFocusHandler(std::function<void(const AccessibleFocus &)> handler) = 0;
};

} // namespace quill
