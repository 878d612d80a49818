#pragma once

#include "app/setup/RebuildingPage.h"
#include "app/shell/window/SettingsPageRegistry.h"

namespace quill {

// The privacy and about section: how text is processed, whether AI
// processing is on, the product usage data toggle, the web site's pages and
// the program's version.
class PrivacyAboutSettingsView final : public RebuildingPage {
public:
    explicit PrivacyAboutSettingsView(const SettingsPageContext &context, QWidget *parent = nullptr);

    bool analyticsConsentGranted() const { return m_analyticsConsentGranted; }
    void setAnalyticsConsent(bool granted);

protected:
    SettingsPage *build() override;

private:
    SettingsPageContext m_context;
    // Read once when the page is built; afterwards only the toggle changes it.
    bool m_analyticsConsentGranted;
};

} // namespace quill
