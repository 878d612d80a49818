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

    // A field gained the focus: renews a stored managed credential that is
    // due and, on the managed road, warms the gateway's connection for the
    // next action. Returns at once; it works from the settings the focus
    // read without holding up the keys.
    virtual void prepareForFocus() = 0;

    // Runs one action on `text` with the settings and managed credential
    // it started from: convert (with its surrounding `context`), polish or
    // explain.
    virtual QCoro::Task<TextActionOutcome> run(TextAction action, AIActionSettings settings, QString text,
                                               std::optional<QString> context, CancellationToken cancellation) = 0;
};

} // namespace quill
