#pragma once

#include "shared/engine/OpenAIClientError.h"

#include <QString>

namespace quill {

// The "error_category" a failed action reports to product analytics:
// "network", "configuration", "authentication", "insufficient_credits",
// "provider", "invalid_output", "privacy" or "unknown". A transfer that was
// cancelled is no network failure: it is "unknown".
QString analyticsErrorCategory(const AIClientFailure &failure);

} // namespace quill
