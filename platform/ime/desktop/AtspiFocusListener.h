#pragma once

#include "platform/ime/AccessibilityFocusSource.h"

#include <memory>

namespace quill {

namespace detail {
struct AtspiFocusState;
}

// Follows the focus on the desktop's accessibility bus (AT-SPI): whenever an
// object gains the focus it asks, without waiting, for the object's role, its
// process and its application's name, and passes them on; asked, it reads a
// text object's selection and text. It only listens where that bus already
// runs; it never starts it or switches accessibility on. Everything is
// asynchronous on the main loop (GDBus), so no key ever waits for it.
class AtspiFocusListener final : public AccessibilityFocusSource {
public:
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
