#pragma once

#include "platform/enums/EnumTable.h"

#include <QStringList>

#include <expected>

namespace quill {

enum class KeyboardOptionError {
    // The desktop keeps its keyboard options somewhere we do not know.
    unsupported,
    // The stored list cannot be read, or holds an entry that is no option
    // name: such a list is never written back, since that would drop options.
    unreadable,
    // The desktop refused the new list (a locked key, a failing backend).
    notWritten,
};

inline constexpr EnumTable<KeyboardOptionError, 3> kKeyboardOptionErrorCases{{
    {KeyboardOptionError::unsupported, u"unsupported"},
    {KeyboardOptionError::unreadable, u"unreadable"},
    {KeyboardOptionError::notWritten, u"notWritten"},
}};
constexpr const auto &enumCases(KeyboardOptionError) { return kKeyboardOptionErrorCases; }

// The desktop's list of XKB options ("compose:ralt", "caps:escape"), in the
// user's order, as the desktop applies it to every keyboard of the session.
// Both programs use it: the input method silences Caps Lock while it is
// selected, and the application's uninstall gives the user's options back.
class KeyboardOptionStore {
public:
    virtual ~KeyboardOptionStore() = default;

    virtual std::expected<QStringList, KeyboardOptionError> options() = 0;
    // Replaces the whole list.
    virtual std::expected<void, KeyboardOptionError> setOptions(const QStringList &options) = 0;
    // Waits until the last write has reached the desktop's settings.
    virtual void flush() {}
};

// `stored` as an option list: every entry must be one option name (no blank,
// no comma that would join two options into one entry, nothing empty);
// otherwise the list counts as unreadable.
std::expected<QStringList, KeyboardOptionError> checkedKeyboardOptions(const QStringList &stored);

} // namespace quill
