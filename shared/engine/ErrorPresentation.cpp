/*
 * Turns a failed request into what the user is shown: two texts in the chosen language, an English
 * detail and the kind of failure. The choice narrows in steps, from the type held by the variant,
 * to the client error's kind, to the HTTP status. Each path ends in one row that names a long and
 * a short constant. The language is applied only once the row is known, so the tables themselves
 * are language-free.
 */
#include "ErrorPresentation.h"

#include "shared/engine/ErrorPresentationTexts.h"

namespace quill {
namespace {

namespace texts = ErrorPresentationTexts;
using Kind = ErrorPresentation::FailureKind;
using ErrorKind = OpenAIClientError::Kind;

// One row of the presentation table.
struct Row {
    Kind kind;
    // Both references bind to namespace-scope constants, which outlive each row; a temporary here
    // would dangle once the row is returned.
    const BilingualText &message;
    const BilingualText &keyboardMessage;
};

Row rowForStatus(int status, const APIServiceError &error)
{
    // Spent credits read the same whatever status the service chose for them.
    if (mentionsBudget(error))
        return {Kind::aiService, texts::usageExhausted, texts::usageExhaustedShort};
    switch (status) {
    case 401: return {Kind::aiService, texts::apiKeyUnusable, texts::invalidAPIKeyShort};
    case 403: return {Kind::aiService, texts::modelNotAllowed, texts::modelUnavailableShort};
    case 404: return {Kind::aiService, texts::modelNotFound, texts::checkModelSettingsShort};
    case 429: return {Kind::aiService, texts::busyOrLowQuota, texts::tryAgainLaterShort};
    default: break;
    }
    // Both remaining outcomes share the long sentence and differ in the badge: 503 gives
    // tryAgainLaterShort, 418 gives requestFailedShort.
    if (status >= 500 && status <= 599)
        return {Kind::aiService, texts::serviceUnavailable, texts::tryAgainLaterShort};
    return {Kind::aiService, texts::serviceUnavailable, texts::requestFailedShort};
}

Row rowFor(const OpenAIClientError &error)
{
    switch (error.kind) {
    case ErrorKind::managedCredentialUnavailable: return {Kind::setup, texts::accessNoLongerValid, texts::signInAgain};
    case ErrorKind::expiredAPIKey: return {Kind::setup, texts::apiKeyExpired, texts::apiKeyExpiredShort};
    case ErrorKind::invalidBaseURL: return {Kind::setup, texts::badBaseURL, texts::badBaseURLShort};
    case ErrorKind::consentRequired: return {Kind::setup, texts::allowAIInApp, texts::allowAIInAppShort};
    case ErrorKind::missingAPIKey: return {Kind::setup, texts::addAPIKey, texts::addAPIKeyShort};
    case ErrorKind::invalidConversion: return {Kind::aiService, texts::resultIncomplete, texts::originalKept};
    case ErrorKind::emptyResponse: return {Kind::aiService, texts::noResult, texts::noResultShort};
    case ErrorKind::unsafeModelOutput: return {Kind::aiService, texts::failedSafetyCheck, texts::originalKept};
    case ErrorKind::httpStatus: return rowForStatus(error.status, error.serviceError);
    }
    // The switch has no default, so a compiler can warn when a new kind lacks a row; this line
    // covers a value outside the listed kinds.
    return {Kind::aiService, texts::requestFailed, texts::requestFailedShort};
}

Row rowFor(const AIClientFailure &failure)
{
    if (const auto *error = std::get_if<OpenAIClientError>(&failure))
        return rowFor(*error);
    if (const auto *error = std::get_if<HttpError>(&failure)) {
        if (error->kind == HttpErrorKind::timedOut)
            return {Kind::network, texts::timedOut, texts::timedOutShort};
        return {Kind::network, texts::unreachable, texts::networkUnavailableShort};
    }
    // Decode and encode errors end up here, since neither is a client error nor a transport
    // failure.
    return {Kind::aiService, texts::requestFailed, texts::requestFailedShort};
}

} // namespace

ErrorPresentation ErrorPresentation::of(const AIClientFailure &failure, const TextPicker &texts)
{
    // The row and the detail both come from the same failure, but the detail stays English
    // whatever the picker chooses.
    const Row row = rowFor(failure);
    return ErrorPresentation{texts(row.message), texts(row.keyboardMessage), errorMessageText(failure), row.kind};
}

} // namespace quill
