/*
 * Converts the client version policy from and to JSON, with the same six snake_case keys on both
 * sides. All six are required, so a policy lacking one of them fails as a whole in finish and
 * never arrives half filled.
 */
#include "QuillvaneClientPolicy.h"

namespace quill {

json::Decoded<QuillvaneClientPolicy> QuillvaneClientPolicy::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader r(object, path);
    QuillvaneClientPolicy policy;
    // The accepted texts are those of the enumCases table in the header: "update_required" becomes
    // updateRequired, and rawValue in toJson turns it back into the same text.
    policy.status = r.enumValue<QuillvaneClientPolicyStatus>(QStringLiteral("status"));
    policy.minimumBuild = r.integer(QStringLiteral("minimum_build"));
    policy.latestBuild = r.integer(QStringLiteral("latest_build"));
    policy.minimumAPIVersion = r.integer(QStringLiteral("minimum_api_version"));
    policy.policyVersion = r.string(QStringLiteral("policy_version"));
    policy.updateURL = r.url(QStringLiteral("update_url"));
    return r.finish(std::move(policy));
}

QJsonObject QuillvaneClientPolicy::toJson() const
{
    return QJsonObject{
        {QStringLiteral("status"), rawValue(status)},
        {QStringLiteral("minimum_build"), minimumBuild},
        {QStringLiteral("latest_build"), latestBuild},
        {QStringLiteral("minimum_api_version"), minimumAPIVersion},
        {QStringLiteral("policy_version"), policyVersion},
        // Fully encoded: the pretty form decodes "%20" and non-ASCII bytes into
        // text that no longer reads back as a URL.
        {QStringLiteral("update_url"), updateURL.toString(QUrl::FullyEncoded)},
    };
}

} // namespace quill
