#pragma once

#include "platform/json/Json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quill {

// The device authorisation response of the device-code sign-in (RFC 8628).
// "interval" is required: no default poll interval is assumed.
struct QuillvaneDeviceCodeGrant {
    QString deviceCode;
    QString userCode;
    QString verificationUri;
    std::optional<QString> verificationUriComplete;
    qint64 expiresIn = 0; // seconds
    qint64 interval = 0;  // seconds

    static json::Decoded<QuillvaneDeviceCodeGrant> fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const QuillvaneDeviceCodeGrant &) const = default;
};

} // namespace quill
