#pragma once

#include "platform/http/HttpHeaders.h"

#include <QByteArray>

namespace quill {

struct HttpResponse {
    int status = 0;
    // The header fields of the final response (interim 1xx answers dropped).
    HttpHeaders headers;
    QByteArray body;

    bool isSuccess() const { return status >= 200 && status <= 299; }
    bool operator==(const HttpResponse &) const = default;
};

} // namespace quill
