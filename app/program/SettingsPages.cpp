/*
 * Fills a registry with functions that make the onboarding view and the settings pages, keyed by
 * section. No widget is made here: a view comes into being when its function is called with a
 * context. The functions capture nothing, so the returned registry holds no reference into this
 * call.
 */
#include "SettingsPages.h"

#include "app/account/AccountCreditsSettingsView.h"
#include "app/packs/LanguagePacksSettingsView.h"
#include "app/setup/ConversionSettingsView.h"
#include "app/setup/InputMethodSettingsView.h"
#include "app/setup/OverviewSettingsView.h"
#include "app/setup/PrivacyAboutSettingsView.h"
#include "app/setup/ReplacementDebugSettingsView.h"
#include "app/shell/onboarding/widgets/MacOnboardingView.h"

namespace quill {

SettingsPageRegistry settingsPages()
{
    SettingsPageRegistry pages;
    pages.setOnboarding([](const SettingsPageContext &context) { return MacOnboardingView::make(context); });
    pages.addPage(MacSettingsSection::overview,
                  [](const SettingsPageContext &context) { return new OverviewSettingsView(context); });
    pages.addPage(MacSettingsSection::inputMethod,
                  [](const SettingsPageContext &context) { return new InputMethodSettingsView(context); });
    pages.addPage(MacSettingsSection::conversion,
                  [](const SettingsPageContext &context) { return new ConversionSettingsView(context); });
    // This view takes the account store, the pack store and the copy instead of the whole context,
    // so anything more it comes to need must be passed here. The written return type makes the
    // lambda yield a plain QWidget pointer.
    pages.addPage(MacSettingsSection::languagePacks, [](const SettingsPageContext &context) -> QWidget * {
        return new LanguagePacksSettingsView(context.root.accountStore(), context.services().packStore(),
                                             context.copy());
    });
    pages.addPage(MacSettingsSection::account,
                  [](const SettingsPageContext &context) { return AccountCreditsSettingsView::make(context); });
    pages.addPage(MacSettingsSection::privacy,
                  [](const SettingsPageContext &context) { return new PrivacyAboutSettingsView(context); });
    // Not in the sidebar: shown only when the selection names it.
    pages.addPage(MacSettingsSection::replacementDebug, [](const SettingsPageContext &context) {
        // Each call builds its own store object over the settings suites, which the view receives
        // as a constructor argument.
        return new ReplacementDebugSettingsView(context.copy(), ReplacementDebugStore(context.services().settings.suites),
                                                context.services().scheduler);
    });
    return pages;
}

} // namespace quill
