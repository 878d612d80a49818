#pragma once

#include "platform/http/HttpError.h"
#include "platform/json/Json.h"
#include "shared/account/records/QuillvaneControlPlaneError.h"

#include <QString>

#include <expected>
#include <variant>

namespace quill {

// A value that the JSON writer cannot write (a number that is not finite);
// names the key, never the value.
struct JsonEncodeError {
    QString path;
    bool operator==(const JsonEncodeError &) const = default;
};

// What a control-plane call fails with: the client's own error, the
// transport's failure or a reader's or writer's failure, each passed on as it
// came.
using ControlPlaneFailure = std::variant<QuillvaneControlPlaneError, HttpError, json::DecodeError, JsonEncodeError>;

template<class T>
using ControlPlaneResult = std::expected<T, ControlPlaneFailure>;

// English text for the user: the control-plane error's own description, the
// transport's, or a fixed text for an unreadable or unwritable body.
QString describe(const ControlPlaneFailure &failure);

// The control-plane error in a failure, if that is what it holds.
const QuillvaneControlPlaneError *controlPlaneError(const ControlPlaneFailure &failure);
// True for a `server` error with that HTTP status (401: the session is gone).
bool isServerError(const ControlPlaneFailure &failure, int status);

} // namespace quill
