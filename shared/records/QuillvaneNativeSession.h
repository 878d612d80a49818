#pragma once

#include "platform/json/Json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quill {

// The signed-in session, kept only in the keychain. Its keys are the field
// names themselves ("userID", not snake_case).
struct QuillvaneNativeSession {
    QString token;
    QString email;
    std::optional<QString> userID;

    static json::Decoded<QuillvaneNativeSession> fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const QuillvaneNativeSession &) const = default;
};

// The identity of this installation: a lower-case UUID text.
struct QuillvaneDeviceIdentity {
    QString id;

    static json::Decoded<QuillvaneDeviceIdentity> fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const QuillvaneDeviceIdentity &) const = default;
};

} // namespace quill
