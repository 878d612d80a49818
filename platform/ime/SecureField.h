#pragma once

#include "platform/enums/EnumTable.h"
#include "platform/ime/InputPurpose.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace quill {

// What an accessible object's role says of a secret: nothing, where the
// object did not say its role in time; that it is a password field ("password
// text"); or that it is another kind of object.
enum class AccessibleRole { unknown, passwordText, other };

inline constexpr EnumTable<AccessibleRole, 3> kAccessibleRoleCases{{
    {AccessibleRole::unknown, u"unknown"},
    {AccessibleRole::passwordText, u"passwordText"},
    {AccessibleRole::other, u"other"},
}};
constexpr const auto &enumCases(AccessibleRole) { return kAccessibleRoleCases; }

// What the desktop's accessibility bus said of the object that took the
// focus: its role, whether it takes text, the process it lives in, and the
// name of its application (empty when it gives none), and where the object
// answers on that bus.
struct AccessibleFocus {
    AccessibleRole role = AccessibleRole::unknown;
    // AT-SPI's "editable" state: a field has it; a frame, a window, a menu or
    // a panel does not. Nothing where the object did not say in time.
    std::optional<bool> editable;
    qint64 processId = 0;
    QString applicationName;
    QString busName;
    QString objectPath;

    bool operator==(const AccessibleFocus &) const = default;
};

// What is known of one input context's field since its focus-in, for telling
// whether it takes a secret. Toolkits differ: some declare the password
// purpose, some declare nothing and show bullets, some declare nothing and
// pass the plain secret along (Qt 6), which only the accessibility bus can
// tell, and only while the application is on it.
//
// Any process on that bus may send focus events, and an application sends
// them for objects other than its fields (its frame when its window is
// activated). So what the bus said of this field's secrecy stays until the
// field's own application moves the focus to another text object: no focus
// of another process, of an object that takes no text, or of one that could
// not say what it is, clears it.
struct SecureFieldEvidence {
    // Processes whose password fields are remembered at most; beyond that the
    // field counts as secret until its next focus-in.
    static constexpr std::size_t kMaxPasswordProcesses = 16;

    // Declared since the focus-in; nothing until the client says.
    std::optional<InputPurpose> purpose;
    // The client's last window held bullets and nothing else.
    bool showsBullets = false;

    // The accessibility bus says `focus` took the focus, while
    // `activeWindowProcessId` owns the active window (_NET_WM_PID), where the
    // desktop names one.
    void accessibleFocusChanged(const AccessibleFocus &focus, std::optional<qint64> activeWindowProcessId);
    // The active window, read again: a password field's window may become
    // the active one a moment after its focus.
    void activeWindowChanged(std::optional<qint64> activeWindowProcessId);
    // True when any rule says secret: the purpose, bullets, or a password
    // focus since the focus-in that was, when it came or since, in the active
    // window's process or with that process unknown, and that its application
    // has not moved on from. False when the purpose says otherwise, or the
    // newest text object's focus is in the active window's own process and no
    // password field's; nothing when nothing is known.
    std::optional<bool> isSecure() const;
    // The newest focus of a text object (or of one that could not say), where
    // it may be read as this field: it may be this field's, its role is no
    // password's, and no rule says secret. One rule with `isSecure`: what may
    // be read is never secret. A role the focus event could not tell (an
    // application still starting up) is asked again by every reading, which
    // reads nothing unless the answer comes within its deadline and is no
    // password field's.
    std::optional<AccessibleFocus> readableFocus() const;
    // The client reported `text` as its window.
    void reported(QStringView text) { showsBullets = consistsOfBullets(text); }

    // U+25CF or U+2022 and nothing else: how fields show a hidden secret.
    static bool consistsOfBullets(QStringView text);

    bool operator==(const SecureFieldEvidence &) const = default;

private:
    // A process whose password field had the focus since the focus-in.
    struct PasswordFocus {
        qint64 processId = 0;
        // It was in the active window's process, or that was unknown, when
        // it came or at a later look: this field's, as far as can be told.
        bool thisField = false;
        bool operator==(const PasswordFocus &) const = default;
    };

    // A focus of `processId` may be this field's: where the desktop names the
    // active window's process, it is that one.
    bool mayBeThisField(qint64 processId) const;
    void notePassword(qint64 processId);

    std::optional<AccessibleFocus> m_focus;
    std::optional<qint64> m_activeWindowProcessId;
    std::vector<PasswordFocus> m_passwords;
    // More processes said password than are remembered.
    bool m_tooManyPasswords = false;
};

} // namespace quill
