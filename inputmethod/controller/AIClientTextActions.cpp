#include "AIClientTextActions.h"

namespace quill {

AIClientTextActions::AIClientTextActions(AIClientServices services, ManagedAIConnectionWarmState &warmState)
    : m_services(std::move(services)),
      m_warmState(warmState)
{
}

void AIClientTextActions::prepareForFocus()
{
    m_services.refreshGate.refreshManagedCredentialIfDue();
    OpenAIResponsesClient(AISettings::load(m_services.context), m_services).prewarmManagedConnection(m_warmState);
}

QCoro::Task<TextActionOutcome> AIClientTextActions::run(TextAction action, AISettings settings, QString text,
                                                        std::optional<QString> context, CancellationToken cancellation)
{
    const OpenAIResponsesClient client(std::move(settings), m_services);
    switch (action) {
    case TextAction::convert: return client.convert(std::move(text), std::move(context), std::move(cancellation));
    case TextAction::polish: return client.polish(std::move(text), std::move(cancellation));
    case TextAction::explain: return client.explain(std::move(text), std::nullopt, std::move(cancellation));
    }
    return client.convert(std::move(text), std::move(context), std::move(cancellation));
}

} // namespace quill
