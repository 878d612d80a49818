/*
 * Learns from the outcome of each write how a host takes text, and converts the records to and
 * from JSON. The learning methods leave the record they are called on untouched and return a
 * changed copy, which the caller has to keep. Successes raise the confidence and failures lower
 * it, while a run of failures first turns range writes off and then clears the learned
 * preferences. Times are stored as seconds from the reference date, and a record with a value that
 * JSON cannot carry is refused whole.
 */
#include "HostPolicyRecord.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quill {

namespace {

// 2001-01-01T00:00:00Z, the reference date of the stored `updatedAt`.
constexpr qint64 kReferenceDateMs = 978'307'200'000;
// About ±3000 years: anything beyond is not a time of an outcome.
constexpr double kLargestSeconds = 1e11;

// Keys shared by toJson and fromJson; a changed key no longer finds the value in records already
// stored.
const QString kSurfaceKey = QStringLiteral("surfaceKey");
const QString kPreferredCapture = QStringLiteral("preferredCapture");
const QString kPreferredReplace = QStringLiteral("preferredReplace");
const QString kRangeWriteLikely = QStringLiteral("rangeWriteLikely");
const QString kCaretDeleteLikely = QStringLiteral("caretDeleteLikely");
const QString kRangeVerified = QStringLiteral("rangeVerified");
const QString kCaretDeleteVerified = QStringLiteral("caretDeleteVerified");
const QString kCaretDeleteSent = QStringLiteral("caretDeleteSent");
const QString kNotWritten = QStringLiteral("notWritten");
const QString kFailed = QStringLiteral("failed");
const QString kConsecutiveFail = QStringLiteral("consecutiveFail");
const QString kConfidence = QStringLiteral("confidence");
const QString kLastReason = QStringLiteral("lastReason");
const QString kRangeWritesDoubtedAt = QStringLiteral("rangeWritesDoubtedAt");
const QString kUpdatedAt = QStringLiteral("updatedAt");

// Counters come from stored data; one at the top of the range stays there
// instead of overflowing.
void increment(qint64 &counter)
{
    if (counter < std::numeric_limits<qint64>::max())
        ++counter;
}

// Capped at 1: 0.9 raised by 0.25 gives 1. A NaN passes through here and through lowered
// unchanged, and toJson then refuses the record.
double raised(double confidence, double step) { return std::min(confidence + step, 1.0); }
double lowered(double confidence, double step) { return std::max(confidence - step, 0.0); }

std::optional<QDateTime> dateFromReferenceSeconds(double seconds)
{
    // Must come before the conversion: llround has no defined result for values beyond its range.
    // NaN needs the explicit test, since comparing it with the limit yields false.
    if (!std::isfinite(seconds) || std::abs(seconds) > kLargestSeconds)
        return std::nullopt;
    // Rounds to whole milliseconds, so 1.5 seconds lands 1500 ms after the reference date.
    return QDateTime::fromMSecsSinceEpoch(kReferenceDateMs + std::llround(seconds * 1000), Qt::UTC);
}

double referenceSeconds(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch() - kReferenceDateMs) / 1000.0;
}

} // namespace

