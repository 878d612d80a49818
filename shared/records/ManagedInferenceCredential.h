#pragma once

#include "platform/json/Json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quill {

// A short-lived credential for the managed AI gateway.
struct ManagedInferenceCredential {
    QString baseURL; // kept as text, exactly as issued
    QString apiKey;
    QString model;
    QDateTime expiresAt;
    QDateTime refreshAfter; // from this moment on a refresh is due
    QString credentialID;

    static json::Decoded<ManagedInferenceCredential> fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const ManagedInferenceCredential &) const = default;
};

// The long-lived token that renews managed credentials without the session.
struct ManagedRefreshToken {
    QString token;
    QDateTime expiresAt;

    static json::Decoded<ManagedRefreshToken> fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const ManagedRefreshToken &) const = default;
};

// The credential-issue response: both parts come from one flat object. A
// refresh-token part that does not read is simply absent.
struct ManagedCredentialIssue {
    ManagedInferenceCredential credential;
    std::optional<ManagedRefreshToken> renewedRefreshToken;

    static json::Decoded<ManagedCredentialIssue> fromJson(const QJsonObject &object, const QString &path = {});
    bool operator==(const ManagedCredentialIssue &) const = default;
};

} // namespace quill
