#pragma once

#include "app/shell/onboarding/MacOnboardingFlow.h"
#include "app/shell/onboarding/widgets/MacOnboardingPages.h"
#include "app/shell/window/SettingsPageRegistry.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quill {

class BrandButton;

// The first-run flow's sheet content, 760 by 600: the product name and the
// step counter, the current step's page, and the footer with Back, Set Up
// Later and the primary button. Return presses the focused button; from a
// control that is no button it reaches the primary button, the sheet's
// default, while that is enabled. The primary button has the focus when the
// sheet opens. Moving to another page takes the keyboard into it, to its
// first control, else onto the page itself, so that a screen reader reads
// the page before the control. A control that goes away or out of use with
// the focus (Back on the first step, a card of the past) hands it on to
// what comes next, never to a control that goes back or away, and before
// it goes: the focus moves once. A busy button keeps it. Escape is Set Up
// Later, as Escape closes a sheet. The view owns the flow; its first show
// is the flow's appearance.
class MacOnboardingView final : public QWidget {
public:
    static constexpr QSize kSize{760, 600};

    explicit MacOnboardingView(MacOnboardingFlow *flow, QWidget *parent = nullptr);
    // The flow over the settings window's root, presented as its sheet: it
    // leaves through the root's three ways out and reads the machine again
    // whenever the application becomes active.
    static MacOnboardingView *make(const SettingsPageContext &context);

    MacOnboardingFlow &flow() { return *m_flow; }
    MacOnboardingPage *page() const { return m_page; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void flowChanged();
    // The page of `step`, shown; the page it replaces, still there.
    MacOnboardingPage *showStep(MacOnboardingStep step);
    void focusWhatComesNext(bool canAdvance);

    MacOnboardingFlow *m_flow;
    QLabel *m_counter;
    QVBoxLayout *m_pageArea;
    QPointer<MacOnboardingPage> m_page;
    std::optional<MacOnboardingStep> m_shownStep;
    // The page has the focus only until something can be used.
    bool m_pageHoldsFocus = false;
    BrandButton *m_back;
    BrandButton *m_later;
    BrandButton *m_primary;
};

} // namespace quill
