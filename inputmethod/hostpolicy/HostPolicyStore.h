#pragma once

#include "inputmethod/hostpolicy/HostPolicyRecord.h"
#include "platform/clock/Clock.h"
#include "platform/prefs/PreferenceSuite.h"

#include <QHash>

#include <functional>
#include <optional>

namespace quill {

// The learned host records of the input method: one JSON array, newest first,
// under "host_policy_records_v1" in the shared suite (the program's own suite
// when that cannot be opened). Reads keep the decoded array with the suite's
// change stamp of their read and read the suite again only once the stamp has
// moved; even then the array is decoded again only when its stored bytes
// differ from the kept ones (a change of another key, or this store's own
// write, costs one read). Every write reads the stored array afresh and
// replaces exactly what it read (compare-and-set), so outcomes recorded by two
// processes at once are all kept. One thread: the input method's.
class HostPolicyStore {
public:
    static inline const QString kRecordsKey = QStringLiteral("host_policy_records_v1");
    static constexpr qsizetype kMaximumRecords = 200;

    HostPolicyStore(PreferenceSuites &suites, const Clock &clock);

    // The stored records; empty when nothing is stored or the array does not decode.
    QList<HostPolicyRecord> loadAll() const;
    // The record of a host, its identifier and the stored keys compared as
    // normalizedSurfaceKey gives them, or a default record carrying the
    // normalised identifier. A key that normalises to nothing finds nothing.
    HostPolicyRecord lookup(const QString &bundleIdentifier) const;
    // Stores the record under its normalised key, at the front, replacing
    // every stored record of that key. A key that normalises to nothing
    // stores nothing. False when it was not stored.
    bool save(const HostPolicyRecord &record);
    // Applies one replacement outcome to the host's record and stores it. An
    // unchanged output counts as nothing written in no mode.
    bool recordHostOutcome(const QString &bundleIdentifier, std::optional<HostReplaceMode> replaceMode,
                           HostReplacementOutcome outcome, HostConvertReason reason);

    // HostPolicyRecord::refusesRangeWrites now.
    bool refusesRangeWrites(const HostPolicyRecord &record) const { return record.refusesRangeWrites(m_clock.now()); }

    // A range write the host was seen to ignore: a failed outcome, and range
    // writes no longer believed for the host from now on.
    bool recordRangeWriteIgnored(const QString &bundleIdentifier, HostConvertReason reason);

private:
    // Reads the array, replaces the record of the host's normalised key by
    // `change` of it and writes the array back if nobody wrote in between,
    // else starts over. A key that normalises to nothing stores nothing.
    bool update(const QString &host, const std::function<HostPolicyRecord(const HostPolicyRecord &)> &change);

    // The array as decoded from one stored value, with the stamp it is known
    // to be current at (none: compare the stored value before using it).
    struct Kept {
        std::optional<quint64> stamp;
        std::optional<PreferenceValue> stored;
        QList<HostPolicyRecord> records;
        // The position of the first (newest) record of each normalised key.
        QHash<QString, qsizetype> positions;
    };
    // The records decoded from `stored`, with their positions.
    static Kept indexed(std::optional<PreferenceValue> stored, QList<HostPolicyRecord> records);
    // The records as stored in `suite` now.
    const Kept &current(PreferenceSuite &suite) const;
    // The records of `stored`, decoded unless they are the kept ones, kept
    // as current at `stamp`.
    const Kept &keep(const std::optional<PreferenceValue> &stored, std::optional<quint64> stamp) const;

    PreferenceSuites &m_suites;
    const Clock &m_clock;
    mutable std::optional<Kept> m_kept;
};

} // namespace quill
