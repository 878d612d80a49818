#include "app/shell/onboarding/widgets/MacOnboardingView.h"

#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/BrandSeparator.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/TextStyles.h"
#include "app/shell/onboarding/MacOnboardingTexts.h"
#include "app/shell/onboarding/widgets/MacOnboardingPages.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace quill {

namespace Texts = MacOnboardingTexts;

MacOnboardingView::MacOnboardingView(MacOnboardingFlow *flow, QWidget *parent)
    : QWidget(parent),
      m_flow(flow),
      m_counter(makeLabel({}, TextStyles::font(TextStyle::callout), BrandColor::textSecondary)),
      m_pageArea(new QVBoxLayout),
      m_back(new BrandButton(flow->copy().text(Texts::back), BrandButtonStyle::bordered)),
      m_later(new BrandButton(flow->copy().text(Texts::setUpLater), BrandButtonStyle::bordered)),
      m_primary(new BrandButton({}, BrandButtonStyle::prominent))
{
    m_flow->setParent(this);
    setObjectName(QStringLiteral("onboardingView"));
    setFixedSize(kSize);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(28, 18, 28, 18);
    header->addWidget(makeLabel(flow->copy().text(Texts::productName), TextStyles::font(TextStyle::headline),
                                BrandColor::textPrimary));
    header->addStretch(1);
    m_counter->setObjectName(QStringLiteral("onboardingStepCounter"));
    header->addWidget(m_counter);

    m_back->setObjectName(QStringLiteral("onboardingBackButton"));
    m_later->setObjectName(QStringLiteral("onboardingLaterButton"));
    m_primary->setObjectName(QStringLiteral("onboardingPrimaryButton"));
    // A focused button takes Return itself; from a field or a switch it
    // reaches the primary button, the default, which stays so throughout.
    m_back->setAutoDefault(false);
    m_later->setAutoDefault(false);
    m_primary->setAutoDefault(false);
    m_primary->setDefault(true);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(20, 20, 20, 20);
    footer->setSpacing(8);
    footer->addWidget(m_back);
    footer->addWidget(m_later);
    footer->addStretch(1);
    footer->addWidget(m_primary);

    m_pageArea->setContentsMargins(0, 0, 0, 0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(new BrandSeparator);
    layout->addLayout(m_pageArea, 1);
    layout->addWidget(new BrandSeparator);
    layout->addLayout(footer);

    connect(m_back, &QPushButton::clicked, m_flow, &MacOnboardingFlow::goBack);
    connect(m_later, &QPushButton::clicked, m_flow, &MacOnboardingFlow::setUpLater);
    connect(m_primary, &QPushButton::clicked, m_flow, [this] {
        // Return reaches a default button only while it is enabled; a click
        // that raced a change of the situation is checked again here.
        if (m_flow->canAdvance())
            m_flow->advance();
    });
    connect(m_flow, &MacOnboardingFlow::changed, this, &MacOnboardingView::flowChanged);
    flowChanged();
}

MacOnboardingView *MacOnboardingView::make(const SettingsPageContext &context)
{
    QuillvaneSettingsView &root = context.root;
    const SettingsAppServices &services = context.services();
    const MacCopy copy = context.copy();
    MacOnboardingServices flowServices{
        services.settings, services.analytics, services.urlOpener,
        [&root, launcher = &services.launcher, desktop = services.currentDesktop, copy] {
            root.system().openKeyboardSettings(*launcher, desktop, copy);
        },
        services.keymap,
        services.windowInputMethod,
        MacSystemState::keyboardSettingsPlace(services.currentDesktop),
        [&root, launcher = &services.launcher, copy] { root.system().startIbus(*launcher, copy); },
        services.activeEngine};
    MacOnboardingExits exits{[&root](MacSettingsSection section) { root.openSectionFromOnboarding(section); },
                             [&root] { root.dismissOnboarding(); }, [&root] { root.completeOnboarding(); }};
    auto *flow = new MacOnboardingFlow(context.copy(), root.settings(), root.system(), root.accountStore(),
                                       std::move(flowServices), std::move(exits));
    connect(&context.activation, &ApplicationActivation::becameActive, flow, &MacOnboardingFlow::applicationBecameActive);
    return new MacOnboardingView(flow);
}

void MacOnboardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!isAncestorOf(window()->focusWidget()))
        focusWhatComesNext();
    m_flow->appear();
}

void MacOnboardingView::keyPressEvent(QKeyEvent *event)
{
    // Before the sheet's own Escape, which the window holds back: the guide
    // leaves only through the root's ways out, of which Set Up Later is this.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_later->isEnabled()) {
        m_later->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MacOnboardingView::flowChanged()
{
    // The focused control may hide, lose its use or go with its page below.
    // The sheet's own focus widget, which it keeps while another window is active.
    const QPointer<QWidget> focused = window()->focusWidget();
    const bool focusHere = focused && (focused == this || isAncestorOf(focused));
    m_counter->setText(m_flow->stepCounter());
    m_back->setVisible(m_flow->showsBack());
    m_primary->setText(m_flow->primaryButtonTitle());
    m_primary->setEnabled(m_flow->canAdvance());
    const MacOnboardingStep step = m_flow->step();
    if (step != m_shownStep)
        showStep(step);
    else if (m_page)
        m_page->refresh();
    const bool focusLost = !focused || focused == this || !isAncestorOf(focused) || !focused->isVisible() ||
                           !focused->isEnabled();
    if (focusHere && focusLost)
        focusWhatComesNext();
}

void MacOnboardingView::focusWhatComesNext()
{
    QWidget *next = m_primary->isEnabled() ? m_primary : m_page ? m_page->nextControl() : nullptr;
    // While nothing can be used (the card's work runs), the sheet itself
    // keeps the focus, so that no stray key goes back or away.
    (next ? next : this)->setFocus(Qt::OtherFocusReason);
}

void MacOnboardingView::showStep(MacOnboardingStep step)
{
    if (m_page) {
        m_pageArea->removeWidget(m_page);
        m_page->hide();
        // Later: the change may come from one of the page's own handlers.
        m_page->setParent(nullptr);
        m_page->deleteLater();
    }
    m_page = MacOnboardingPage::make(step, *m_flow);
    m_pageArea->addWidget(m_page);
    m_page->show();
    m_shownStep = step;
}

} // namespace quill
