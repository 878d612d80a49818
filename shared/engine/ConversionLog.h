#pragma once

#include "platform/log/Log.h"
#include "platform/text/Regex.h"

namespace quill {

// A check that guards what leaves for the model or reaches the user fails when
// one of its patterns ran out of its limits; this line says which and why.
// Only the check's name and the text's length are logged, never the text.
void logRegexLimit(const QString &check, RegexError error, qsizetype length);

} // namespace quill
