#include "app/shell/onboarding/widgets/MacOnboardingView.h"

#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/BrandSeparator.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/TextStyles.h"
#include "app/shell/kit/ThemeForeground.h"
#include "app/shell/onboarding/MacOnboardingTexts.h"
#include "app/shell/onboarding/widgets/MacOnboardingPages.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace quill {

namespace Texts = MacOnboardingTexts;

MacOnboardingView::MacOnboardingView(MacOnboardingFlow *flow, QWidget *parent)
    : QWidget(parent),
      m_flow(flow),
      m_counter(makeAnnouncement({}, TextStyles::font(TextStyle::callout), BrandColor::textSecondary,
                                 AnnouncedLabel::Announce::no)),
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
    m_counter->setWordWrap(false);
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
        services.activeEngine,
        &services.notifications};
    MacOnboardingExits exits{[&root](MacSettingsSection section) { root.openSectionFromOnboarding(section); },
                             [&root] { root.dismissOnboarding(); }, [&root] { root.completeOnboarding(); },
                             [&root] { root.checkConnectionFromOnboarding(); }};
    auto *flow = new MacOnboardingFlow(context.copy(), root.settings(), root.system(), root.accountStore(),
                                       std::move(flowServices), std::move(exits));
    connect(&context.activation, &ApplicationActivation::becameActive, flow, &MacOnboardingFlow::applicationBecameActive);
    return new MacOnboardingView(flow);
}

void MacOnboardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_guideName.isNull())
        m_guideName = window()->accessibleName();
    nameTheGuide();
    if (!isAncestorOf(window()->focusWidget()))
        focusWhatComesNext(m_flow->canAdvance());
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
    // Closing: the welcome page it goes back to is drawn for nobody, and a
    // screen reader would announce its counter in a dialog that is gone.
    if (m_flow->hasClosed())
        return;
    // The sheet's own focus widget, which it keeps while another window is active.
    const QPointer<QWidget> focused = window()->focusWidget();
    const bool focusHere = focused && (focused == this || isAncestorOf(focused));
    const bool canAdvance = m_flow->canAdvance();
    const bool showsBack = m_flow->showsBack();
    m_primary->setText(m_flow->primaryButtonTitle());
    // What comes shows first, and what goes goes last, once the keyboard has
    // moved on: Qt hands the focus of a control that goes to the next one in
    // the chain at once, and a screen reader follows every such move, also
    // to controls that are gone by the time it reads them.
    if (canAdvance)
        m_primary->setEnabled(true);
    if (showsBack)
        m_back->setVisible(true);
    const MacOnboardingStep step = m_flow->step();
    const QPointer<MacOnboardingPage> left = step != m_shownStep ? showStep(step) : nullptr;
    if (!left && m_page)
        m_page->refresh();
    const bool lost = focusHere
                      && (focused == this || (focused == m_page && m_pageHoldsFocus) || m_page->isReplaced(focused)
                          || (left && left->isAncestorOf(focused)) || (focused == m_primary && !canAdvance)
                          || (focused == m_back && !showsBack) || !focused->isVisible() || !focused->isEnabled());
    // A page entered is read once: where the keyboard moves into it, with
    // the control it lands on; else as its counter is announced, which a
    // screen reader reads after the guide's name (with the page's title)
    // and the page's text.
    nameTheGuide();
    const bool intoPage = lost && !canAdvance;
    m_counter = AnnouncedLabel::changeMessage(m_counter, m_flow->stepCounter(),
                                              intoPage ? AnnouncedLabel::Announce::no : AnnouncedLabel::Announce::asShown);
    setThemeForeground(m_counter, BrandColor::textSecondary);
    // Where the keyboard moves into the page, the counter is the page's
    // label, which a screen reader says before the page's title.
    if (left || intoPage)
        m_counter->setBuddy(intoPage ? m_page.data() : nullptr);
    if (lost)
        focusWhatComesNext(canAdvance);
    m_primary->setEnabled(canAdvance);
    m_back->setVisible(showsBack);
    if (left) {
        m_pageArea->removeWidget(left);
        left->hide();
        // Later: the change may come from one of the page's own handlers.
        left->setParent(nullptr);
        left->deleteLater();
    }
    if (m_page)
        m_page->dropReplaced();
}

void MacOnboardingView::nameTheGuide()
{
    // As its sheet was named when presented; nothing of a view shown alone.
    if (window() == this || m_guideName.isEmpty())
        return;
    // Named again only for another page: each naming is an event a screen
    // reader takes in.
    const QString name = m_flow->copy().text(Texts::guideOnPage).arg(m_guideName, m_page->accessibleName());
    if (window()->accessibleName() != name)
        window()->setAccessibleName(name);
}

void MacOnboardingView::focusWhatComesNext(bool canAdvance)
{
    QWidget *next = canAdvance ? m_primary : m_page->nextControl();
    // While nothing can be used, the page itself holds the focus, so that
    // no stray key goes back or away, until something can.
    m_pageHoldsFocus = !next;
    (next ? next : m_page.data())->setFocus(Qt::OtherFocusReason);
}

namespace {

void tellNoOne(QAccessibleEvent *) {}

} // namespace

MacOnboardingPage *MacOnboardingView::showStep(MacOnboardingStep step)
{
    MacOnboardingPage *left = m_page;
    // Made in silence: a screen reader learns of the page as it shows. It
    // reads its events late, and would take the making of the practice
    // field (its text, its caret) for the field being there with the
    // focus, and then say nothing of the focus moving there.
    const QAccessible::UpdateHandler handler = QAccessible::installUpdateHandler(tellNoOne);
    m_page = MacOnboardingPage::make(step, *m_flow);
    QAccessible::installUpdateHandler(handler);
    m_pageArea->addWidget(m_page);
    m_page->show();
    m_shownStep = step;
    return left;
}

} // namespace quill
