/*
 * Reads the stored session and the device identity from JSON and writes them back under the same
 * keys. Both readers pull their fields through an `ObjectReader` and return its error if it holds
 * one.
 */
#include "QuillvaneNativeSession.h"

namespace quill {

json::Decoded<QuillvaneNativeSession> QuillvaneNativeSession::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader r(object, path);
    QuillvaneNativeSession session;
    session.token = r.string(QStringLiteral("token"));
    session.email = r.string(QStringLiteral("email"));
    session.userID = r.optString(QStringLiteral("userID"));
    // Asked once, after the last field, so a session with a bad field comes back as an error and
    // not half filled.
    if (const auto &error = r.error())
        return std::unexpected(*error);
    return session;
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
    QuillvaneDeviceIdentity identity{r.string(QStringLiteral("id"))};
    if (const auto &error = r.error())
        return std::unexpected(*error);
    return identity;
}

QJsonObject QuillvaneDeviceIdentity::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id}};
}

} // namespace quill
