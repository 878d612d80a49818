#pragma once

#include "app/shell/kit/AccessibleFace.h"
#include "app/shell/kit/BrandPalette.h"
#include "app/shell/onboarding/MacOnboardingFlow.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace quill {

class MacOnboardingStatusCard;
class SymbolView;
class ToggleSwitch;

// One page of the first-run flow over the flow's state. The sheet builds the
// current step's page and asks it to `refresh` whenever the flow changed.
// A screen reader meets it as a panel named by its title, whose labels are
// the page's text: the keyboard moving into it brings them before the
// control.
class MacOnboardingPage : public QWidget, public AccessibleFace {
public:
    explicit MacOnboardingPage(MacOnboardingFlow &flow, int spacing, QWidget *parent = nullptr);
    virtual void refresh() {}
    // The control the keyboard goes to while the sheet's primary button is
    // out of use, if any: the card's button, the practice field.
    virtual QWidget *nextControl() const { return nullptr; }
    // What `refresh` replaced stays until the sheet has moved the keyboard
    // on from it (`dropReplaced`), so that Qt never hands the focus on by
    // itself.
    virtual bool isReplaced(const QWidget *) const { return false; }
    virtual void dropReplaced() {}

    std::optional<QAccessible::Role> accessibleRole() const override { return QAccessible::Pane; }

    // The page of `step` (welcome for any step the flow does not know).
    static MacOnboardingPage *make(MacOnboardingStep step, MacOnboardingFlow &flow);

protected:
    MacOnboardingFlow &m_flow;
    QVBoxLayout *m_layout;
};

// The product, its three actions, which text each works on, and the toggle
// for sharing product usage data.
class MacOnboardingWelcomePage final : public MacOnboardingPage {
public:
    explicit MacOnboardingWelcomePage(MacOnboardingFlow &flow);
    void refresh() override;

private:
    ToggleSwitch *m_consent;
};

// The one card of the setup situation, with the button that acts on it.
class MacOnboardingSetupPage final : public MacOnboardingPage {
public:
    explicit MacOnboardingSetupPage(MacOnboardingFlow &flow);
    void refresh() override;
    QWidget *nextControl() const override;
    bool isReplaced(const QWidget *widget) const override;
    void dropReplaced() override;

private:
    MacOnboardingStatusCard *m_card = nullptr;
    QPointer<MacOnboardingStatusCard> m_replaced;
    std::optional<MacOnboardingCard> m_shown;
};

// The conversion triggers and the action menu, written through the window's
// settings; the last conversion trigger cannot be switched off alone.
class MacOnboardingShortcutsPage final : public MacOnboardingPage {
public:
    explicit MacOnboardingShortcutsPage(MacOnboardingFlow &flow);
};

// A field to try a conversion in, watched for a converted result.
class MacOnboardingPracticePage final : public MacOnboardingPage {
public:
    explicit MacOnboardingPracticePage(MacOnboardingFlow &flow);
    void refresh() override;
    QWidget *nextControl() const override;

private:
    // `announce`: whether a change is said here (false: the input method's
    // badge says it at the caret).
    void showStatus(const QString &symbol, ThemeColor symbolColor, const QString &text, ThemeColor textColor,
                    bool newOutcome, bool announce = true);

    QLabel *m_subtitle;
    QPlainTextEdit *m_field;
    QWidget *m_status;
    SymbolView *m_statusIcon;
    // Read with the page as it is entered; each change after that is said
    // alone (converted, another input source, waiting), and so is each
    // outcome the input method tells.
    QLabel *m_statusText;
    // The outcomes of the flow shown so far.
    quint64 m_outcomesShown = 0;
    // What a change the field's text made was told as, until the input
    // method's outcome of that action comes.
    QString m_toldBeforeOutcome;
};

} // namespace quill
