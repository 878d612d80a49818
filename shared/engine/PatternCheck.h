#pragma once

#include "shared/engine/ConversionLog.h"

namespace quill {

// Checks that guard what reaches the model or the user fail closed: a pattern
// that ran out of its limits fails the check, with a log line naming it.

// True when the pattern matches `text`, or could not finish.
bool matchesOrFails(const Regex &pattern, const QString &text, const QString &check);

// True when the two readings differ, or either could not finish.
template<class T>
bool readingsDiffer(const RegexResult<T> &source, const RegexResult<T> &output, const QString &check,
                    qsizetype length)
{
    for (const RegexResult<T> *reading : {&source, &output}) {
        if (!reading->has_value()) {
            logRegexLimit(check, reading->error(), length);
            return true;
        }
    }
    return *source != *output;
}

} // namespace quill
