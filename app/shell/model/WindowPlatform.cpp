/*
 * Reads the session's environment variables and returns xcb only when every condition for it
 * holds.
 */
#include "WindowPlatform.h"

namespace quill::WindowPlatform {

QString choose(const QProcessEnvironment &environment)
{
    if (!environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty()
        || environment.value(QStringLiteral("DISPLAY")).isEmpty())
        return {};
    // Either variable is enough, so a session that leaves XDG_SESSION_TYPE unset is still
    // recognised by its WAYLAND_DISPLAY.
    const bool wayland = environment.value(QStringLiteral("XDG_SESSION_TYPE")) == u"wayland"
        || !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    // "GNOME", "ubuntu:GNOME", "GNOME-Classic:GNOME": mutter places the windows.
    const bool gnome = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(u':').contains(u"GNOME");
    return wayland && gnome ? QStringLiteral("xcb") : QString();
}

} // namespace quill::WindowPlatform
