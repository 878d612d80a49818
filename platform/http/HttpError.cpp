#include "HttpError.h"

namespace quill {

QString httpErrorKindName(HttpErrorKind kind)
{
    switch (kind) {
    case HttpErrorKind::timedOut: return QStringLiteral("timedOut");
    case HttpErrorKind::cannotConnect: return QStringLiteral("cannotConnect");
    case HttpErrorKind::connectionClosed: return QStringLiteral("connectionClosed");
    case HttpErrorKind::tlsFailure: return QStringLiteral("tlsFailure");
    case HttpErrorKind::responseTooLarge: return QStringLiteral("responseTooLarge");
    case HttpErrorKind::refusedByPolicy: return QStringLiteral("refusedByPolicy");
    case HttpErrorKind::invalidRequest: return QStringLiteral("invalidRequest");
    case HttpErrorKind::cancelled: return QStringLiteral("cancelled");
    case HttpErrorKind::other: break;
    }
    return QStringLiteral("other");
}

QString HttpError::description() const
{
    switch (kind) {
    case HttpErrorKind::timedOut: return QStringLiteral("The request timed out.");
    case HttpErrorKind::cannotConnect: return QStringLiteral("Could not connect to the server.");
    case HttpErrorKind::connectionClosed: return QStringLiteral("The network connection was lost.");
    case HttpErrorKind::tlsFailure: return QStringLiteral("A secure connection to the server could not be made.");
    case HttpErrorKind::responseTooLarge: return QStringLiteral("The server's answer was too large.");
    case HttpErrorKind::refusedByPolicy: return QStringLiteral("The request was refused because it would not be sent securely.");
    case HttpErrorKind::invalidRequest: return QStringLiteral("The request is not valid.");
    case HttpErrorKind::cancelled: return QStringLiteral("The request was cancelled.");
    case HttpErrorKind::other: break;
    }
    return QStringLiteral("The request failed.");
}

} // namespace quill
