/*
 * Defines the version policy record and the three states it can carry, together with the table
 * that ties each state to its JSON text. The record's fromJson and toJson both go through that
 * table.
 */
#pragma once

#include "platform/enums/EnumTable.h"
#include "platform/json/Json.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace quill {

enum class QuillvaneClientPolicyStatus { supported, updateAvailable, updateRequired };

// A new state needs a row here and a higher count than 3. The texts are the stored and received
// form, so changing one makes policies already kept unreadable.
inline constexpr EnumTable<QuillvaneClientPolicyStatus, 3> kQuillvaneClientPolicyStatusCases{{
    {QuillvaneClientPolicyStatus::supported, u"supported"},
    {QuillvaneClientPolicyStatus::updateAvailable, u"update_available"},
    {QuillvaneClientPolicyStatus::updateRequired, u"update_required"},
}};
// The argument only selects the overload by its type; its value is not used.
constexpr const auto &enumCases(QuillvaneClientPolicyStatus) { return kQuillvaneClientPolicyStatusCases; }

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
