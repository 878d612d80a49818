#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace quill {

// The toolkit tags of client names, folded to one spelling each: the keys of
// learned records and host sets are written with these.
namespace HostToolkit {
inline const QString gtk3 = QStringLiteral("gtk3");
inline const QString gtk4 = QStringLiteral("gtk4");
inline const QString qt = QStringLiteral("qt");
inline const QString xim = QStringLiteral("xim");
inline const QString glfw = QStringLiteral("glfw");
// GNOME Shell's one client, which relays every native Wayland application.
inline const QString gnomeShell = QStringLiteral("gnome-shell");
} // namespace HostToolkit

// Which application a text client belongs to, read from the name the client
// gives the input-method framework ("gtk3-im:gedit"): the toolkit before the
// first ":" and the application after it. Names that name no application
// ("QIBusInputContext", "gtk3-im:(4242)") have no identifier.
struct HostIdentifier {
    // Folded ("gtk3", "qt", ...; see HostToolkit); a tag we do not know is
    // kept as the client sent it.
    QString toolkit;
    std::optional<QString> identifier;

    // The key the host's learned record is kept under: its identifier, else
    // "unknown:" and the toolkit, so that unnamed clients of different
    // toolkits learn apart, else "unknown". Each part counts as
    // normalizedSurfaceKey gives it.
    QString surfaceKey() const;

    bool operator==(const HostIdentifier &) const = default;
};

// Outside input: names that are empty, overlong or hold control characters
// give an empty toolkit and no identifier. Qt and XIM clients never name
// their application, and GNOME Shell's client stands for every native
// Wayland application; for them `desktopName`, the name the desktop gives
// the application (the instance part of the focused window's WM_CLASS, the
// application the accessibility bus names), stands in, lower-cased.
HostIdentifier hostIdentifier(QStringView clientName, std::optional<QStringView> desktopName = std::nullopt);

// The form in which a host key is stored and compared: trimmed of white space
// and line breaks, and empty when it holds a control or format character or
// an unpaired surrogate. No host identifier carries one, and such a key need
// not read back as written (Qt's JSON reader drops a leading U+FEFF from a
// string; its writer turns a lone surrogate into U+FFFD).
QString normalizedSurfaceKey(const QString &key);

// A toolkit whose way of counting text positions we know (GTK counts code
// points, Qt UTF-16 units). Positions from any other client are trusted only
// while its text holds no character outside the Basic Multilingual Plane,
// where the two ways agree.
bool isKnownToolkit(QStringView toolkit);

} // namespace quill
