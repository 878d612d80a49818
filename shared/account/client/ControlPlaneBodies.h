#pragma once

#include "platform/json/Json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quill {

// The body the service sends with a failed request. Any JSON object reads
// (both fields absent when it has neither key).
struct ServerErrorBody {
    std::optional<QString> code;
    std::optional<QString> message;

    static json::Decoded<ServerErrorBody> fromJson(const QJsonObject &object, const QString &path = {});
    bool operator==(const ServerErrorBody &) const = default;
};

struct BetterAuthUser {
    QString id;
    QString email;

    static json::Decoded<BetterAuthUser> fromJson(const QJsonObject &object, const QString &path = {});
    bool operator==(const BetterAuthUser &) const = default;
};

// The body of the current-session request.
struct BetterAuthCurrentSession {
    BetterAuthUser user;

    static json::Decoded<BetterAuthCurrentSession> fromJson(const QJsonObject &object, const QString &path = {});
    bool operator==(const BetterAuthCurrentSession &) const = default;
};

// The device-token poll's success body.
struct TokenBody {
    std::optional<QString> accessToken;

    static json::Decoded<TokenBody> fromJson(const QJsonObject &object, const QString &path = {});
    bool operator==(const TokenBody &) const = default;
};

// The device-token poll's failure body (RFC 8628 error codes).
struct ErrorBody {
    std::optional<QString> error;

    static json::Decoded<ErrorBody> fromJson(const QJsonObject &object, const QString &path = {});
    bool operator==(const ErrorBody &) const = default;
};

} // namespace quill
