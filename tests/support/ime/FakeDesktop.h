#pragma once

#include "platform/ime/AccessibilityFocusSource.h"
#include "platform/ime/FocusedWindow.h"

#include <functional>
#include <utility>
#include <vector>

namespace quill::test {

// The desktop's active window, as the test sets it; counts the reads.
class FakeFocusedWindows final : public FocusedWindowSource {
public:
    void setActiveWindow(std::optional<FocusedWindow> window) { m_window = std::move(window); }
    std::optional<FocusedWindow> activeWindow() override
    {
        ++reads;
        return m_window;
    }
    std::optional<quint64> activeWindowId() override
    {
        ++reads;
        return m_window ? std::optional(m_window->id) : std::nullopt;
    }
    bool showsWaylandWindows() const override { return wayland; }
    // Questions wait for the test's answer (answerPrimary), the latest only.
    void readPrimarySelection(std::chrono::milliseconds, PrimarySelectionHandler done) override
    {
        ++primaryReads;
        m_primary = std::move(done);
    }
    bool primaryAsked() const { return bool(m_primary); }
    void answerPrimary(std::optional<PrimarySelection> primary)
    {
        if (const PrimarySelectionHandler done = std::exchange(m_primary, nullptr))
            done(std::move(primary));
    }
    int reads = 0;
    int primaryReads = 0;
    bool wayland = false;

private:
    std::optional<FocusedWindow> m_window;
    PrimarySelectionHandler m_primary;
};

// The accessibility bus: the test says which object took the focus, and
// answers readings of a selection or of a range of text when it chooses
// (`answerSelection`).
class FakeAccessibilityFocus final : public AccessibilityFocusSource {
public:
    struct SelectionReading {
        AccessibleFocus focus;
        ReportSpan span;
        // The range of text asked for; nothing for a selection's reading.
        std::optional<std::pair<qint64, qint64>> range;
        std::function<void(std::optional<AccessibleTextSelection>)> done;
    };

    void setFocusHandler(std::function<void(const AccessibleFocus &)> handler) override { m_handler = std::move(handler); }
    void focus(const AccessibleFocus &focus) const
    {
        if (m_handler)
            m_handler(focus);
    }
    void readSelection(const AccessibleFocus &focus, ReportSpan span, std::chrono::milliseconds,
                       std::function<void(std::optional<AccessibleTextSelection>)> done) override
    {
        readings.push_back({focus, span, std::nullopt, std::move(done)});
    }
    void readText(const AccessibleFocus &focus, qint64 start, qint64 end, std::chrono::milliseconds,
                  std::function<void(std::optional<AccessibleTextSelection>)> done) override
    {
        readings.push_back({focus, {}, std::pair{start, end}, std::move(done)});
    }
    // Answers the oldest reading still waiting.
    void answerSelection(std::optional<AccessibleTextSelection> answer)
    {
        SelectionReading reading = std::move(readings.front());
        readings.erase(readings.begin());
        reading.done(std::move(answer));
    }

    std::vector<SelectionReading> readings;

private:
    std::function<void(const AccessibleFocus &)> m_handler;
};

} // namespace quill::test
