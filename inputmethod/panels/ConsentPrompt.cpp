/*
 * Words the consent alert and puts the consent check in front of an AI action.
 */
#include "ConsentPrompt.h"

#include "inputmethod/panels/PanelTexts.h"

namespace quill {

ConsentAlertContent consentAlertContent(ServiceMode mode, const TextPicker &texts)
{
    // Only customKey gets the own-key body; every other mode gets the managed one.
    const BilingualText &body =
        mode == ServiceMode::customKey ? PanelTexts::consentBodyOwnKey : PanelTexts::consentBodyManaged;
    return {texts(PanelTexts::consentTitle), texts(body), texts(PanelTexts::consentAllow),
            texts(PanelTexts::consentNotNow)};
}

// Settings and context are taken by value, so the coroutine keeps its own copies while it waits;
// the prompt is a reference and must outlive the wait.
QCoro::Task<bool> confirmAIDataConsent(AISettings settings, SettingsContext context, ConsentPrompt &prompt)
{
    if (AIDataConsent::isGranted(context))
        co_return true;
    ConsentAlertContent content = consentAlertContent(settings.serviceMode, context.texts());
    const bool allowed = co_await prompt.ask(std::move(content));
    if (allowed)
        AIDataConsent::grant(context);
    co_return allowed;
}

} // namespace quill
