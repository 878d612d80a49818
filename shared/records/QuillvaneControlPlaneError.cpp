/*
 * Builds the four kinds of control-plane error and turns each into the text for the user. The
 * factories fill just the fields that belong to their kind and leave the others at 0, empty or
 * absent, so that equal errors also compare equal.
 */
#include "QuillvaneControlPlaneError.h"

namespace quill {

QuillvaneControlPlaneError QuillvaneControlPlaneError::keychain(int32_t status)
{
    // The status shares its field with HTTP statuses, which is why isServer tests the kind first.
    return {Kind::keychain, status, {}, std::nullopt};
}

QuillvaneControlPlaneError QuillvaneControlPlaneError::server(int32_t httpStatus, QString code,
                                                              std::optional<QString> message)
{
    return {Kind::server, httpStatus, std::move(code), std::move(message)};
}

QuillvaneControlPlaneError QuillvaneControlPlaneError::invalidBuild()
{
    return {Kind::invalidBuild, 0, {}, std::nullopt};
}

QuillvaneControlPlaneError QuillvaneControlPlaneError::invalidResponse()
{
    return {Kind::invalidResponse, 0, {}, std::nullopt};
}

QString QuillvaneControlPlaneError::description() const
{
    switch (kind) {
    case Kind::keychain:
        // keychain(-5) reads "Secure storage failed (-5)."
        return QStringLiteral("Secure storage failed (") + QString::number(status) + QStringLiteral(").");
    case Kind::server:
        if (message && !message->isEmpty())
            return *message;
        return code;
    case Kind::invalidBuild:
        return QStringLiteral("The app build number is invalid.");
    case Kind::invalidResponse:
        return QStringLiteral("The server returned an invalid response.");
    }
    // Reached only when kind holds a value outside the enumerators.
    return {};
}

} // namespace quill
