#pragma once

#include "inputmethod/hostpolicy/HostConvertReason.h"
#include "platform/json/Json.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quill {

// What became of one replacement attempt: read back as written, sent without
// proof, nothing written (yet), or failed.
enum class HostReplacementOutcome { verified, sent, notWritten, failed };

inline constexpr EnumTable<HostReplacementOutcome, 4> kHostReplacementOutcomeCases{{
    {HostReplacementOutcome::verified, u"verified"},
    {HostReplacementOutcome::sent, u"sent"},
    {HostReplacementOutcome::notWritten, u"notWritten"},
    {HostReplacementOutcome::failed, u"failed"},
}};
constexpr const auto &enumCases(HostReplacementOutcome) { return kHostReplacementOutcomeCases; }

// What the input method has learned about one host application's capture and
// replace behaviour, keyed by its normalised identifier (normalizedSurfaceKey).
struct HostPolicyRecord {
    QString surfaceKey;
    std::optional<HostCaptureMode> preferredCapture;
    std::optional<HostReplaceMode> preferredReplace;
    std::optional<bool> rangeWriteLikely;
    std::optional<bool> caretDeleteLikely;
    qint64 rangeVerified = 0;
    qint64 caretDeleteVerified = 0;
    qint64 caretDeleteSent = 0;
    qint64 notWritten = 0;
    qint64 failed = 0;
    qint64 consecutiveFail = 0; // notWritten or failed outcomes since the last success
    double confidence = 0;      // in the preferences, 0 to 1
    std::optional<QString> lastReason; // raw value of the last outcome's reason
    std::optional<QDateTime> updatedAt;
    // When failed range writes in a row made range writes doubted; none
    // where a write was seen ignored (both texts stood), or by an older
    // version.
    std::optional<QDateTime> rangeWritesDoubtedAt;

    // Range writes doubted from failures are tried again after this long.
    static constexpr qint64 kRangeDoubtSeconds = 10 * 60;
    // Whether a range write is refused before its request: range writes are
    // doubted, from failures in a row within kRangeDoubtSeconds before
    // `now`, or from a write seen ignored by a host that never took one.
    // A host that took range writes before is tried again.
    bool refusesRangeWrites(const QDateTime &now) const;

    // The record after one more outcome of a write in `replaceMode`. An
    // unchanged output, or a write the host showed altered, teaches nothing
    // of how the host takes writes.
    HostPolicyRecord applying(std::optional<HostReplaceMode> replaceMode, HostReplacementOutcome outcome,
                              HostConvertReason reason, const QDateTime &now) const;

    // The record once the host was seen to ignore a range write (it kept the
    // replaced text beside the new one): range writes are no longer
    // believed, and no longer preferred.
    HostPolicyRecord rangeWritesIgnored() const;

    // JSON form: camelCase keys, modes as raw values, `updatedAt` as seconds
    // since 2001-01-01 UTC. Nothing when the record cannot be written as JSON.
    std::optional<QJsonObject> toJson() const;
    static json::Decoded<HostPolicyRecord> fromJson(const QJsonObject &object, const QString &path = {});
    // One record that does not decode fails the whole list.
    static json::Decoded<QList<HostPolicyRecord>> listFromJson(const QJsonArray &array);
    static std::optional<QJsonArray> listToJson(const QList<HostPolicyRecord> &records);

    bool operator==(const HostPolicyRecord &) const = default;
};

} // namespace quill
