#pragma once

#include "platform/ime/CandidateWindow.h"

namespace quill::test {

// The framework's candidate list as a record: what is shown, with which entry
// highlighted, and a user who clicks entries or moves the focus away.
class FakeCandidateWindow final : public CandidateWindow {
public:
    bool show(const QStringList &entries, int highlighted) override
    {
        if (!m_focused)
            return false;
        m_entries = entries;
        m_highlighted = highlighted;
        m_visible = true;
        ++m_showCount;
        return true;
    }
    void hide() override { m_visible = false; }
    void setHandlers(std::function<void(int)> clicked, std::function<void()> focusLost) override
    {
        m_clicked = std::move(clicked);
        m_focusLost = std::move(focusLost);
    }

    bool isVisible() const { return m_visible; }
    const QStringList &entries() const { return m_entries; }
    int highlighted() const { return m_highlighted; }
    // Times the list was shown or updated.
    int showCount() const { return m_showCount; }

    void click(int index)
    {
        if (m_visible && m_clicked)
            m_clicked(index);
    }
    // Losing the focus takes the list away, as the framework does.
    void setFocused(bool focused)
    {
        if (m_focused == focused)
            return;
        m_focused = focused;
        if (!focused) {
            m_visible = false;
            if (m_focusLost)
                m_focusLost();
        }
    }

private:
    bool m_focused = true;
    bool m_visible = false;
    QStringList m_entries;
    int m_highlighted = -1;
    int m_showCount = 0;
    std::function<void(int)> m_clicked;
    std::function<void()> m_focusLost;
};

} // namespace quill::test
