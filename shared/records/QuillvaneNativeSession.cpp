/*
 * Converts the signed-in session and the installation's identity from and to JSON. Both are stored
 * records, so their key names must stay as they are or existing entries stop reading.
 */
#include "QuillvaneNativeSession.h"

namespace quill {

json::Decoded<QuillvaneNativeSession> QuillvaneNativeSession::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader r(object, path);
    QuillvaneNativeSession session;
    session.token = r.string(QStringLiteral("token"));
    session.email = r.string(QStringLiteral("email"));
    // A session without a user ID still decodes; token and email are required.
    session.userID = r.optString(QStringLiteral("userID"));
    return r.finish(std::move(session));
}

QJsonObject QuillvaneNativeSession::toJson() const
{
    QJsonObject object{
        {QStringLiteral("token"), token},
        {QStringLiteral("email"), email},
    };
    json::insertOptional(object, QStringLiteral("userID"), userID);
    return object;
}

json::Decoded<QuillvaneDeviceIdentity> QuillvaneDeviceIdentity::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader r(object, path);
    // The id is taken as plain text: its UUID form and letter case are not checked here.
    QuillvaneDeviceIdentity identity{r.string(QStringLiteral("id"))};
    return r.finish(std::move(identity));
}

QJsonObject QuillvaneDeviceIdentity::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id}};
}

} // namespace quill
