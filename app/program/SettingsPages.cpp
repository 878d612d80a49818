#include "SettingsPages.h"

namespace quill {

SettingsPageRegistry settingsPages()
{
    SettingsPageRegistry pages;
    // Each page adds itself here, for example:
    //   pages.addPage(MacSettingsSection::conversion,
    //                 [](const SettingsPageContext &context) { return new ConversionSettingsView(context); });
    //   pages.setOnboarding([](const SettingsPageContext &context) { return new MacOnboardingView(context); });
    return pages;
}

} // namespace quill
