#pragma once

#include "shared/settings/AISettings.h"

namespace quill {

// The own-key connection of a settings value: base URL, model, key, chosen
// provider, and every provider's profile and key (with the providers whose
// stored key could not be read, which belong to the keys). The window keeps
// these as they were last accepted until a connection check accepts new
// ones; every other field is stored as soon as it changes.
namespace ConnectionFields {

bool equal(const AISettings &a, const AISettings &b);
// `value` with the connection of `accepted`.
AISettings withConnectionOf(AISettings value, const AISettings &accepted);

} // namespace ConnectionFields

} // namespace quill
