#include "platform/keyboard/X11CapsLockLatch.h"

#include "platform/log/Loggers.h"

// Xlib last: its macros (None, Bool, Status) would clash with Qt's headers.
#include <X11/XKBlib.h>

namespace quill {

namespace {

bool isLocked(Display *display)
{
    XkbStateRec state{};
    return XkbGetState(display, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask) != 0;
}

} // namespace

std::optional<QByteArray> X11CapsLockLatch::sessionDisplay(const QProcessEnvironment &environment)
{
    if (!environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()
        || environment.value(QStringLiteral("XDG_SESSION_TYPE")) == u"wayland")
        return std::nullopt;
    const QString display = environment.value(QStringLiteral("DISPLAY"));
    if (display.isEmpty())
        return std::nullopt;
    return display.toLocal8Bit();
}

CapsLockRelease X11CapsLockLatch::release()
{
    if (!m_display)
        return CapsLockRelease::unsupported;
    int event = 0, error = 0, reason = 0;
    int major = XkbMajorVersion, minor = XkbMinorVersion;
    Display *display = XkbOpenDisplay(m_display->constData(), &event, &error, &major, &minor, &reason);
    if (!display) {
        logs::capsLockF20Mapping().error(QStringLiteral("x11Display"), {{QStringLiteral("status"), QStringLiteral("unreachable")},
                                                                        {QStringLiteral("xkbReason"), QString::number(reason)}});
        return CapsLockRelease::unsupported;
    }
    CapsLockRelease result = CapsLockRelease::wasOff;
    if (isLocked(display)) {
        XkbLockModifiers(display, XkbUseCoreKbd, LockMask, 0);
        // XkbGetState waits for the server's answer, which comes after our request.
        result = isLocked(display) ? CapsLockRelease::failed : CapsLockRelease::released;
    }
    XCloseDisplay(display);
    return result;
}

} // namespace quill
