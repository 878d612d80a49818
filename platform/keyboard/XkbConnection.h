#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

struct xcb_connection_t;

namespace quill {

// An X connection, closed once its last holder lets go.
using XcbConnection = std::shared_ptr<xcb_connection_t>;

// A reply of libxcb, which the caller frees.
struct XcbFree {
    void operator()(void *reply) const { std::free(reply); }
};
template<class Reply>
using XcbReply = std::unique_ptr<Reply, XcbFree>;

// A connection to the X server of `display` whose XKB extension is in use,
// and the code of XKB's events there.
struct XkbConnection {
    XcbConnection connection;
    std::uint8_t firstEvent = 0;

    // Nothing when the server cannot be reached or has no XKB. Waits for the
    // server's answers (a grab or a stopped server holds the caller).
    static std::optional<XkbConnection> open(const QByteArray &display);
};

} // namespace quill
