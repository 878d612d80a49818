#include "ControlPlaneBodies.h"

namespace quill {

json::Decoded<ServerErrorBody> ServerErrorBody::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader reader(object, path);
    ServerErrorBody body{reader.optString(QStringLiteral("code")), reader.optString(QStringLiteral("message"))};
    if (const auto &error = reader.error())
        return std::unexpected(*error);
    return body;
}

json::Decoded<BetterAuthUser> BetterAuthUser::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader reader(object, path);
    BetterAuthUser user{reader.string(QStringLiteral("id")), reader.string(QStringLiteral("email"))};
    if (const auto &error = reader.error())
        return std::unexpected(*error);
    return user;
}

json::Decoded<BetterAuthCurrentSession> BetterAuthCurrentSession::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader reader(object, path);
    BetterAuthCurrentSession session{reader.record<BetterAuthUser>(QStringLiteral("user"), &BetterAuthUser::fromJson)};
    if (const auto &error = reader.error())
        return std::unexpected(*error);
    return session;
}

json::Decoded<TokenBody> TokenBody::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader reader(object, path);
    TokenBody body{reader.optString(QStringLiteral("access_token"))};
    if (const auto &error = reader.error())
        return std::unexpected(*error);
    return body;
}

json::Decoded<ErrorBody> ErrorBody::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader reader(object, path);
    ErrorBody body{reader.optString(QStringLiteral("error"))};
    if (const auto &error = reader.error())
        return std::unexpected(*error);
    return body;
}

} // namespace quill