HostPolicyRecord HostPolicyRecord::applying(std::optional<HostReplaceMode> replaceMode,
                                            HostReplacementOutcome outcome, HostConvertReason reason,
                                            const QDateTime &now) const
{
    HostPolicyRecord next = *this;
    next.lastReason = rawValue(reason);
    next.updatedAt = now;
    switch (outcome) {
    case HostReplacementOutcome::verified:
        next.consecutiveFail = 0;
        // Two verified writes take the confidence from 0 to 0.5; a write that was only sent adds
        // 0.1.
        next.confidence = raised(confidence, 0.25);
        // A write of another kind taken: range writes are worth another try.
        if (next.rangeWriteLikely == false) {
            next.rangeWriteLikely.reset();
            next.rangeWritesDoubtedAt.reset();
        }
        if (replaceMode)
            next.preferredReplace = replaceMode;
        // A verified range write ends with the flag at true, replacing the unknown state the reset
        // above may have left.
        if (replaceMode == HostReplaceMode::range) {
            increment(next.rangeVerified);
            next.rangeWriteLikely = true;
            next.preferredCapture = HostCaptureMode::paragraph;
        } else if (replaceMode == HostReplaceMode::caretDelete) {
            increment(next.caretDeleteVerified);
            next.caretDeleteLikely = true;
        }
        break;
    case HostReplacementOutcome::sent:
        next.consecutiveFail = 0;
        next.confidence = raised(confidence, 0.1);
        if (replaceMode == HostReplaceMode::caretDelete) {
            increment(next.caretDeleteSent);
            next.caretDeleteLikely = true;
            // A write that was sent but not verified only fills a gap; it does not displace a
            // preference learned earlier.
            if (!next.preferredReplace)
                next.preferredReplace = HostReplaceMode::caretDelete;
        }
        break;
    case HostReplacementOutcome::notWritten:
        increment(next.notWritten);
        // Shares the run of failures with the failed case: one write not made, followed by one
        // failed range write, already counts as two in a row and turns range writes off.
        increment(next.consecutiveFail);
        next.confidence = lowered(confidence, 0.1);
        if (reason == HostConvertReason::clientRequiresEvidence)
            next.preferredCapture = HostCaptureMode::typedBuffer;
        break;
    case HostReplacementOutcome::failed:
        increment(next.failed);
        increment(next.consecutiveFail);
        next.confidence = lowered(confidence, 0.2);
        // Failures in a row, not in a lifetime: a host that takes range
        // writes fails one now and then where the field moved under it.
        if (replaceMode == HostReplaceMode::range && next.consecutiveFail >= 2) {
            next.rangeWriteLikely = false;
            next.rangeWritesDoubtedAt = now;
            // Caret delete becomes the preference only if it has worked or been sent here before;
            // otherwise the old preference stays.
            if (next.caretDeleteLikely == true || next.caretDeleteVerified > 0 || next.caretDeleteSent > 0)
                next.preferredReplace = HostReplaceMode::caretDelete;
        }
        // The fourth failure in a row forgets both preferences, including the caret delete chosen
        // just above. Outcomes of the notWritten kind add to the run, but this check runs only on
        // a failed one.
        if (next.consecutiveFail > 3) {
            next.preferredCapture.reset();
            next.preferredReplace.reset();
            next.confidence = 0;
        }
        break;
    }
    // An unchanged output says nothing about how well the host takes writes,
    // nor does a write it took in place but showed altered: what it changed
    // is what we wrote, and no failure of that may count against its writes.
    if (reason == HostConvertReason::unchangedOutput || reason == HostConvertReason::outputAltered) {
        // Placed after the switch so that it undoes whichever case ran. Fields not restored here
        // keep their update, among them lastReason, updatedAt and the notWritten counter.
        next.confidence = confidence;
        next.consecutiveFail = consecutiveFail;
        next.failed = failed;
        next.rangeWriteLikely = rangeWriteLikely;
        next.rangeWritesDoubtedAt = rangeWritesDoubtedAt;
        next.preferredCapture = preferredCapture;
        next.preferredReplace = preferredReplace;
    }
    return next;
}

bool HostPolicyRecord::refusesRangeWrites(const QDateTime &now) const
{
    // Only a known false can refuse; an unknown flag lets range writes be tried.
    if (rangeWriteLikely != false)
        return false;
    // A dated doubt expires once kRangeDoubtSeconds have passed. If the clock was set back, the
    // difference is negative and the refusal holds.
    if (rangeWritesDoubtedAt)
        return rangeWritesDoubtedAt->secsTo(now) < kRangeDoubtSeconds;
    // Without a date the doubt has no expiry, but a single range write verified in the past is
    // enough to lift it.
    return rangeVerified == 0;
}

HostPolicyRecord HostPolicyRecord::rangeWritesIgnored() const
{
    HostPolicyRecord next = *this;
    next.rangeWriteLikely = false;
    // Dropping the date makes this doubt lasting for a host that has never had a range write
    // verified; see refusesRangeWrites.
    next.rangeWritesDoubtedAt.reset();
    // A preference for another mode is not affected by ignored range writes and stays. A range
    // preference gives way to caret delete if that has worked or been sent, else to no preference.
    if (next.preferredReplace == HostReplaceMode::range) {
        const bool caretDeleteWorked = caretDeleteLikely == true || caretDeleteVerified > 0 || caretDeleteSent > 0;
        next.preferredReplace = caretDeleteWorked ? std::optional(HostReplaceMode::caretDelete) : std::nullopt;
    }
    return next;
}

