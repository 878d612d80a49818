#include "SettingsPages.h"

#include "app/shell/onboarding/widgets/MacOnboardingView.h"

namespace quill {

SettingsPageRegistry settingsPages()
{
    SettingsPageRegistry pages;
    pages.setOnboarding([](const SettingsPageContext &context) { return MacOnboardingView::make(context); });
    // Each page adds itself here, for example:
    //   pages.addPage(MacSettingsSection::conversion,
    //                 [](const SettingsPageContext &context) { return new ConversionSettingsView(context); });
    return pages;
}

} // namespace quill
