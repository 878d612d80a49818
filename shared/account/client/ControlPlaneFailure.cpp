/*
 * Turns a control-plane failure into a text for the user, a type name for logs, or an answer about
 * the error it holds. The failure is a variant, and std::visit picks the overload for the
 * alternative held, so a new alternative needs its case in both visitors. Transport failures are
 * worded by kind, while a server's error keeps its own description unless it is a 5xx that
 * explains nothing.
 */
#include "ControlPlaneFailure.h"

#include "shared/account/client/ControlPlaneTexts.h"

namespace quill {

namespace {

const BilingualText &httpErrorText(HttpErrorKind kind)
{
    switch (kind) {
    case HttpErrorKind::timedOut: return ControlPlaneTexts::timedOut;
    case HttpErrorKind::cannotConnect: return ControlPlaneTexts::cannotConnect;
    case HttpErrorKind::connectionClosed: return ControlPlaneTexts::connectionClosed;
    case HttpErrorKind::tlsFailure: return ControlPlaneTexts::tlsFailure;
    case HttpErrorKind::responseTooLarge: return ControlPlaneTexts::responseTooLarge;
    case HttpErrorKind::refusedByPolicy: return ControlPlaneTexts::refusedByPolicy;
    case HttpErrorKind::invalidRequest: return ControlPlaneTexts::invalidRequest;
    case HttpErrorKind::cancelled: return ControlPlaneTexts::cancelled;
    // `other` leaves the switch and gets the general text, as would a value outside the listed
    // kinds.
    case HttpErrorKind::other: break;
    }
    return ControlPlaneTexts::requestFailed;
}

// The client names an answer without a code of its own "http_<status>".
bool isUnexplainedServerFault(const QuillvaneControlPlaneError &error)
{
    // All the conditions must hold. Status 503 with no message and the code "http_503" is
    // unexplained; the same status with a message or another code is not, nor is any 404.
    return error.status >= 500 && error.status <= 599 && (!error.message || error.message->isEmpty())
           && error.code == QStringLiteral("http_") + QString::number(error.status);
}

QString describeControlPlaneError(const QuillvaneControlPlaneError &error, const TextPicker &texts)
{
    using Kind = QuillvaneControlPlaneError::Kind;
    switch (error.kind) {
    // `status` is put in through arg(), so the text in each language needs a place marker such as
    // %1.
    case Kind::keychain: return texts(ControlPlaneTexts::secureStorageFailed).arg(error.status);
    case Kind::server:
        if (isUnexplainedServerFault(error))
            return texts(ControlPlaneTexts::serviceUnavailable);
        return error.description();
    case Kind::invalidBuild: return texts(ControlPlaneTexts::invalidBuild);
    case Kind::invalidResponse: return texts(ControlPlaneTexts::invalidResponse);
    }
    return error.description();
}

} // namespace

QString describe(const ControlPlaneFailure &failure, const TextPicker &texts)
{
    struct Describe {
        // A reference is enough, as the visitor lives only for the std::visit call below.
        const TextPicker &texts;
        QString operator()(const QuillvaneControlPlaneError &error) const { return describeControlPlaneError(error, texts); }
        QString operator()(const HttpError &error) const { return texts(httpErrorText(error.kind)); }
        // The error's details are dropped, so every decode failure reads the same to the user.
        QString operator()(const json::DecodeError &) const { return texts(ControlPlaneTexts::unreadableAnswer); }
        QString operator()(const JsonEncodeError &) const { return texts(ControlPlaneTexts::unwritableRequest); }
    };
    return std::visit(Describe{texts}, failure);
}

ControlPlaneFailure controlPlaneFailure(const KeychainItemError &error)
{
    // The lambda is compiled for each alternative of KeychainItemError, so one that cannot convert
    // to a ControlPlaneFailure breaks the build here.
    return std::visit([](const auto &failure) { return ControlPlaneFailure(failure); }, error);
}

QString errorTypeName(const ControlPlaneFailure &failure)
{
    struct Name {
        QString operator()(const QuillvaneControlPlaneError &) const { return QStringLiteral("QuillvaneControlPlaneError"); }
        QString operator()(const HttpError &) const { return QStringLiteral("HttpError"); }
        QString operator()(const json::DecodeError &) const { return QStringLiteral("DecodeError"); }
        QString operator()(const JsonEncodeError &) const { return QStringLiteral("JsonEncodeError"); }
    };
    return std::visit(Name{}, failure);
}

const QuillvaneControlPlaneError *controlPlaneError(const ControlPlaneFailure &failure)
{
    // The pointer leads into `failure` and is null for any other alternative. It must not outlive
    // `failure` or be used after another value is assigned to it.
    return std::get_if<QuillvaneControlPlaneError>(&failure);
}

bool isServerError(const ControlPlaneFailure &failure, int status)
{
    const QuillvaneControlPlaneError *error = controlPlaneError(failure);
    // The null test comes first, so a transport, decode or encode failure gives false whatever the
    // status.
    return error && error->isServer(status);
}

} // namespace quill
