#pragma once

#include "inputmethod/controller/TextAction.h"
#include "platform/cancel/CancellationToken.h"
#include "shared/engine/OpenAIResponsesClient.h"
#include "shared/settings/AISettings.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quill {

// What the controllers ask of the conversion engine. One per process; the
// program's is AIClientTextActions, tests script their own.
class TextActionService {
public:
    virtual ~TextActionService() = default;

    // A field gained the focus: renews the managed credential when it is due
    // and warms the gateway's connection for the next action. Returns at once.
    virtual void prepareForFocus() = 0;

    // Runs one action on `text` with the settings read at its start:
    // convert (with its surrounding `context`), polish or explain.
    virtual QCoro::Task<TextActionOutcome> run(TextAction action, AISettings settings, QString text,
                                               std::optional<QString> context, CancellationToken cancellation) = 0;
};

} // namespace quill
