#pragma once

#include "inputmethod/geometry/ScreenGeometry.h"
#include "inputmethod/panels/BadgeWindow.h"
#include "inputmethod/panels/ExplanationWindow.h"

#include <QList>

#include <memory>

namespace quill {

// What the panels need of the windowing system: the screens and new windows.
// One per process; the widgets library implements it, tests pass fakes.
class PanelToolkit {
public:
    virtual ~PanelToolkit() = default;
    // The screens in the system's order, as it reports them (origin at the
    // top left); read anew at every call, since screens come and go.
    virtual QList<Screen> screens() const = 0;
    virtual std::unique_ptr<ExplanationWindow> createExplanationWindow() = 0;
    virtual std::unique_ptr<BadgeWindow> createBadgeWindow() = 0;
};

} // namespace quill
