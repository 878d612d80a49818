#pragma once

#include "platform/json/Json.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace quill {

enum class QuillvaneClientPolicyStatus { supported, updateAvailable, updateRequired };

QString rawValue(QuillvaneClientPolicyStatus status);
std::optional<QuillvaneClientPolicyStatus> quillvaneClientPolicyStatusFromRawValue(const QString &raw);

// The client's version policy; the app keeps the last one in the keychain for
// the input method.
struct QuillvaneClientPolicy {
    QuillvaneClientPolicyStatus status = QuillvaneClientPolicyStatus::supported;
    qint64 minimumBuild = 0;
    qint64 latestBuild = 0;
    qint64 minimumAPIVersion = 0;
    QString policyVersion;
    QUrl updateURL;

    static json::Decoded<QuillvaneClientPolicy> fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const QuillvaneClientPolicy &) const = default;
};

} // namespace quill
