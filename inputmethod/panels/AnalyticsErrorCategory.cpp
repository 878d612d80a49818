/*
 * Turns a failed AI request into the short category string that analytics records. The type held
 * in the failure variant picks the path: an OpenAIClientError is sorted by its kind, an HttpError
 * only by whether it was cancelled.
 */
#include "AnalyticsErrorCategory.h"

namespace quill {

namespace {

QString categoryOf(const OpenAIClientError &error)
{
    using Kind = OpenAIClientError::Kind;
    switch (error.kind) {
    case Kind::managedCredentialUnavailable:
    case Kind::expiredAPIKey: return QStringLiteral("authentication");
    case Kind::invalidBaseURL:
    case Kind::missingAPIKey: return QStringLiteral("configuration");
    // The only kind that needs a second look, at the status: 401 and 403 join the expired key
    // under "authentication", while 429 or 500 falls through to "provider".
    case Kind::httpStatus:
        if (error.status == 401 || error.status == 403)
            return QStringLiteral("authentication");
        if (error.status == 402)
            return QStringLiteral("insufficient_credits");
        return QStringLiteral("provider");
    case Kind::invalidConversion:
    case Kind::emptyResponse:
    case Kind::unsafeModelOutput: return QStringLiteral("invalid_output");
    case Kind::consentRequired: return QStringLiteral("privacy");
    }
    return QStringLiteral("unknown");
}

} // namespace

QString analyticsErrorCategory(const AIClientFailure &failure)
{
    if (const auto *error = std::get_if<OpenAIClientError>(&failure))
        return categoryOf(*error);
    if (const auto *error = std::get_if<HttpError>(&failure))
        return error->kind == HttpErrorKind::cancelled ? QStringLiteral("unknown") : QStringLiteral("network");
    return QStringLiteral("unknown");
}

} // namespace quill
