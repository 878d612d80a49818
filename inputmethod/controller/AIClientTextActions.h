#pragma once

#include "inputmethod/controller/TextActionService.h"
#include "shared/engine/ManagedAIConnectionWarmState.h"

namespace quill {

// The text actions on the program's AI client: one OpenAIResponsesClient per
// action, built from the settings of that action and the program's services.
class AIClientTextActions final : public TextActionService {
public:
    // `services` refer to the program's; they and `warmState` outlive this.
    AIClientTextActions(AIClientServices services, ManagedAIConnectionWarmState &warmState);

    void prepareForFocus() override;
    QCoro::Task<TextActionOutcome> run(TextAction action, AIActionSettings settings, QString text,
                                       std::optional<QString> context, CancellationToken cancellation) override;

private:
    static QCoro::Task<void> prepare(AIClientServices services, ManagedAIConnectionWarmState *warmState);

    AIClientServices m_services;
    ManagedAIConnectionWarmState &m_warmState;
};

} // namespace quill
