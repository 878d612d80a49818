#pragma once

#include "inputmethod/controller/ActionSettingsCache.h"
#include "inputmethod/controller/TextActionService.h"
#include "shared/engine/ManagedAIConnectionWarmState.h"

namespace quill {

// The text actions on the program's AI client: one OpenAIResponsesClient per
// action, built from the settings of that action and the program's services.
class AIClientTextActions final : public TextActionService {
public:
    // `services` refer to the program's; they, `warmState` and `settings`
    // outlive this. The focus-time preparation works from `settings`.
    AIClientTextActions(AIClientServices services, ManagedAIConnectionWarmState &warmState,
                        ActionSettingsCache &settings);

    void prepareForFocus() override;
    QCoro::Task<TextActionOutcome> run(TextAction action, AIActionSettings settings, QString text,
                                       std::optional<QString> context, CancellationToken cancellation) override;

private:
    static QCoro::Task<void> prepare(AIClientServices services, ManagedAIConnectionWarmState *warmState,
                                     ActionSettingsCache *settings);

    AIClientServices m_services;
    ManagedAIConnectionWarmState &m_warmState;
    ActionSettingsCache &m_settings;
};

} // namespace quill
