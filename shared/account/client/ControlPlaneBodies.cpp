/*
 * Decodes JSON objects into small structs. Each fromJson makes a reader over the object and its
 * path, reads the fields by key, and lets finish() turn the built value into the result, so
 * finish() has to come last. The session body hands its nested user to BetterAuthUser::fromJson.
 */
#include "ControlPlaneBodies.h"

namespace quill {

json::Decoded<ServerErrorBody> ServerErrorBody::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader reader(object, path);
    // The values fill the members by position. Both have the same type, so swapping the reads or
    // the members would still compile and mix up code and message.
    ServerErrorBody body{reader.optString(QStringLiteral("code")), reader.optString(QStringLiteral("message"))};
    return reader.finish(std::move(body));
}

json::Decoded<BetterAuthUser> BetterAuthUser::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader reader(object, path);
    BetterAuthUser user{reader.string(QStringLiteral("id")), reader.string(QStringLiteral("email"))};
    return reader.finish(std::move(user));
}

json::Decoded<BetterAuthCurrentSession> BetterAuthCurrentSession::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader reader(object, path);
    BetterAuthCurrentSession session{reader.record<BetterAuthUser>(QStringLiteral("user"), &BetterAuthUser::fromJson)};
    return reader.finish(std::move(session));
}

json::Decoded<TokenBody> TokenBody::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader reader(object, path);
    TokenBody body{reader.optString(QStringLiteral("access_token"))};
    return reader.finish(std::move(body));
}

json::Decoded<ErrorBody> ErrorBody::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader reader(object, path);
    ErrorBody body{reader.optString(QStringLiteral("error"))};
    return reader.finish(std::move(body));
}

} // namespace quill
