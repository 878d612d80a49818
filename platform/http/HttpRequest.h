#pragma once

#include "platform/http/HttpHeaders.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <optional>

namespace quill {

inline constexpr qint64 kDefaultMaxResponseBytes = 8 * 1024 * 1024;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    // Sent exactly in this order. The transport adds only what HTTP itself
    // needs (Host, Content-Length); it adds no Accept, Content-Type or cookie.
    HttpHeaders headers;
    std::optional<QByteArray> body;
    // The request fails when this long passes without any progress (connecting,
    // sending or receiving).
    std::chrono::milliseconds timeout{60'000};
    // A response body larger than this fails the request.
    qint64 maxResponseBytes = kDefaultMaxResponseBytes;
    // The server is known to speak HTTP/3: try it from the first connection,
    // falling back to HTTP/2 or 1.1. Ignored by a libcurl built without HTTP/3.
    bool mayUseHttp3 = false;

    bool operator==(const HttpRequest &) const = default;
};

} // namespace quill