std::optional<QJsonObject> HostPolicyRecord::toJson() const
{
    // JSON has no NaN or infinity; writing one would store a record that never reads back.
    if (!std::isfinite(confidence))
        return std::nullopt;
    QJsonObject object{
        {kSurfaceKey, surfaceKey},
        {kRangeVerified, rangeVerified},
        {kCaretDeleteVerified, caretDeleteVerified},
        {kCaretDeleteSent, caretDeleteSent},
        {kNotWritten, notWritten},
        {kFailed, failed},
        {kConsecutiveFail, consecutiveFail},
        {kConfidence, confidence},
    };
    // An unset preference is left out of the object instead of being written as `none`, which is a
    // mode of its own.
    if (preferredCapture)
        object.insert(kPreferredCapture, rawValue(*preferredCapture));
    if (preferredReplace)
        object.insert(kPreferredReplace, rawValue(*preferredReplace));
    json::insertOptional(object, kRangeWriteLikely, rangeWriteLikely);
    json::insertOptional(object, kCaretDeleteLikely, caretDeleteLikely);
    json::insertOptional(object, kLastReason, lastReason);
    if (updatedAt) {
        // An invalid date has no meaningful millisecond count, so the record is refused instead of
        // being stored with a false time.
        if (!updatedAt->isValid())
            return std::nullopt;
        object.insert(kUpdatedAt, referenceSeconds(*updatedAt));
    }
    if (rangeWritesDoubtedAt) {
        if (!rangeWritesDoubtedAt->isValid())
            return std::nullopt;
        object.insert(kRangeWritesDoubtedAt, referenceSeconds(*rangeWritesDoubtedAt));
    }
    return object;
}

json::Decoded<HostPolicyRecord> HostPolicyRecord::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader r(object, path);
    HostPolicyRecord record;
    record.surfaceKey = r.string(kSurfaceKey);
    record.preferredCapture = r.optEnumValue<HostCaptureMode>(kPreferredCapture);
    record.preferredReplace = r.optEnumValue<HostReplaceMode>(kPreferredReplace);
    record.rangeWriteLikely = r.optBoolean(kRangeWriteLikely);
    record.caretDeleteLikely = r.optBoolean(kCaretDeleteLikely);
    record.rangeVerified = r.integer(kRangeVerified);
    record.caretDeleteVerified = r.integer(kCaretDeleteVerified);
    record.caretDeleteSent = r.integer(kCaretDeleteSent);
    record.notWritten = r.integer(kNotWritten);
    record.failed = r.integer(kFailed);
    record.consecutiveFail = r.integer(kConsecutiveFail);
    record.confidence = r.real(kConfidence);
    record.lastReason = r.optString(kLastReason);
    // Without a stored time the field stays empty. A time that is present but out of range, such
    // as 2e11 seconds, is reported as an error and not mistaken for a missing one.
    if (const std::optional<double> seconds = r.optReal(kUpdatedAt)) {
        record.updatedAt = dateFromReferenceSeconds(*seconds);
        if (!record.updatedAt)
            r.fail(kUpdatedAt, QStringLiteral("bad date"));
    }
    if (const std::optional<double> seconds = r.optReal(kRangeWritesDoubtedAt)) {
        record.rangeWritesDoubtedAt = dateFromReferenceSeconds(*seconds);
        if (!record.rangeWritesDoubtedAt)
            r.fail(kRangeWritesDoubtedAt, QStringLiteral("bad date"));
    }
    return r.finish(std::move(record));
}

json::Decoded<QList<HostPolicyRecord>> HostPolicyRecord::listFromJson(const QJsonArray &array)
{
    return json::decodeList<HostPolicyRecord>(array, &HostPolicyRecord::fromJson);
}

std::optional<QJsonArray> HostPolicyRecord::listToJson(const QList<HostPolicyRecord> &records)
{
    QJsonArray array;
    for (const HostPolicyRecord &record : records) {
        std::optional<QJsonObject> object = record.toJson();
        // One record that cannot be written fails the whole list, so a caller does not store a
        // shortened list as if it were complete.
        if (!object)
            return std::nullopt;
        array.append(*object);
    }
    return array;
}

} // namespace quill
