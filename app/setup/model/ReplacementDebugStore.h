#pragma once

#include "platform/enums/EnumTable.h"
#include "platform/json/Json.h"
#include "platform/prefs/PreferenceSuite.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QUuid>

#include <optional>

namespace quill {

// The replacement diagnostics the settings application keeps in the shared
// suite: a profile per application (the policy chosen for it, and room for
// the last observed replacement and its counters), a history of replacement
// events and a recording flag. Only the diagnostics page touches these keys;
// nothing in either program appends events or fills a profile's statistics,
// and the input method reads none of them.

enum class ReplacementDebugOverride { automatic, range, caretDelete };
inline constexpr EnumTable<ReplacementDebugOverride, 3> kReplacementDebugOverrideCases{{
    {ReplacementDebugOverride::automatic, u"automatic"},
    {ReplacementDebugOverride::range, u"range"},
    {ReplacementDebugOverride::caretDelete, u"caretDelete"},
}};
constexpr const auto &enumCases(ReplacementDebugOverride) { return kReplacementDebugOverrideCases; }

enum class ReplacementDebugPath { range, caretDelete, notWritten };
inline constexpr EnumTable<ReplacementDebugPath, 3> kReplacementDebugPathCases{{
    {ReplacementDebugPath::range, u"range"},
    {ReplacementDebugPath::caretDelete, u"caretDelete"},
    {ReplacementDebugPath::notWritten, u"notWritten"},
}};
constexpr const auto &enumCases(ReplacementDebugPath) { return kReplacementDebugPathCases; }

enum class ReplacementDebugStatus { pending, verified, sent, failed, ambiguous, notWritten };
inline constexpr EnumTable<ReplacementDebugStatus, 6> kReplacementDebugStatusCases{{
    {ReplacementDebugStatus::pending, u"pending"},
    {ReplacementDebugStatus::verified, u"verified"},
    {ReplacementDebugStatus::sent, u"sent"},
    {ReplacementDebugStatus::failed, u"failed"},
    {ReplacementDebugStatus::ambiguous, u"ambiguous"},
    {ReplacementDebugStatus::notWritten, u"notWritten"},
}};
constexpr const auto &enumCases(ReplacementDebugStatus) { return kReplacementDebugStatusCases; }

// One row of the replacement history.
struct ReplacementDebugEvent {
    QUuid id;
    QString bundleIdentifier;
    ReplacementDebugPath path = ReplacementDebugPath::notWritten;
    ReplacementDebugStatus status = ReplacementDebugStatus::pending;
    QString reason;
    std::optional<QString> input;
    std::optional<QString> output;
    QDateTime createdAt;

    bool operator==(const ReplacementDebugEvent &) const = default;

    static json::Decoded<ReplacementDebugEvent> decode(const QJsonObject &object, const QString &path = {});
    QJsonObject encode() const;
};

// The profile of one application, known by its bundle identifier.
struct ReplacementDebugHostProfile {
    QString bundleIdentifier;
    ReplacementDebugOverride override = ReplacementDebugOverride::automatic;
    std::optional<ReplacementDebugPath> lastPath;
    std::optional<ReplacementDebugStatus> lastStatus;
    std::optional<QString> lastReason;
    std::optional<ReplacementDebugPath> lastVerifiedPath;
    std::optional<QString> lastInput;
    std::optional<QString> lastOutput;
    qint64 rangeVerifiedCount = 0;
    qint64 caretDeleteVerifiedCount = 0;
    qint64 notWrittenCount = 0;
    qint64 failedCount = 0;
    qint64 ambiguousCount = 0;
    std::optional<QDateTime> updatedAt;

    bool operator==(const ReplacementDebugHostProfile &) const = default;

    // A profile as the store makes it: the policy, no statistics.
    static ReplacementDebugHostProfile created(QString bundleIdentifier, ReplacementDebugOverride policy);

    static json::Decoded<ReplacementDebugHostProfile> decode(const QJsonObject &object, const QString &path = {});
    QJsonObject encode() const;
};

inline const QString kReplacementDebugProfilesKey = QStringLiteral("mac_replacement_debug_profiles_v1");
inline const QString kReplacementDebugHistoryKey = QStringLiteral("mac_replacement_debug_history_v1");
inline const QString kReplacementDebugEnabledKey = QStringLiteral("mac_replacement_debug_enabled");

// Stored dates are seconds (with fraction) since 2001-01-01 00:00:00 UTC.
double replacementDebugSeconds(const QDateTime &date);
QDateTime replacementDebugDate(double seconds);

// The store's operations. Each opens the shared suite anew (the program's
// standard suite when it cannot be opened), keeps nothing in memory and
// reports no failure: a missing or unreadable list loads as empty.
class ReplacementDebugStore {
public:
    // `locale` orders the profiles (case-insensitively, accents counted).
    explicit ReplacementDebugStore(PreferenceSuites &suites, QLocale locale = QLocale());

    // Ascending by bundle identifier; identifiers that differ only in letter
    // case keep their stored order.
    QList<ReplacementDebugHostProfile> loadReplacementDebugProfiles() const;
    // Newest first; equal dates keep their stored order.
    QList<ReplacementDebugEvent> loadReplacementDebugHistory() const;
    // Replaces the stored profile list with `profiles`, in this order.
    void saveReplacementDebugProfiles(const QList<ReplacementDebugHostProfile> &profiles) const;
    // An `automatic` profile for the trimmed identifier, unless one exists.
    void addReplacementDebugBundle(const QString &bundleIdentifier) const;
    // Sets the policy of the identifier's profile, making one when none exists.
    void setReplacementDebugOverride(ReplacementDebugOverride policy, const QString &bundleIdentifier) const;
    // Removes both lists; the recording flag stays.
    void clearReplacementDebugData() const;
    void disableReplacementDebugRecording() const;

private:
    enum class ProfilesRead { ok, unreadable };
    struct LoadedProfiles {
        QList<ReplacementDebugHostProfile> profiles;
        ProfilesRead read = ProfilesRead::ok;
    };
    LoadedProfiles readProfiles() const;
    // Adds or changes the identifier's profile through `edit`; writes nothing
    // over a stored list it could not decode.
    void editProfile(const QString &bundleIdentifier, ReplacementDebugOverride created,
                     const std::function<bool(ReplacementDebugHostProfile &)> &editExisting) const;
    std::shared_ptr<PreferenceSuite> suite() const;

    PreferenceSuites &m_suites;
    QLocale m_locale;
};

// Encodes a list as the stored array, compact UTF-8 JSON.
QByteArray encodeReplacementDebugProfiles(const QList<ReplacementDebugHostProfile> &profiles);
QByteArray encodeReplacementDebugHistory(const QList<ReplacementDebugEvent> &events);

} // namespace quill
