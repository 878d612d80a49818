#include "AIClientTextActions.h"

namespace quill {

AIClientTextActions::AIClientTextActions(AIClientServices services, ManagedAIConnectionWarmState &warmState,
                                         ActionSettingsCache &settings)
    : m_services(std::move(services)),
      m_warmState(warmState),
      m_settings(settings)
{
}

void AIClientTextActions::prepareForFocus()
{
    prepare(m_services, &m_warmState, &m_settings);
}

QCoro::Task<void> AIClientTextActions::prepare(AIClientServices services, ManagedAIConnectionWarmState *warmState,
                                               ActionSettingsCache *settings)
{
    // The read for the focus, once it has answered: focus changes in a burst
    // share one.
    AIActionSettings loaded = co_await settings->focusRead();
    // A stored credential is kept fresh whatever the road, ready for a
    // switch back to the managed one.
    if (loaded.managedCredential)
        services.refreshGate.refreshManagedCredentialIfDue(*loaded.managedCredential);
    // The own-key road has no gateway to warm.
    if (!loaded.settings.usesManagedCredential())
        co_return;
    OpenAIResponsesClient(std::move(loaded.settings), services, std::move(loaded.managedCredential))
        .prewarmManagedConnection(*warmState);
}

QCoro::Task<TextActionOutcome> AIClientTextActions::run(TextAction action, AIActionSettings settings, QString text,
                                                        std::optional<QString> context, CancellationToken cancellation)
{
    const OpenAIResponsesClient client(std::move(settings.settings), m_services, std::move(settings.managedCredential));
    switch (action) {
    case TextAction::convert: return client.convert(std::move(text), std::move(context), std::move(cancellation));
    case TextAction::polish: return client.polish(std::move(text), std::move(cancellation));
    case TextAction::explain: return client.explain(std::move(text), std::nullopt, std::move(cancellation));
    }
    return client.convert(std::move(text), std::move(context), std::move(cancellation));
}

} // namespace quill
