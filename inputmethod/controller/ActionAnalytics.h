#pragma once

#include "inputmethod/controller/TextAction.h"
#include "shared/settings/AISettings.h"
#include "shared/telemetry/ProductAnalytics.h"

#include <QString>

#include <chrono>
#include <optional>

namespace quill {

// How long an action took, as the "latency_bucket" of its analytics event:
// whole milliseconds (truncated), "under_500ms", "500_1499ms",
// "1500_2999ms", "3000ms_plus"; "unknown" when it was not measured or the
// clock went backwards.
QString latencyBucket(std::optional<std::chrono::nanoseconds> elapsed);

// The one "conversion_finished" event of an action.
struct ConversionFinished {
    TextAction action = TextAction::convert;
    // "succeeded", "failed", "blocked" or "cancelled".
    QString outcome;
    QString errorCategory = QStringLiteral("unknown");
    std::optional<std::chrono::nanoseconds> elapsed;

    // Records it for the input method with the action's settings.
    void record(ProductAnalytics &analytics, const AISettings &settings) const;
};

} // namespace quill
