#pragma once

// IBus before Qt: GLib's headers use names that Qt defines as macros.
#include <ibus.h>

#include "platform/ime/CandidateWindow.h"

namespace quill {

// IBus's lookup table of one input context: the IBus panel draws it at the
// context's cursor location (on X11 and Wayland alike) and reports clicks on
// its entries back to the engine. It reaches the context only while the
// engine is focused on it.
class IbusCandidateWindow final : public CandidateWindow {
public:
    IbusCandidateWindow() = default;
    ~IbusCandidateWindow() override;
    IbusCandidateWindow(const IbusCandidateWindow &) = delete;
    IbusCandidateWindow &operator=(const IbusCandidateWindow &) = delete;

    bool show(const QStringList &entries, int highlighted) override;
    void hide() override;
    void setHandlers(std::function<void(int index)> clicked, std::function<void()> focusLost) override;

    // Events of the text client.
    void attach(IBusEngine *engine) { m_engine = engine; }
    // The context lost the focus: the table goes, and the handler hears of it.
    void detach();
    // The panel reports a click on the entry at `index` of the shown page.
    void candidateClicked(guint index);

private:
    IBusEngine *m_engine = nullptr;
    bool m_shown = false;
    std::function<void(int)> m_clicked;
    std::function<void()> m_focusLost;
};

} // namespace quill
