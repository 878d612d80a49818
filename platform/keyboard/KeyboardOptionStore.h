#pragma once

#include "platform/enums/EnumTable.h"

#include <QStringList>

#include <chrono>
#include <expected>
#include <functional>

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

// What the desktop's settings answered to the last write: their own answer,
// never a comparison with the list, which anyone may have changed since.
enum class OptionListSave {
    // They took the last list written (or nothing was written).
    saved,
    // They refused the last write or never received it: the list reads as
    // it did before it.
    notSaved,
    // Not answered yet: the list reads as written, and may still go back.
    unanswered,
};

inline constexpr EnumTable<OptionListSave, 3> kOptionListSaveCases{{
    {OptionListSave::saved, u"saved"},
    {OptionListSave::notSaved, u"notSaved"},
    {OptionListSave::unanswered, u"unanswered"},
}};
constexpr const auto &enumCases(OptionListSave) { return kOptionListSaveCases; }

// How long a program that gives the user's list back waits for the desktop's
// settings to save it: they answer within milliseconds, and a session that
// ends or a stalled settings service must not hold the program much longer.
inline constexpr std::chrono::milliseconds kOptionListSaveWait{3000};

// The desktop's list of XKB options ("compose:ralt", "caps:escape"), in the
// user's order, as the desktop applies it to every keyboard of the session.
// Both programs use it: the input method silences Caps Lock while it is
// selected, and the application's uninstall gives the user's options back.
class KeyboardOptionStore {
public:
    virtual ~KeyboardOptionStore() = default;

    virtual std::expected<QStringList, KeyboardOptionError> options() = 0;
    // Replaces the whole list. The desktop saves it later (flush).
    virtual std::expected<void, KeyboardOptionError> setOptions(const QStringList &options) = 0;
    // Waits at most `wait` (zero: not at all) until the desktop's settings
    // have answered every write so far, and says whether the last one was
    // saved. A list that is not saved yet is lost if the session ends first.
    virtual OptionListSave flush(std::chrono::milliseconds wait) = 0;
    // `changed` runs on the main thread when another writer (the user, the
    // settings application, another process of ours) may have changed the
    // list; null stops it.
    virtual void setChangeHandler(std::function<void()> changed) = 0;
};

// `stored` as an option list: every entry must be one option name (no blank,
// no comma that would join two options into one entry, nothing empty);
// otherwise the list counts as unreadable.
std::expected<QStringList, KeyboardOptionError> checkedKeyboardOptions(const QStringList &stored);

} // namespace quill
