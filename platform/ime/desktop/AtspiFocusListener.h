#pragma once

#include "platform/ime/AccessibilityFocusSource.h"

#include <memory>

namespace quill {

namespace detail {
struct AtspiFocusState;
}

// Follows the focus on the desktop's accessibility bus (AT-SPI): whenever an
// object gains the focus it asks, without waiting, for the object's role,
// whether it is editable, its process and its application's name, and passes
// them on; asked, it reads a text object's selection and text, once the
// object has said again that its role is known and no password field's, and
// says so once more after its text came. It only listens where that bus
// already runs; it never starts it or switches accessibility on. Everything
// is asynchronous on the main loop (GDBus), so no key ever waits for it.
//
// Any process on that bus can send focus events, as many as it likes: they
// are taken off the bus on GDBus's own thread, where only the newest event of
// each object waits (a few objects of each sender), and the round of
// questions about a sender's oldest waiting focus goes out once that sender
// has none out, at most kFocusRoundsOut rounds at a time, beginning at least
// kFocusRoundSpacing apart. A sender that floods or never answers delays only
// its own focuses.
class AtspiFocusListener final : public AccessibilityFocusSource {
public:
    static constexpr std::chrono::milliseconds kFocusRoundSpacing{20};
    static constexpr std::size_t kFocusRoundsOut = 8;

    AtspiFocusListener();
    ~AtspiFocusListener() override;
    AtspiFocusListener(const AtspiFocusListener &) = delete;
    AtspiFocusListener &operator=(const AtspiFocusListener &) = delete;

    void setFocusHandler(std::function<void(const AccessibleFocus &)> handler) override;
    void readSelection(const AccessibleFocus &focus, ReportSpan span, std::chrono::milliseconds deadline,
                       std::function<void(std::optional<AccessibleTextSelection>)> done) override;
    void readText(const AccessibleFocus &focus, qint64 start, qint64 end, std::chrono::milliseconds deadline,
                  std::function<void(std::optional<AccessibleTextSelection>)> done) override;
    // The accessibility bus answered and its registry took our interest in
    // focus events: applications send them from now on.
    bool isListening() const;

private:
    std::shared_ptr<detail::AtspiFocusState> m_state;
};

} // namespace quill
