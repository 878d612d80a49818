#pragma once

#include "platform/ime/AccessibleSelection.h"
#include "platform/ime/SecureField.h"

#include <chrono>

#include <functional>

namespace quill {

// Tells which object of which process took the focus, as the desktop's
// accessibility bus reports it. Applications that are not on that bus (the
// usual case while accessibility is off) are never heard of.
class AccessibilityFocusSource {
public:
    virtual ~AccessibilityFocusSource() = default;
    // `handler` runs on the main thread, from the event loop, each time
    // another object takes the focus; each application's focuses in the
    // order it sent them, whatever others send.
    virtual void setFocusHandler(std::function<void(const AccessibleFocus &)> handler) = 0;
    // Asks `focus`'s object for its caret and its first selection (an empty
    // one at the caret where it holds none), and for its text from
    // `span.before` characters before the selection's start to `span.after`
    // after its end. `done` runs once (possibly before this returns): without
    // text where the selection is longer than the span, with nothing where
    // the object does not answer within `deadline`. Never waits: the object's
    // application may be waiting on us.
    virtual void readSelection(const AccessibleFocus &focus, ReportSpan span, std::chrono::milliseconds deadline,
                               std::function<void(std::optional<AccessibleTextSelection>)> done) = 0;
    // Asks `focus`'s object for its caret, its selection (if any) and its
    // text from character `start` to `end` (cut to its length); `done` runs
    // once, as above, with nothing where the object does not answer.
    virtual void readText(const AccessibleFocus &focus, qint64 start, qint64 end, std::chrono::milliseconds deadline,
                          std::function<void(std::optional<AccessibleTextSelection>)> done) = 0;
};

} // namespace quill
