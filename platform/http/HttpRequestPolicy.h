#pragma once

#include "platform/http/HttpError.h"
#include "platform/http/HttpRequest.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace quill {

// The parts of a request's URL that the rules below look at, as the library
// that sends the request parsed them.
struct HttpTarget {
    QString scheme;     // lower case
    QString host;       // an IPv6 address with or without brackets
    bool hasUserInfo = false;
};

// 127.0.0.0/8 in dotted-quad form, ::1 and "localhost".
bool isLoopbackHost(const QString &host);

// Whether a key or token may be sent to this URL: https, or plain http to a
// loopback host, and a host in either case. For checks made before a request
// is built; the transport applies the same rule to what it sends.
bool mayCarryCredential(const QUrl &url);

// A header field value that can be sent as given: any visible byte, blanks
// and tabs, but no control character (a CR or LF would end the field and
// start another).
bool isHttpFieldValue(const QByteArray &value);

// A request carries a credential when it has an "Authorization" field or a
// user name in its URL.
bool carriesCredential(const HttpRequest &request, const HttpTarget &target);

// Checks run before anything is sent: only http and https; a credential goes
// over https, or over http to a loopback host only; the method and the header
// fields must be sendable as given (no line breaks smuggled into a field).
std::optional<HttpError> checkRequestPolicy(const HttpRequest &request, const HttpTarget &target);

} // namespace quill
