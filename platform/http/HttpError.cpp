/*
 * Turns an error kind into one fixed English sentence, leaving the technical detail out of the
 * text.
 */
#include "HttpError.h"

namespace quill {

QString HttpError::description() const
{
    // Without a default label, compilers that check enum switches can warn when a new kind has no
    // text here.
    switch (kind) {
    case HttpErrorKind::timedOut: return QStringLiteral("The request timed out.");
    case HttpErrorKind::cannotConnect: return QStringLiteral("Could not connect to the server.");
    case HttpErrorKind::connectionClosed: return QStringLiteral("The network connection was lost.");
    case HttpErrorKind::tlsFailure: return QStringLiteral("A secure connection to the server could not be made.");
    case HttpErrorKind::responseTooLarge: return QStringLiteral("The server's answer was too large.");
    case HttpErrorKind::refusedByPolicy: return QStringLiteral("The request was refused because it would not be sent securely.");
    case HttpErrorKind::invalidRequest: return QStringLiteral("The request is not valid.");
    case HttpErrorKind::cancelled: return QStringLiteral("The request was cancelled.");
    // Leaves the switch for the general sentence, which also covers a value outside the
    // enumerators.
    case HttpErrorKind::other: break;
    }
    return QStringLiteral("The request failed.");
}

} // namespace quill
