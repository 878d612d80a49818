#pragma once

#include "platform/http/HttpError.h"
#include "platform/json/Json.h"
#include "platform/locale/TextPicker.h"
#include "shared/records/QuillvaneControlPlaneError.h"
#include "shared/settings/KeychainItemStore.h"

#include <QString>

#include <expected>
#include <variant>

namespace quill {

// What a control-plane call fails with: the client's own error, the
// transport's failure or a reader's or writer's failure, each passed on as it
// came.
using ControlPlaneFailure = std::variant<QuillvaneControlPlaneError, HttpError, json::DecodeError, JsonEncodeError>;

template<class T>
using ControlPlaneResult = std::expected<T, ControlPlaneFailure>;

// A keychain failure in the flows that also talk to the control plane; both
// of its kinds are kinds of this one.
ControlPlaneFailure controlPlaneFailure(const KeychainItemError &error);

// The text for the user in the interface language `texts` picks: a server's
// own message (or code) as it came, otherwise a text of ours for the
// transport's failure, the keychain's, or an unreadable or unwritable body.
QString describe(const ControlPlaneFailure &failure, const TextPicker &texts);

// The name of the failure's type ("QuillvaneControlPlaneError", "HttpError",
// "DecodeError", "JsonEncodeError"), for log lines that must not carry details.
QString errorTypeName(const ControlPlaneFailure &failure);

// The control-plane error in a failure, if that is what it holds.
const QuillvaneControlPlaneError *controlPlaneError(const ControlPlaneFailure &failure);
// True for a `server` error with that HTTP status (401: the session is gone).
bool isServerError(const ControlPlaneFailure &failure, int status);

} // namespace quill
