#pragma once

#include "inputmethod/hostpolicy/HostPolicyRecord.h"
#include "platform/clock/Clock.h"
#include "platform/prefs/PreferenceSuite.h"

#include <functional>

namespace quill {

// The learned host records of the input method: one JSON array, newest first,
// under "host_policy_records_v1" in the shared suite (the program's own suite
// when that cannot be opened). Nothing is cached; every call reads the stored
// array, and every write replaces exactly the array it read (compare-and-set),
// so outcomes recorded by two processes at once are all kept.
class HostPolicyStore {
public:
    static inline const QString kRecordsKey = QStringLiteral("host_policy_records_v1");
    static constexpr qsizetype kMaximumRecords = 200;

    HostPolicyStore(PreferenceSuites &suites, const Clock &clock);

    // The stored records; empty when nothing is stored or the array does not decode.
    QList<HostPolicyRecord> loadAll() const;
    // The record of a host (identifier trimmed of white space and newlines), or
    // a default record carrying the trimmed identifier.
    HostPolicyRecord lookup(const QString &bundleIdentifier) const;
    // Stores the record under its trimmed key, at the front, replacing the
    // host's old record. A blank key stores nothing. False when it was not stored.
    bool save(const HostPolicyRecord &record);
    // Applies one replacement outcome to the host's record and stores it. An
    // unchanged output counts as nothing written in no mode.
    bool recordHostOutcome(const QString &bundleIdentifier, std::optional<HostReplaceMode> replaceMode,
                           HostReplacementOutcome outcome, HostConvertReason reason);

    // A range write the host was seen to ignore: a failed outcome, and range
    // writes no longer believed for the host from now on.
    bool recordRangeWriteIgnored(const QString &bundleIdentifier, HostConvertReason reason);

private:
    // Reads the array, replaces the record of `key` by `change` of it and
    // writes the array back if nobody wrote in between, else starts over.
    bool update(const QString &key, const std::function<HostPolicyRecord(const HostPolicyRecord &)> &change);

    PreferenceSuites &m_suites;
    const Clock &m_clock;
};

} // namespace quill
