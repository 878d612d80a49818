#pragma once

#include "inputmethod/panels/PanelToolkit.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace quill {

// The panels' windows as Qt widgets, on the screens Qt reports.
class QtPanelToolkit final : public PanelToolkit {
public:
    // `darkAppearance` is asked each time a window is shown.
    explicit QtPanelToolkit(std::function<bool()> darkAppearance);

    QList<Screen> screens() const override;
    std::unique_ptr<ExplanationWindow> createExplanationWindow() override;
    std::unique_ptr<BadgeWindow> createBadgeWindow() override;

    // Draws a panel and a badge off screen and drops them: the first window
    // of a process loads the style, the fonts and the symbols (tens of
    // milliseconds), which should not come with the first panel an action
    // shows.
    void warmUp();

    // The Qt platform the input method's own windows use, from its
    // environment: the one asked for, else X11 (also under XWayland, where a
    // window can be placed at the caret), else offscreen, so that a session
    // without a display still converts text. Nothing: leave Qt's choice.
    static std::optional<QByteArray> windowPlatform(const std::function<QByteArray(const char *)> &environment);
    // Before the application object exists: picks the platform and turns
    // input-method modules off for our own windows, which must never route
    // their keys back into this input method.
    static void prepareEnvironment();

private:
    std::function<bool()> m_darkAppearance;
};

} // namespace quill
