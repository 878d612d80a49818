#include "QuillvaneSettingsWindow.h"

#include "app/shell/installer/InstallerTexts.h"
#include "app/shell/kit/AccessibleFace.h"
#include "app/shell/kit/BrandSeparator.h"
#include "app/shell/kit/DrawingMemoryWarmUp.h"
#include "app/shell/kit/FocusKeeper.h"
#include "app/shell/kit/SettingsPage.h"
#include "app/shell/kit/Sheet.h"
#include "app/shell/kit/SymbolView.h"
#include "app/shell/kit/TextStyles.h"
#include "app/shell/kit/WindowPlacement.h"
#include "app/shell/settingsview/SettingsWindowTexts.h"
#include "app/shell/window/RequiredClientUpdateView.h"
#include "app/shell/window/SettingsSidebar.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace quill {

// The onboarding sheet has no way out of its own: the dialog's Escape and
// the window's close button do nothing until the root lets it close (its
// content takes Escape for Set Up Later, one of the root's ways out).
class QuillvaneSettingsWindow::OnboardingGuard final : public QObject {
public:
    using QObject::QObject;

    void release() { m_released = true; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_released)
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_released = false;
};

namespace {

// The update gate's two screens, one shown at a time: a screen reader meets
// the screen shown, not a stack of layers it would announce on the way to
// every control ("layered pane").
class GateStack final : public QStackedWidget, public AccessibleFace {
public:
    std::optional<QAccessible::Role> accessibleRole() const override { return QAccessible::Client; }
};

// A page as a screen reader meets it: a form named by its section, which it
// names as the keyboard comes into the page from elsewhere (the sidebar,
// another page, a sheet or the guide over the window), and not again while
// the keyboard stays on the page, whatever the page draws anew.
class PageForm final : public QWidget, public AccessibleFace {
public:
    explicit PageForm(QWidget *page)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
    }
    std::optional<QAccessible::Role> accessibleRole() const override { return QAccessible::Form; }
};

} // namespace

QuillvaneSettingsWindow::QuillvaneSettingsWindow(QuillvaneSettingsView &root, SettingsPageRegistry pages,
                                                 ApplicationActivation &activation, AlertPresenter *alerts,
                                                 QWidget *parent)
    : QWidget(parent),
      m_root(root),
      m_pages(std::move(pages)),
      m_ownAlerts(alerts ? nullptr : std::make_unique<MessageBoxAlertPresenter>(this)),
      m_context{root, alerts ? *alerts : *m_ownAlerts, activation},
      m_gate(new GateStack),
      m_sidebar(new SettingsSidebar(root.selection())),
      m_detail(new QWidget),
      m_updateView(new RequiredClientUpdateView(TextPicker([&root] { return root.copy().isChinese(); }),
                                                root.services().urlOpener))
{
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Quillvane"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);

    auto *detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    m_detail->setObjectName(QStringLiteral("detail"));

    auto *split = new QWidget;
    split->setObjectName(QStringLiteral("splitView"));
    auto *splitLayout = new QHBoxLayout(split);
    splitLayout->setContentsMargins(0, 0, 0, 0);
    splitLayout->setSpacing(0);
    splitLayout->addWidget(m_sidebar);
    splitLayout->addWidget(BrandSeparator::vertical());
    splitLayout->addWidget(m_detail, 1);

    m_gate->addWidget(split);
    // The required-update screen joins the gate the first time it is shown:
    // a stack measures every page it holds, shown or not, and the first
    // frame need not lay out a screen it does not show.
    m_updateView->setParent(this);
    m_updateView->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_gate);

    const BundleInfo info = root.services().bundleInfo();
    m_sidebar->setVersion(MacSystemState::appVersion(info), MacSystemState::appBuild(info));

    QuillvaneAccountStore &store = root.accountStore();
    connect(&store, &QuillvaneAccountStore::fieldAssigned, this, [this](QuillvaneAccountStore::Field field) {
        if (field == QuillvaneAccountStore::Field::policy)
            updateGate();
    });
    root.selection().observe(this, [this](MacSettingsSection, MacSettingsSection section) { showPage(section); });
    // Built by then: the selection's observer runs first.
    connect(&root, &QuillvaneSettingsView::sectionOpened, this, [this] {
        if (m_page)
            FocusKeeper::enter(m_page);
    });
    root.interfaceLanguageRaw().observe(this, [this](const QString &, const QString &) { relabel(); });
    // Said after the pages have drawn the running daemon (posted after their
    // redraw), where the keyboard has landed: a focus move would cut it short.
    connect(&root.system(), &MacSystemState::ibusStarted, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { AnnouncedLabel::announceAlone(this, m_root.copy().text(InstallerTexts::ibusStarted)); },
            Qt::QueuedConnection);
    }, Qt::QueuedConnection);
    connect(&root, &QuillvaneSettingsView::showingOnboardingChanged, this,
            [this](bool showing) { presentOnboarding(showing); });

    updateGate();
    relabel();
    showPage(root.selection().value());
}

QuillvaneSettingsWindow::~QuillvaneSettingsWindow() = default;

void QuillvaneSettingsWindow::renderSymbolsAhead()
{
    // Read and drawn while the window waits for the screen and fills its
    // background, so that its first paint finds them ready.
    QList<SymbolImageRequest> symbols = m_sidebar->symbolRequests();
    // (SymbolView has no meta-object of its own for findChildren to tell it by.)
    for (const QWidget *widget : findChildren<QWidget *>()) {
        if (const auto *view = dynamic_cast<const SymbolView *>(widget); view && view->isVisibleTo(this))
            symbols.append(view->imageRequest());
    }
    m_symbolsAhead = SymbolRegistry::renderAhead(std::move(symbols));
}

