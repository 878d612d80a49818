/*
 * Runs one pattern over a text and reads an unfinished search as a logged match.
 */
#include "PatternCheck.h"

namespace quill {

bool matchesOrFails(const Regex &pattern, const QString &text, const QString &check)
{
    const auto found = pattern.contains(text);
    if (!found) {
        logRegexLimit(check, found.error(), text.size());
        return true;
    }
    return *found;
}

} // namespace quill
