#pragma once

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

// The case name ("timedOut", ...), for log lines.
QString httpErrorKindName(HttpErrorKind kind);

} // namespace quill
