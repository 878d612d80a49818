/*
 * Accepts or rejects a stored option list as a whole: one bad entry makes the entire list
 * unreadable, and a good list comes back unchanged.
 */
#include "KeyboardOptionStore.h"

#include <algorithm>

namespace quill {

namespace {

// XKB option names are ASCII: "grp:alt_shift_toggle", "compose:caps-altgr".
bool isOptionCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
           || c == u':' || c == u'-' || c == u'+' || c == u'.';
}

} // namespace

std::expected<QStringList, KeyboardOptionError> checkedKeyboardOptions(const QStringList &stored)
{
    for (const QString &option : stored) {
        // all_of holds for an empty string, so emptiness needs its own test.
        if (option.isEmpty() || !std::all_of(option.begin(), option.end(), isOptionCharacter))
            return std::unexpected(KeyboardOptionError::unreadable);
    }
    return stored;
}

} // namespace quill
