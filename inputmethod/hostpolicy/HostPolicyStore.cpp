#include "HostPolicyStore.h"

#include "platform/ime/HostIdentifier.h"
#include "platform/log/Log.h"
#include "platform/log/Loggers.h"

#include <algorithm>

namespace quill {

namespace {

// Each lost race means another writer's array landed; a few rounds settle it.
constexpr int kMaximumWriteAttempts = 8;

QList<HostPolicyRecord> decodeStored(const std::optional<PreferenceValue> &stored)
{
    const QByteArray *bytes = stored ? std::get_if<QByteArray>(&*stored) : nullptr;
    if (!bytes)
        return {};
    const json::Decoded<QJsonArray> array = json::parseArray(*bytes);
    if (!array)
        return {};
    return HostPolicyRecord::listFromJson(*array).value_or(QList<HostPolicyRecord>{});
}

HostPolicyRecord defaultRecord(const QString &key)
{
    HostPolicyRecord record;
    record.surfaceKey = key;
    return record;
}

// Stored keys are compared in their normalised form too: older versions kept
// raw client names, and several of those may read back as one key.
bool hasKey(const HostPolicyRecord &record, const QString &key)
{
    return normalizedSurfaceKey(record.surfaceKey) == key;
}

HostPolicyRecord findOrDefault(const QList<HostPolicyRecord> &records, const QString &key)
{
    const auto found = std::ranges::find_if(records, [&key](const HostPolicyRecord &r) { return hasKey(r, key); });
    if (found != records.end())
        return *found;
    return defaultRecord(key);
}

} // namespace

HostPolicyStore::HostPolicyStore(PreferenceSuites &suites, const Clock &clock) : m_suites(suites), m_clock(clock) {}

const HostPolicyStore::Kept &HostPolicyStore::current(PreferenceSuite &suite) const
{
    // Taken before the read: a change in between moves the stamp again, so
    // the next call reads once more. Stamps are unique across suites, so a
    // kept array never answers for the other suite.
    const std::optional<quint64> stamp = suite.changeStamp();
    if (stamp && m_kept && m_kept->stamp == stamp)
        return *m_kept;
    return keep(suite.value(kRecordsKey), stamp);
}

const HostPolicyStore::Kept &HostPolicyStore::keep(const std::optional<PreferenceValue> &stored,
                                                   std::optional<quint64> stamp) const
{
    if (!m_kept || m_kept->stored != stored)
        m_kept = indexed(stored, decodeStored(stored));
    m_kept->stamp = stamp;
    return *m_kept;
}

HostPolicyStore::Kept HostPolicyStore::indexed(std::optional<PreferenceValue> stored, QList<HostPolicyRecord> records)
{
    Kept kept{std::nullopt, std::move(stored), std::move(records), {}};
    for (qsizetype i = 0; i < kept.records.size(); ++i) {
        const QString key = normalizedSurfaceKey(kept.records[i].surfaceKey);
        if (!key.isEmpty() && !kept.positions.contains(key))
            kept.positions.insert(key, i);
    }
    return kept;
}

QList<HostPolicyRecord> HostPolicyStore::loadAll() const
{
    const std::shared_ptr<PreferenceSuite> suite = m_suites.openOrStandard(kSharedSuiteName);
    return suite ? current(*suite).records : QList<HostPolicyRecord>{};
}

HostPolicyRecord HostPolicyStore::lookup(const QString &bundleIdentifier) const
{
    const QString key = normalizedSurfaceKey(bundleIdentifier);
    if (key.isEmpty())
        return {};
    const std::shared_ptr<PreferenceSuite> suite = m_suites.openOrStandard(kSharedSuiteName);
    if (!suite)
        return defaultRecord(key);
    const Kept &kept = current(*suite);
    const auto found = kept.positions.constFind(key);
    return found != kept.positions.constEnd() ? kept.records[*found] : defaultRecord(key);
}

bool HostPolicyStore::save(const HostPolicyRecord &record)
{
    return update(record.surfaceKey, [&record](const HostPolicyRecord &) { return record; });
}

bool HostPolicyStore::recordHostOutcome(const QString &bundleIdentifier, std::optional<HostReplaceMode> replaceMode,
                                        HostReplacementOutcome outcome, HostConvertReason reason)
{
    if (reason == HostConvertReason::unchangedOutput) {
        replaceMode = HostReplaceMode::none;
        outcome = HostReplacementOutcome::notWritten;
    }
    const QDateTime now = m_clock.now();
    return update(bundleIdentifier,
                  [&](const HostPolicyRecord &old) { return old.applying(replaceMode, outcome, reason, now); });
}

bool HostPolicyStore::recordRangeWriteIgnored(const QString &bundleIdentifier, HostConvertReason reason)
{
    const QDateTime now = m_clock.now();
    return update(bundleIdentifier, [&](const HostPolicyRecord &old) {
        return old.applying(HostReplaceMode::range, HostReplacementOutcome::failed, reason, now).rangeWritesIgnored();
    });
}

bool HostPolicyStore::update(const QString &host,
                             const std::function<HostPolicyRecord(const HostPolicyRecord &)> &change)
{
    const QString key = normalizedSurfaceKey(host);
    if (key.isEmpty())
        return false;
    const std::shared_ptr<PreferenceSuite> suite = m_suites.openOrStandard(kSharedSuiteName);
    if (!suite)
        return false;
    for (int attempt = 0; attempt < kMaximumWriteAttempts; ++attempt) {
        // Read afresh, never from the kept array: the write must replace
        // exactly what is stored.
        const std::optional<quint64> stamp = suite->changeStamp();
        const std::optional<PreferenceValue> stored = suite->value(kRecordsKey);
        QList<HostPolicyRecord> records = keep(stored, stamp).records;
        HostPolicyRecord record = change(findOrDefault(records, key));
        record.surfaceKey = key;
        records.removeIf([&key](const HostPolicyRecord &r) { return hasKey(r, key); });
        records.prepend(std::move(record));
        if (records.size() > kMaximumRecords)
            records.resize(kMaximumRecords);
        const std::optional<QJsonArray> array = HostPolicyRecord::listToJson(records);
        if (!array)
            return false;
        const PreferenceValue written(json::encode(*array));
        if (suite->compareAndSet(kRecordsKey, stored, written)) {
            // Kept as a read would decode them (stored times are rounded),
            // without a stamp: the next read compares the stored bytes with
            // these before it uses them.
            m_kept = indexed(written, decodeStored(written));
            return true;
        }
    }
    logs::input().error(QStringLiteral("hostPolicySaveFailed"),
                        {{QStringLiteral("client"), key}, {QStringLiteral("attempts"), QString::number(kMaximumWriteAttempts)}});
    return false;
}

} // namespace quill
