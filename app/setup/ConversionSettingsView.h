#pragma once

#include "app/setup/RebuildingPage.h"
#include "app/shell/window/SettingsPageRegistry.h"

namespace quill {

// The conversion section: the AI-processing consent, the output languages
// and the options of the enabled ones. Language choices go through the
// window's settings binding; the consent is stored at once.
class ConversionSettingsView final : public RebuildingPage {
public:
    explicit ConversionSettingsView(const SettingsPageContext &context, QWidget *parent = nullptr);

    bool isAccentRepairExpanded() const { return m_accentExpanded; }

protected:
    SettingsPage *build() override;

private:
    QWidget *languageRow(InputLanguage language);
    void setConsent(bool on);

    SettingsPageContext m_context;
    bool m_accentExpanded = false;
    bool m_optionsExpanded = false;
};

} // namespace quill
