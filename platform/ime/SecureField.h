#pragma once

#include "platform/ime/InputPurpose.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace quill {

// What the desktop's accessibility bus said of the object that took the
// focus: whether its role is "password text", the process it lives in, and
// the name of its application (empty when it gives none), and where the
// object answers on that bus.
struct AccessibleFocus {
    bool passwordText = false;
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
    // of the window that was active then (_NET_WM_PID): the focus is this
    // field's only when the two processes agree.
    std::optional<AccessibleFocus> accessibleFocus;
    std::optional<qint64> activeWindowProcessId;

    // True when any rule says secret; false when the purpose or a matching
    // accessibility focus says otherwise; nothing when nothing is known.
    std::optional<bool> isSecure() const;
    // The client reported `text` as its window.
    void reported(QStringView text) { showsBullets = consistsOfBullets(text); }

    // U+25CF or U+2022 and nothing else: how fields show a hidden secret.
    static bool consistsOfBullets(QStringView text);

    bool operator==(const SecureFieldEvidence &) const = default;
};

} // namespace quill
