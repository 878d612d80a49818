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
// sheet opens, and keeps it from page to page while it stays in use. A page
// entered is read once: where the keyboard moves into it, as the panel
// around the control it lands on; else its counter is announced, which a
// screen reader reads after the sheet's name (with the page's title) and
// the page's text. A
// control that goes away or out of use with the focus (Continue on the
// practice, Back on the first step, a card of the past) hands it on to what
// comes next, never to a control that goes back or away, and before it
// goes: the focus moves once. A busy button keeps it. Escape is Set Up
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
    // The sheet, for a screen reader, by the guide's name and the page's
    // title: read first as a page is announced.
    void nameTheGuide();

    MacOnboardingFlow *m_flow;
    // Read with the guide as it opens, announced as each page is entered:
    // the screen reader says the guide's title and text with it.
    AnnouncedLabel *m_counter;
    QVBoxLayout *m_pageArea;
    QPointer<MacOnboardingPage> m_page;
    std::optional<MacOnboardingStep> m_shownStep;
    // The page has the focus only until something can be used.
    bool m_pageHoldsFocus = false;
    // The sheet's name as presented.
    QString m_guideName;
    BrandButton *m_back;
    BrandButton *m_later;
    BrandButton *m_primary;
};

} // namespace quill
