/*
 * Reads and writes the managed gateway credential and the refresh token that comes with it, each
 * as a flat JSON object. In both directions the key names must match, because what toJson writes
 * is meant to be read back by fromJson. An issue response is decoded in two passes over the same
 * object: first the credential, which must succeed, then the refresh token, which may fail without
 * harming the result.
 */
#include "ManagedInferenceCredential.h"

namespace quill {

json::Decoded<ManagedInferenceCredential> ManagedInferenceCredential::fromJson(const QJsonObject &object,
                                                                               const QString &path)
{
    json::ObjectReader r(object, path);
    ManagedInferenceCredential credential;
    credential.baseURL = r.string(QStringLiteral("base_url"));
    credential.apiKey = r.string(QStringLiteral("api_key"));
    credential.model = r.string(QStringLiteral("model"));
    credential.expiresAt = r.date(QStringLiteral("expires_at"));
    credential.refreshAfter = r.date(QStringLiteral("refresh_after"));
    credential.credentialID = r.string(QStringLiteral("credential_id"));
    // The reads above hand back plain values, so a missing or malformed field shows only here:
    // finish turns the reader's state into either the credential or an error. A credential must
    // not be returned by any other way.
    return r.finish(std::move(credential));
}

QJsonObject ManagedInferenceCredential::toJson() const
{
    return QJsonObject{
        {QStringLiteral("base_url"), baseURL},
        {QStringLiteral("api_key"), apiKey},
        {QStringLiteral("model"), model},
        {QStringLiteral("expires_at"), json::formatInternetDate(expiresAt)},
        {QStringLiteral("refresh_after"), json::formatInternetDate(refreshAfter)},
        {QStringLiteral("credential_id"), credentialID},
    };
}

json::Decoded<ManagedRefreshToken> ManagedRefreshToken::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader r(object, path);
    ManagedRefreshToken token;
    token.token = r.string(QStringLiteral("refresh_token"));
    token.expiresAt = r.date(QStringLiteral("refresh_token_expires_at"));
    return r.finish(std::move(token));
}

QJsonObject ManagedRefreshToken::toJson() const
{
    return QJsonObject{
        {QStringLiteral("refresh_token"), token},
        {QStringLiteral("refresh_token_expires_at"), json::formatInternetDate(expiresAt)},
    };
}

json::Decoded<ManagedCredentialIssue> ManagedCredentialIssue::fromJson(const QJsonObject &object, const QString &path)
{
    // Both passes get the same object and path, since the token's keys lie beside the credential's
    // and not in a nested object. An error here is passed on unchanged, and the token is then not
    // looked at.
    auto credential = ManagedInferenceCredential::fromJson(object, path);
    if (!credential)
        return std::unexpected(credential.error());
    ManagedCredentialIssue issue;
    issue.credential = std::move(*credential);
    // A refresh-token part that does not read is no renewal, not a failure.
    if (auto token = ManagedRefreshToken::fromJson(object, path))
        issue.renewedRefreshToken = std::move(*token);
    return issue;
}

} // namespace quill
