#pragma once

#include "app/shell/kit/AlertPresenter.h"
#include "app/shell/model/MacSettingsSection.h"
#include "app/shell/settingsview/ApplicationActivation.h"
#include "app/shell/settingsview/QuillvaneSettingsView.h"

#include <QMap>
#include <QWidget>

#include <functional>

namespace quill {

// What a page of the settings window is built with: the window's root (the
// settings binding, the selection, the stored interface language, the
// account store, the system state, the callbacks of the account and
// input-method pages), the services, the window's alert presenter and the
// application's activation.
//
// A page reads its texts from `copy()` and observes
// `root.interfaceLanguageRaw()` to re-read them when the language changes.
// It edits the settings only through `root.settings()`, which stores and
// announces each change; it never saves them itself (except the account page
// after a passed connection check, which then calls
// `root.connectionVerified`).
struct SettingsPageContext {
    QuillvaneSettingsView &root;
    AlertPresenter &alerts;
    ApplicationActivation &activation;

    const SettingsAppServices &services() const { return root.services(); }
    MacCopy copy() const { return root.copy(); }
};

// Builds a page. The window builds its section's page each time the section
// is shown and deletes it when another one is (so a page's own state starts
// afresh every time it is shown, and what it started stops with it); the
// window owns what the factory returns.
using SettingsPageFactory = std::function<QWidget *(const SettingsPageContext &context)>;

// The pages of the settings window, one per section, and the onboarding
// flow presented over it. A section without a page shows a placeholder;
// without an onboarding flow nothing is presented.
class SettingsPageRegistry {
public:
    // The page of `section`; a second call for a section replaces the first.
    // The sidebar's row (title, symbol) is the section's own.
    void addPage(MacSettingsSection section, SettingsPageFactory factory) { m_pages.insert(section, std::move(factory)); }
    // The onboarding sheet's content; it leaves through
    // `root.openSectionFromOnboarding`, `root.dismissOnboarding` or
    // `root.completeOnboarding`.
    void setOnboarding(SettingsPageFactory factory) { m_onboarding = std::move(factory); }

    const SettingsPageFactory *page(MacSettingsSection section) const
    {
        const auto it = m_pages.constFind(section);
        return it == m_pages.constEnd() ? nullptr : &*it;
    }
    const SettingsPageFactory &onboarding() const { return m_onboarding; }

private:
    QMap<MacSettingsSection, SettingsPageFactory> m_pages;
    SettingsPageFactory m_onboarding;
};

} // namespace quill
