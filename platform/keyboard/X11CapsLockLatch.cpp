#include "platform/keyboard/X11CapsLockLatch.h"

#include "platform/keyboard/XkbConnection.h"
#include "platform/log/Loggers.h"

#include "platform/keyboard/XcbXkb.h"

namespace quill {

namespace {

bool isLocked(xcb_connection_t *connection)
{
    const XcbReply<xcb_xkb_get_state_reply_t> state(
        xcb_xkb_get_state_reply(connection, xcb_xkb_get_state(connection, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    return state && (state->lockedMods & XCB_MOD_MASK_LOCK) != 0;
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
    // libxcb, not Xlib: a server that goes away meanwhile fails the release,
    // where Xlib's default handler would end the process.
    const std::optional<XkbConnection> xkb = XkbConnection::open(*m_display);
    if (!xkb) {
        logs::capsLockF20Mapping().error(QStringLiteral("x11Display"), {{QStringLiteral("status"), QStringLiteral("unreachable")}});
        return CapsLockRelease::unsupported;
    }
    xcb_connection_t *connection = xkb->connection.get();
    if (!isLocked(connection))
        return CapsLockRelease::wasOff;
    xcb_xkb_latch_lock_state(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_MOD_MASK_LOCK, 0, 0, 0, 0, 0, 0);
    // The state read waits for the server's answer, which comes after our request.
    return isLocked(connection) ? CapsLockRelease::failed : CapsLockRelease::released;
}

} // namespace quill
