#pragma once

#include "app/shell/kit/AccessibleFace.h"
#include "app/shell/kit/AlertPresenter.h"
#include "app/shell/kit/Sheet.h"
#include "app/shell/settingsview/ApplicationActivation.h"
#include "app/shell/settingsview/QuillvaneSettingsView.h"
#include "app/shell/window/SettingsPageRegistry.h"

#include <QPointer>
#include <QWidget>

#include <future>
#include <memory>

class QStackedWidget;

namespace quill {

class RequiredClientUpdateView;
class SettingsSidebar;

// The settings application's one window, titled "Quillvane": the update gate
// over the root's state. While the client policy requires an update it shows
// only the required-update screen; otherwise the sidebar (220 wide), a
// divider and the selected section's page, which takes the rest. The
// onboarding flow is presented over it as a sheet while the root says so,
// once the window is on screen (a sheet placed before the window manager has
// placed the window lands beside it); that sheet closes only through the
// flow's own ways out and has no title bar, so no close button.
//
// Its first show is the root's appearance. The selection lives in the root,
// so it survives the gate hiding the sidebar. A screen reader meets it as the
// application's frame (a plain top-level widget reads as a nameless filler).
class QuillvaneSettingsWindow : public QWidget, public AccessibleFace {
public:
    static constexpr QSize kDefaultSize{920, 680};
    static constexpr QSize kMinimumSize{860, 620};
    static constexpr QSize kOnboardingSize{760, 600};

    // `alerts`: the presenter pages ask; null makes one over this window.
    QuillvaneSettingsWindow(QuillvaneSettingsView &root, SettingsPageRegistry pages, ApplicationActivation &activation,
                            AlertPresenter *alerts = nullptr, QWidget *parent = nullptr);
    ~QuillvaneSettingsWindow() override;

    QuillvaneSettingsView &root() { return m_root; }
    SettingsSidebar *sidebar() const { return m_sidebar; }
    RequiredClientUpdateView *updateView() const { return m_updateView; }
    bool showsUpdateScreen() const;
    // The page of the selected section (a placeholder where none is registered).
    QWidget *currentPage() const { return m_page; }
    // The onboarding sheet while it is presented.
    Sheet *onboardingSheet() const { return m_onboardingSheet; }

    // The program's first show: the default size within the screen's free
    // area, and the window kept inside that area once it has been placed.
    void showFittedToScreen();
    // Shows the window in front (a second launch asked for it).
    void bringToFront();

    std::optional<QAccessible::Role> accessibleRole() const override { return QAccessible::Window; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class OnboardingGuard;

    void updateGate();
    void showPage(MacSettingsSection section);
    void relabel();
    void presentOnboarding(bool showing);
    // The window is on screen where the window manager put it.
    void placed();
    void fitToScreen();
    void renderSymbolsAhead();

    QuillvaneSettingsView &m_root;
    SettingsPageRegistry m_pages;
    std::unique_ptr<AlertPresenter> m_ownAlerts;
    SettingsPageContext m_context;
    QStackedWidget *m_gate;
    SettingsSidebar *m_sidebar;
    QWidget *m_detail;
    RequiredClientUpdateView *m_updateView;
    QPointer<QWidget> m_page;
    // The page's holder, named by its section.
    QPointer<QWidget> m_pageForm;
    bool m_pageIsPlaceholder = false;
    QPointer<Sheet> m_onboardingSheet;
    OnboardingGuard *m_onboardingGuard = nullptr;
    bool m_isPlaced = false;
    bool m_fitsScreen = false;
    bool m_onboardingWaits = false;
    std::future<void> m_symbolsAhead;
};

} // namespace quill
