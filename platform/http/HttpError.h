#pragma once

#include "platform/enums/EnumTable.h"

#include <QString>

namespace quill {

enum class HttpErrorKind {
    timedOut,          // no progress within the request's time-out
    cannotConnect,     // name lookup or connect failed
    connectionClosed,  // the peer closed or reset the connection before a whole answer
    tlsFailure,        // handshake or certificate verification failed
    responseTooLarge,  // the body passed the request's size cap
    refusedByPolicy,   // not http(s), or a credential bound for a non-loopback http host
    invalidRequest,    // the URL, method or a header field cannot be sent as given
    cancelled,
    other,
};

// The case names ("timedOut", ...), as log lines and analytics events carry them.
inline constexpr EnumTable<HttpErrorKind, 9> kHttpErrorKindCases{{
    {HttpErrorKind::timedOut, u"timedOut"},
    {HttpErrorKind::cannotConnect, u"cannotConnect"},
    {HttpErrorKind::connectionClosed, u"connectionClosed"},
    {HttpErrorKind::tlsFailure, u"tlsFailure"},
    {HttpErrorKind::responseTooLarge, u"responseTooLarge"},
    {HttpErrorKind::refusedByPolicy, u"refusedByPolicy"},
    {HttpErrorKind::invalidRequest, u"invalidRequest"},
    {HttpErrorKind::cancelled, u"cancelled"},
    {HttpErrorKind::other, u"other"},
}};
constexpr const auto &enumCases(HttpErrorKind) { return kHttpErrorKindCases; }

// A transfer that produced no HTTP answer. Statuses of any value are answers,
// never errors of the transport.
struct HttpError {
    HttpErrorKind kind = HttpErrorKind::other;
    // Technical detail for diagnostics (the library's message); never holds
    // header values or bodies.
    QString detail;

    // English text for the user or a log.
    QString description() const;
    bool operator==(const HttpError &) const = default;
};

} // namespace quill
