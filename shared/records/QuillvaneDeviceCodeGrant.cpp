/*
 * Converts the device-code sign-in response from and to JSON. Five fields are required; the
 * complete verification address is optional and stays absent in both directions, so a grant that
 * is written and read again still compares equal.
 */
#include "QuillvaneDeviceCodeGrant.h"

namespace quill {

json::Decoded<QuillvaneDeviceCodeGrant> QuillvaneDeviceCodeGrant::fromJson(const QJsonObject &object,
                                                                           const QString &path)
{
    json::ObjectReader r(object, path);
    QuillvaneDeviceCodeGrant grant;
    grant.deviceCode = r.string(QStringLiteral("device_code"));
    grant.userCode = r.string(QStringLiteral("user_code"));
    grant.verificationUri = r.string(QStringLiteral("verification_uri"));
    // Absence is kept apart from an empty text, so callers can tell whether a complete address was
    // issued.
    grant.verificationUriComplete = r.optString(QStringLiteral("verification_uri_complete"));
    grant.expiresIn = r.integer(QStringLiteral("expires_in"));
    grant.interval = r.integer(QStringLiteral("interval"));
    return r.finish(std::move(grant));
}

QJsonObject QuillvaneDeviceCodeGrant::toJson() const
{
    QJsonObject object{
        {QStringLiteral("device_code"), deviceCode},
        {QStringLiteral("user_code"), userCode},
        {QStringLiteral("verification_uri"), verificationUri},
        {QStringLiteral("expires_in"), expiresIn},
        {QStringLiteral("interval"), interval},
    };
    // Added after the initialiser list, which has no way to skip a member whose value is absent.
    json::insertOptional(object, QStringLiteral("verification_uri_complete"), verificationUriComplete);
    return object;
}

} // namespace quill
