#pragma once

#include "platform/text/Regex.h"

#include <QString>

namespace quill {

// Removes reasoning blocks (<think>...</think>, <analysis ...>...</analysis>,
// <reasoning-x>...</reasoning-x>, any letter case) that stand at the very
// start of a model answer, one after the other, with the spaces and tabs and
// one line break after each. A text made of nothing but such blocks keeps its
// last block, so the later check for leftover reasoning tags
// (ConversionOutputValidator::reasoningTagPattern) refuses it. The result is
// not trimmed further.
//
// Fails only when a pattern ran out of its limits: that answer cannot be
// shown to be clean, so callers refuse it.
RegexResult<QString> stripLeadingReasoningBlocks(const QString &text);

} // namespace quill
