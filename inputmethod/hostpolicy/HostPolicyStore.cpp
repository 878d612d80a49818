#include "HostPolicyStore.h"

#include "platform/log/Log.h"
#include "platform/log/Loggers.h"
#include "platform/text/Text.h"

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

HostPolicyRecord findOrDefault(const QList<HostPolicyRecord> &records, const QString &key)
{
    const auto found = std::ranges::find(records, key, &HostPolicyRecord::surfaceKey);
    if (found != records.end())
        return *found;
    HostPolicyRecord record;
    record.surfaceKey = key;
    return record;
}

} // namespace

HostPolicyStore::HostPolicyStore(PreferenceSuites &suites, const Clock &clock) : m_suites(suites), m_clock(clock) {}

QList<HostPolicyRecord> HostPolicyStore::loadAll() const
{
    const std::shared_ptr<PreferenceSuite> suite = m_suites.openOrStandard(kSharedSuiteName);
    return suite ? decodeStored(suite->value(kRecordsKey)) : QList<HostPolicyRecord>{};
}

HostPolicyRecord HostPolicyStore::lookup(const QString &bundleIdentifier) const
{
    const QString key = text::trimmingWhitespaceAndNewlines(bundleIdentifier);
    if (key.isEmpty())
        return {};
    return findOrDefault(loadAll(), key);
}

bool HostPolicyStore::save(const HostPolicyRecord &record)
{
    return update(text::trimmingWhitespaceAndNewlines(record.surfaceKey),
                  [&record](const HostPolicyRecord &) { return record; });
}

bool HostPolicyStore::recordHostOutcome(const QString &bundleIdentifier, std::optional<HostReplaceMode> replaceMode,
                                        HostReplacementOutcome outcome, HostConvertReason reason)
{
    if (reason == HostConvertReason::unchangedOutput) {
        replaceMode = HostReplaceMode::none;
        outcome = HostReplacementOutcome::notWritten;
    }
    const QDateTime now = m_clock.now();
    return update(text::trimmingWhitespaceAndNewlines(bundleIdentifier),
                  [&](const HostPolicyRecord &old) { return old.applying(replaceMode, outcome, reason, now); });
}

bool HostPolicyStore::recordRangeWriteIgnored(const QString &bundleIdentifier, HostConvertReason reason)
{
    const QDateTime now = m_clock.now();
    return update(text::trimmingWhitespaceAndNewlines(bundleIdentifier), [&](const HostPolicyRecord &old) {
        return old.applying(HostReplaceMode::range, HostReplacementOutcome::failed, reason, now).rangeWritesIgnored();
    });
}

bool HostPolicyStore::update(const QString &key,
                             const std::function<HostPolicyRecord(const HostPolicyRecord &)> &change)
{
    if (key.isEmpty())
        return false;
    const std::shared_ptr<PreferenceSuite> suite = m_suites.openOrStandard(kSharedSuiteName);
    if (!suite)
        return false;
    for (int attempt = 0; attempt < kMaximumWriteAttempts; ++attempt) {
        const std::optional<PreferenceValue> stored = suite->value(kRecordsKey);
        QList<HostPolicyRecord> records = decodeStored(stored);
        HostPolicyRecord record = change(findOrDefault(records, key));
        record.surfaceKey = key;
        records.removeIf([&key](const HostPolicyRecord &r) { return r.surfaceKey == key; });
        records.prepend(std::move(record));
        if (records.size() > kMaximumRecords)
            records.resize(kMaximumRecords);
        const std::optional<QJsonArray> array = HostPolicyRecord::listToJson(records);
        if (!array)
            return false;
        if (suite->compareAndSet(kRecordsKey, stored, PreferenceValue(json::encode(*array))))
            return true;
    }
    logs::input().error(QStringLiteral("hostPolicySaveFailed"),
                        {{QStringLiteral("client"), key}, {QStringLiteral("attempts"), QString::number(kMaximumWriteAttempts)}});
    return false;
}

} // namespace quill
