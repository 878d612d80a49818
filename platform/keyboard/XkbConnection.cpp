/*
 * Connects to an X server and hands the connection over only after XKB's version handshake
 * succeeds.
 */
#include "platform/keyboard/XkbConnection.h"

#include "platform/keyboard/XcbXkb.h"

namespace quill {

std::optional<XkbConnection> XkbConnection::open(const QByteArray &display)
{
    // Made even when it fails, and closed all the same.
    XcbConnection connection(xcb_connect(display.constData(), nullptr), xcb_disconnect);
    xcb_connection_t *c = connection.get();
    if (xcb_connection_has_error(c))
        return std::nullopt;
    // libxcb owns this cached reply, so it must not be freed, unlike the one below.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_xkb_id);
    if (!extension || !extension->present)
        return std::nullopt;
    // The server refuses other XKB requests from a client that has not sent this first.
    const XcbReply<xcb_xkb_use_extension_reply_t> used(
        xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    if (!used || !used->supported)
        return std::nullopt;
    return XkbConnection{std::move(connection), extension->first_event};
}

} // namespace quill