bool QuillvaneSettingsWindow::showsUpdateScreen() const
{
    return m_gate->currentWidget() == m_updateView;
}

void QuillvaneSettingsWindow::showFittedToScreen()
{
    m_fitsScreen = true;
    if (const QScreen *screen = this->screen())
        resize(kDefaultSize.boundedTo(screen->availableGeometry().size()).expandedTo(minimumSize()));
    // The first frame's memory is faulted in on a worker while show() lays
    // the window out and maps it; waited for before this returns.
    const DrawingMemoryWarmUp drawingMemory(*this);
    show();
    renderSymbolsAhead();
}

void QuillvaneSettingsWindow::bringToFront()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void QuillvaneSettingsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_isPlaced || !windowHandle()) {
        // Only the first show counts; the root ignores the others.
        m_root.appear();
        return;
    }
    windowHandle()->installEventFilter(this);
}

bool QuillvaneSettingsWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The first exposure comes after the window manager has placed the window.
    if (!m_isPlaced && watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        placed();
    }
    return QWidget::eventFilter(watched, event);
}

void QuillvaneSettingsWindow::placed()
{
    m_isPlaced = true;
    if (m_fitsScreen)
        fitToScreen();
    if (m_onboardingWaits)
        presentOnboarding(true);
    // The root's first appearance reads the settings and the synchronised
    // credentials again from the keychain and starts the account's bootstrap:
    // after the first frame, so that the window does not wait on them. The
    // page shows what the window was built with meanwhile, and follows what
    // the appearance changes.
    QMetaObject::invokeMethod(this, [this] { m_root.appear(); }, Qt::QueuedConnection);
}

void QuillvaneSettingsWindow::fitToScreen()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const QRect frame = frameGeometry();
    const QMargins margins = frameMargins(*this);
    const QRect fitted = fittedInside(frame, screen->availableGeometry(), minimumSize().grownBy(margins));
    if (fitted != frame)
        setGeometry(fitted.marginsRemoved(margins));
}

void QuillvaneSettingsWindow::updateGate()
{
    QuillvaneAccountStore &store = m_root.accountStore();
    m_updateView->setUpdateURL(store.updateURL());
    if (store.isUpdateRequired() && m_gate->indexOf(m_updateView) < 0)
        m_gate->addWidget(m_updateView);
    m_gate->setCurrentWidget(store.isUpdateRequired() ? static_cast<QWidget *>(m_updateView) : m_gate->widget(0));
    m_sidebar->setUpdateAvailable(store.isUpdateAvailable());
}

void QuillvaneSettingsWindow::showPage(MacSettingsSection section)
{
    if (m_pageForm) {
        // A page may have chosen the section from one of its own handlers.
        m_detail->layout()->removeWidget(m_pageForm);
        m_pageForm->hide();
        m_pageForm->deleteLater();
    }
    const SettingsPageFactory *factory = m_pages.page(section);
    m_pageIsPlaceholder = !factory;
    if (factory) {
        m_page = (*factory)(m_context);
    } else {
        const MacCopy copy = m_root.copy();
        m_page = new SettingsPage(copy.sectionTitle(section), copy.text(SettingsWindowTexts::pageUnavailable));
        m_page->setObjectName(QStringLiteral("placeholderPage"));
    }
    m_pageForm = new PageForm(m_page);
    m_pageForm->setAccessibleName(m_root.copy().sectionTitle(section));
    m_detail->layout()->addWidget(m_pageForm);
    // A child added to a shown parent stays hidden until told.
    m_pageForm->show();
}

void QuillvaneSettingsWindow::relabel()
{
    const MacCopy copy = m_root.copy();
    TextStyles::setChineseInterface(copy.isChinese());
    setLocale(QLocale(copy.isChinese() ? QStringLiteral("zh_CN") : QStringLiteral("en_US")));
    m_sidebar->setCopy(copy);
    if (m_pageForm)
        m_pageForm->setAccessibleName(copy.sectionTitle(m_root.selection().value()));
    m_updateView->retranslate();
    // The pages follow the language themselves; the placeholder is ours.
    if (m_pageIsPlaceholder)
        showPage(m_root.selection().value());
}

void QuillvaneSettingsWindow::presentOnboarding(bool showing)
{
    m_onboardingWaits = showing && !m_isPlaced;
    if (!showing) {
        if (Sheet *sheet = m_onboardingSheet) {
            // Forgotten at once: it is deleted later, and may be presented anew before.
            m_onboardingSheet = nullptr;
            m_onboardingGuard->release();
            m_onboardingGuard = nullptr;
            sheet->close();
        }
        return;
    }
    if (m_onboardingWaits || m_onboardingSheet || !m_pages.onboarding())
        return;
    QWidget *content = m_pages.onboarding()(m_context);
    m_onboardingSheet = Sheet::present(this, content, m_root.copy().text(SettingsWindowTexts::guideName), kOnboardingSize,
                                       Sheet::TitleBar::none);
    m_onboardingSheet->setObjectName(QStringLiteral("onboardingSheet"));
    m_onboardingSheet->setFixedSize(m_onboardingSheet->size());
    m_onboardingGuard = new OnboardingGuard(m_onboardingSheet);
    m_onboardingSheet->installEventFilter(m_onboardingGuard);
}

} // namespace quill
