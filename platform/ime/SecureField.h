#pragma once

#include "platform/enums/EnumTable.h"
#include "platform/ime/InputPurpose.h"

#include <QString>
#include <QStringView>

#include <optional>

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
// focus: its role, the process it lives in, and the name of its application
// (empty when it gives none), and where the object answers on that bus.
struct AccessibleFocus {
    AccessibleRole role = AccessibleRole::unknown;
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
struct SecureFieldEvidence {
    // Declared since the focus-in; nothing until the client says.
    std::optional<InputPurpose> purpose;
    // The client's last window held bullets and nothing else.
    bool showsBullets = false;
    // The accessibility focus that came after the focus-in, and the process
    // of the window that was active then (_NET_WM_PID), where the desktop
    // names one.
    std::optional<AccessibleFocus> accessibleFocus;
    std::optional<qint64> activeWindowProcessId;

    // True when any rule says secret: a password role counts wherever the
    // focus may be this field's, the active window's process unknown
    // included. False when the purpose says otherwise, or a focus in the
    // active window's own process whose role is known and no password's;
    // nothing when nothing is known.
    std::optional<bool> isSecure() const;
    // The accessibility focus, where it may be read as this field: it may be
    // this field's, its role is no password's, and no rule says secret. One
    // rule with `isSecure`: what may be read is never secret. A role the
    // focus event could not tell (an application still starting up) is
    // asked again by every reading, which reads nothing unless the answer
    // comes within its deadline and is no password field's.
    std::optional<AccessibleFocus> readableFocus() const;
    // The client reported `text` as its window.
    void reported(QStringView text) { showsBullets = consistsOfBullets(text); }

    // U+25CF or U+2022 and nothing else: how fields show a hidden secret.
    static bool consistsOfBullets(QStringView text);

    bool operator==(const SecureFieldEvidence &) const = default;

private:
    // The accessibility focus may be this field's: where the desktop names
    // the active window's process, the focus is in it.
    bool focusMayBeThisField() const;
    bool focusIsInActiveWindow() const;
};

} // namespace quill
