#include "ControlPlaneFailure.h"

namespace quill {

QString describe(const ControlPlaneFailure &failure)
{
    struct Describe {
        QString operator()(const QuillvaneControlPlaneError &error) const { return error.description(); }
        QString operator()(const HttpError &error) const { return error.description(); }
        QString operator()(const json::DecodeError &) const
        {
            return QStringLiteral("The server's answer could not be read.");
        }
        QString operator()(const JsonEncodeError &) const
        {
            return QStringLiteral("The request could not be written.");
        }
    };
    return std::visit(Describe{}, failure);
}

ControlPlaneFailure controlPlaneFailure(const KeychainItemError &error)
{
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
    return std::get_if<QuillvaneControlPlaneError>(&failure);
}

bool isServerError(const ControlPlaneFailure &failure, int status)
{
    const QuillvaneControlPlaneError *error = controlPlaneError(failure);
    return error && error->isServer(status);
}

} // namespace quill
