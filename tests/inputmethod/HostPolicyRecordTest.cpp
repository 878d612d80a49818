/*
 * Checks what a host's record learns from the outcomes of replacements, and how it is stored. Each
 * call to applying takes one outcome and returns a new record with its counters, confidence,
 * preferences and doubts brought up to date; the scripts chain such calls and compare the whole
 * final record. Later tests cover how long a doubt about range writes lasts, the JSON form in both
 * directions, and the input that must be refused instead of repaired.
 */
#include "inputmethod/hostpolicy/HostPolicyRecord.h"

#include "tests/inputmethod/InputMethodPrinters.h"

#include <gtest/gtest.h>

#include <functional>

namespace quill {
namespace {

using Replace = HostReplaceMode;
using Outcome = HostReplacementOutcome;
using Reason = HostConvertReason;

// A fixed UTC time keeps the comparisons of stored dates independent of the clock and time zone of
// the machine.
const QDateTime kNow(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);

// One call to applying, without its time. The mode is empty when no way of writing was chosen, as
// in the evidence row at the end of the table.
struct Step {
    std::optional<Replace> mode;
    Outcome outcome;
    Reason reason;
};

// The result has to be assigned back, because applying returns the next record. Every step gets
// the same time, so updatedAt is kNow however long the script is.
HostPolicyRecord play(const QList<Step> &steps)
{
    HostPolicyRecord record = recordFor("gedit");
    for (const Step &step : steps)
        record = record.applying(step.mode, step.outcome, step.reason, kNow);
    return record;
}

// The record a script should end in, written as changes to a fresh one.
HostPolicyRecord expected(const std::function<void(HostPolicyRecord &)> &change)
{
    // Whole records are compared, so a field that a row does not name is expected to keep its
    // fresh value. A row therefore also catches a counter or preference that changed when it
    // should not have.
    HostPolicyRecord record = recordFor("gedit");
    record.updatedAt = kNow;
    change(record);
    return record;
}

// What one verified range write teaches.
void learnedRange(HostPolicyRecord &r)
{
    // Confidence and the last reason are left to the rows, since later steps change them while
    // these four fields often stay.
    r.preferredReplace = Replace::range;
    r.preferredCapture = HostCaptureMode::paragraph;
    r.rangeWriteLikely = true;
    r.rangeVerified = 1;
}

QList<Step> repeated(const Step &step, int times) { return QList<Step>(times, step); }

// From the table, a verified write adds 0.25 to the confidence and a sent one 0.1, while a failure
// takes 0.2 and a write not made takes 0.1. The result is kept between 0 and 1.
const Step kRangeVerified{Replace::range, Outcome::verified, Reason::documentRelative};
const Step kRangeFailed{Replace::range, Outcome::failed, Reason::sourceChanged};
const Step kCaretSent{Replace::caretDelete, Outcome::sent, Reason::typedBufferDefault};
const Step kCaretFailed{Replace::caretDelete, Outcome::failed, Reason::caretDeleteIneffective};
const Step kNotWritten{Replace::range, Outcome::notWritten, Reason::sourceChanged};
// Same mode and outcome as kRangeFailed; only the reason sets it apart, and that alone keeps it
// from counting as a failure.
const Step kRangeAltered{Replace::range, Outcome::failed, Reason::outputAltered};

// The run of failures drives the larger changes: two failed range writes in a row raise a doubt,
// and a run of four that ends in a real failure clears the preferences. A verified or sent write
// sets the run back to 0.
TEST(HostPolicyRecordTest, OutcomeScripts)
{
    const struct {
        const char *name;
        QList<Step> steps;
        HostPolicyRecord result;
    } cases[] = {
        {"first verified range write", {kRangeVerified}, expected([](auto &r) {
             learnedRange(r);
             r.confidence = 0.25;
             r.lastReason = "document_relative";
         })},
        {"confidence stops at 1", repeated(kRangeVerified, 5), expected([](auto &r) {
             learnedRange(r);
             r.rangeVerified = 5;
             // Five steps of 0.25 would make 1.25.
             r.confidence = 1.0;
             r.lastReason = "document_relative";
         })},
        {"verified caret delete leaves the capture alone",
         {{Replace::caretDelete, Outcome::verified, Reason::typedBufferDefault}}, expected([](auto &r) {
             r.preferredReplace = Replace::caretDelete;
             r.caretDeleteLikely = true;
             r.caretDeleteVerified = 1;
             r.confidence = 0.25;
             r.lastReason = "typed_buffer_default";
         })},
        {"sent caret delete without a preference", {kCaretSent}, expected([](auto &r) {
             // Sending without confirmation is enough to set a preference only where there was
             // none; the next row shows an earlier range preference surviving it.
             r.preferredReplace = Replace::caretDelete;
             r.caretDeleteLikely = true;
             r.caretDeleteSent = 1;
             r.confidence = 0.1;
             r.lastReason = "typed_buffer_default";
         })},
        {"sent caret delete keeps a range preference", {kRangeVerified, kCaretSent}, expected([](auto &r) {
             learnedRange(r);
             r.caretDeleteLikely = true;
             r.caretDeleteSent = 1;
             // Written as a sum in the order of the steps, so that it rounds the way the
             // step-by-step arithmetic does.
             r.confidence = 0.25 + 0.1;
             r.lastReason = "typed_buffer_default";
         })},
        {"first failed range write keeps range writes likely", {kRangeVerified, kRangeFailed}, expected([](auto &r) {
             learnedRange(r);
             r.failed = 1;
             r.consecutiveFail = 1;
             r.confidence = 0.25 - 0.2;
             r.lastReason = "source_changed";
         })},
        {"second failed range write switches to caret delete", {kCaretSent, kRangeVerified, kRangeFailed, kRangeFailed},
         expected([](auto &r) {
             learnedRange(r);
             // The earlier caret delete that was sent is the evidence that allows this switch. The
             // next row has none, so its preference stays on range although range writes are in
             // doubt.
             r.preferredReplace = Replace::caretDelete;
             r.rangeWriteLikely = false;
             r.rangeWritesDoubtedAt = kNow;
             r.caretDeleteLikely = true;
             r.caretDeleteSent = 1;
             r.failed = 2;
             r.consecutiveFail = 2;
             // The steps give 0.1, 0.35 and 0.15, and the last failure would go to -0.05, so the
             // floor of 0 applies.
             r.confidence = 0;
             r.lastReason = "source_changed";
         })},
        {"second failed range write without caret-delete evidence", {kRangeVerified, kRangeFailed, kRangeFailed},
         expected([](auto &r) {
             learnedRange(r);
             r.rangeWriteLikely = false;
             r.rangeWritesDoubtedAt = kNow;
             r.failed = 2;
             r.consecutiveFail = 2;
             r.confidence = 0;
             r.lastReason = "source_changed";
         })},
        {"failed range writes apart count for nothing",
         {kRangeVerified, kRangeFailed, kRangeVerified, kRangeFailed}, expected([](auto &r) {
             learnedRange(r);
             r.rangeVerified = 2;
             r.failed = 2;
             // The verified write in between reset the run, so the second failure counts as the
             // first of a new one and raises no doubt.
             r.consecutiveFail = 1;
             r.confidence = 0.25 - 0.2 + 0.25 - 0.2;
             r.lastReason = "source_changed";
         })},
        {"a verified write of another kind lifts the doubt",
         {kRangeVerified, kRangeFailed, kRangeFailed, {Replace::caretDelete, Outcome::verified, Reason::typedBufferDefault}},
         expected([](auto &r) {
             learnedRange(r);
             r.preferredReplace = Replace::caretDelete;
             // The flag goes back to unknown, not to true: a caret delete that worked says nothing
             // about range writes. The doubt's date goes with it, which is why this row does not
             // set one.
             r.rangeWriteLikely.reset();
             r.caretDeleteLikely = true;
             r.caretDeleteVerified = 1;
             r.failed = 2;
             r.confidence = 0.25;
             r.lastReason = "typed_buffer_default";
         })},
        {"four failures in a row clear the preferences", QList<Step>{kRangeVerified} + repeated(kCaretFailed, 4),
         expected([](auto &r) {
             // Both preferences are gone, but what was seen of range writes stays, because the
             // four failures were caret deletes.
             r.rangeWriteLikely = true;
             r.rangeVerified = 1;
             r.failed = 4;
             r.consecutiveFail = 4;
             // Here 0 also follows from clamping; the row with three writes not made shows that
             // clearing sets it.
             r.confidence = 0;
             r.lastReason = "caret_delete_ineffective";
         })},
        {"three failures in a row keep them", QList<Step>{kRangeVerified} + repeated(kCaretFailed, 3),
         expected([](auto &r) {
             learnedRange(r);
             r.failed = 3;
             r.consecutiveFail = 3;
             r.confidence = 0;
             r.lastReason = "caret_delete_ineffective";
         })},
        {"three not written and one failed clear them too",
         QList<Step>{kRangeVerified, kRangeVerified, kRangeVerified, kRangeVerified} + repeated(kNotWritten, 3)
             + QList<Step>{kCaretFailed},
         expected([](auto &r) {
             r.rangeWriteLikely = true;
             r.rangeVerified = 4;
             r.notWritten = 3;
             r.failed = 1;
             r.consecutiveFail = 4;
             // Counting down alone would leave 1.0 - 0.3 - 0.2 = 0.5, so this 0 comes from the
             // clearing itself.
             r.confidence = 0;
             r.lastReason = "caret_delete_ineffective";
         })},
        {"not written alone never clears", QList<Step>{kRangeVerified} + repeated(kNotWritten, 5),
         expected([](auto &r) {
             learnedRange(r);
             r.notWritten = 5;
             // The run passes four, but no step in it was a real failure, so the preferences stay
             // and only the confidence drains away.
             r.consecutiveFail = 5;
             r.confidence = 0;
             r.lastReason = "source_changed";
         })},
        {"a success resets the failure run", {kNotWritten, kCaretSent}, expected([](auto &r) {
             r.preferredReplace = Replace::caretDelete;
             r.caretDeleteLikely = true;
             r.caretDeleteSent = 1;
             r.notWritten = 1;
             r.confidence = 0.1;
             r.lastReason = "typed_buffer_default";
         })},
        {"unchanged output keeps confidence and preferences",
         {kRangeVerified, kNotWritten, {Replace::none, Outcome::notWritten, Reason::unchangedOutput}},
         expected([](auto &r) {
             learnedRange(r);
             r.notWritten = 2;
             // Still 1 from the step before: unchanged output adds to notWritten but neither
             // lengthens nor resets the run, and costs no confidence.
             r.consecutiveFail = 1;
             r.confidence = 0.25 - 0.1;
             r.lastReason = "unchanged_output";
         })},
        {"writes the host showed altered teach nothing of its writes",
         QList<Step>{kRangeVerified} + repeated(kRangeAltered, 4), expected([](auto &r) {
             // The four steps leave failed and the run at 0, where ordinary failures would have
             // raised the doubt and cleared the preferences. Only the last reason moves.
             learnedRange(r);
             r.confidence = 0.25;
             r.lastReason = "output_altered";
         })},
        {"a host that wants evidence gets typed-buffer captures",
         {{std::nullopt, Outcome::notWritten, Reason::clientRequiresEvidence}}, expected([](auto &r) {
             // The preference is learned from the reason alone; no mode was given, and the
             // confidence stays at 0.
             r.preferredCapture = HostCaptureMode::typedBuffer;
             r.notWritten = 1;
             r.consecutiveFail = 1;
             r.lastReason = "client_requires_evidence";
         })},
    };
    for (const auto &c : cases)
        EXPECT_EQ(play(c.steps), c.result) << c.name;
}

TEST(HostPolicyRecordTest, CountersAtTheTopOfTheRangeStayThere)
{
    // Adding 1 to the largest qint64 is undefined behaviour, so the counters have to stop there. A
    // run that wrapped to a negative number would also fall below the two failures needed for the
    // doubt checked last.
    HostPolicyRecord record;
    record.failed = std::numeric_limits<qint64>::max();
    record.consecutiveFail = std::numeric_limits<qint64>::max();
    const HostPolicyRecord next = record.applying(Replace::range, Outcome::failed, Reason::sourceChanged, kNow);
    EXPECT_EQ(next.failed, std::numeric_limits<qint64>::max());
    EXPECT_EQ(next.rangeWriteLikely, false);
}

// Doubts learned from failures last a while; a host seen to keep the text
// it was to delete, and that never took a range write, stays refused.
TEST(HostPolicyRecordTest, RangeWritesAreRefusedForAWhileAfterFailures)
{
    const HostPolicyRecord doubted = play({kRangeVerified, kRangeFailed, kRangeFailed});
    EXPECT_TRUE(doubted.refusesRangeWrites(kNow));
    EXPECT_TRUE(doubted.refusesRangeWrites(kNow.addSecs(HostPolicyRecord::kRangeDoubtSeconds - 1)));
    // The period excludes its end: one second earlier the host is still refused, at exactly
    // kRangeDoubtSeconds it may be tried again.
    EXPECT_FALSE(doubted.refusesRangeWrites(kNow.addSecs(HostPolicyRecord::kRangeDoubtSeconds)));

    EXPECT_TRUE(recordFor("chromium").rangeWritesIgnored().refusesRangeWrites(kNow.addYears(1)));
    HostPolicyRecord older = play({kRangeVerified});
    // The flag alone does not refuse. This record has a verified range write and no date to count
    // from, so the host gets another try.
    older.rangeWriteLikely = false; // as an earlier version stored it, with no date
    EXPECT_FALSE(older.refusesRangeWrites(kNow));
    EXPECT_FALSE(play({kRangeVerified}).refusesRangeWrites(kNow));
}

TEST(HostPolicyRecordTest, JsonFormAndRoundTrip)
{
    // The stored form: camelCase keys, snake_case modes, seconds since 2001.
    const QByteArray stored = R"({"surfaceKey":"gedit","preferredCapture":"typed_buffer",
        "preferredReplace":"caret_delete","rangeWriteLikely":false,"caretDeleteLikely":true,"rangeVerified":1,
        "caretDeleteVerified":2,"caretDeleteSent":3,"notWritten":4,"failed":5,"consecutiveFail":1,
        "confidence":0.35,"lastReason":"source_changed","updatedAt":100.5,"rangeWritesDoubtedAt":50})";
    const json::Decoded<QJsonObject> object = json::parseObject(stored);
    ASSERT_TRUE(object.has_value());
    const json::Decoded<HostPolicyRecord> decoded = HostPolicyRecord::fromJson(*object);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message().toStdString();
    // Dates are stored as seconds, fractions included: 100.5 reads as one minute, 40 seconds and
    // 500 milliseconds past the start of 2001, and 50 as 50 seconds past it.
    const HostPolicyRecord record{
        .surfaceKey = "gedit",
        .preferredCapture = HostCaptureMode::typedBuffer,
        .preferredReplace = Replace::caretDelete,
        .rangeWriteLikely = false,
        .caretDeleteLikely = true,
        .rangeVerified = 1,
        .caretDeleteVerified = 2,
        .caretDeleteSent = 3,
        .notWritten = 4,
        .failed = 5,
        .consecutiveFail = 1,
        .confidence = 0.35,
        .lastReason = "source_changed",
        .updatedAt = QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40, 500), Qt::UTC),
        .rangeWritesDoubtedAt = QDateTime(QDate(2001, 1, 1), QTime(0, 0, 50), Qt::UTC),
    };
    EXPECT_EQ(*decoded, record);
    // Comparing whole objects also catches a key that is misspelt or added when writing, which
    // reading back alone could miss.
    EXPECT_EQ(record.toJson(), *object);

    // Absent optionals are left out and null reads as absent.
    const HostPolicyRecord fresh = recordFor("kate");
    const QJsonObject freshJson = *fresh.toJson();
    // The eight are the surface key, the six counters and the confidence. They are written even
    // when zero, because reading requires them.
    EXPECT_EQ(freshJson.keys().size(), 8);
    QJsonObject withNulls = freshJson;
    for (const char *key : {"preferredCapture", "preferredReplace", "rangeWriteLikely", "lastReason", "updatedAt"})
        withNulls.insert(QString::fromUtf8(key), QJsonValue::Null);
    EXPECT_EQ(HostPolicyRecord::fromJson(withNulls), fresh);
}

TEST(HostPolicyRecordTest, MalformedRecordsDoNotDecode)
{
    HostPolicyRecord dated = recordFor("gedit");
    // Dated, so that the bad dates below replace a value that was valid and nothing else differs.
    dated.updatedAt = kNow;
    const QJsonObject valid = *dated.toJson();
    QList<std::pair<const char *, QJsonObject>> cases;
    // These are the eight keys a fresh record writes. A missing one is an error; it is not read as
    // zero or as an empty key.
    for (const char *key : {"surfaceKey", "rangeVerified", "caretDeleteVerified", "caretDeleteSent", "notWritten",
                            "failed", "consecutiveFail", "confidence"}) {
        QJsonObject missing = valid;
        missing.remove(QString::fromUtf8(key));
        cases.append({key, missing});
    }
    // Works on a copy of the valid object, so each case has a single fault and a refusal can be
    // put down to it.
    const auto changed = [&valid](const char *key, QJsonValue value) {
        QJsonObject object = valid;
        object.insert(QString::fromUtf8(key), value);
        return object;
    };
    cases.append({"mode in other letter case", changed("preferredReplace", "Caret_Delete")});
    cases.append({"camelCase mode", changed("preferredCapture", "typedBuffer")});
    cases.append({"counter with a fraction", changed("failed", 1.5)});
    cases.append({"confidence as text", changed("confidence", "0.5")});
    cases.append({"date as text", changed("updatedAt", "2026-03-01T08:00:00Z")});
    // A valid JSON number, but far too large for the 64-bit milliseconds a QDateTime counts in, so
    // the range has to be checked before converting.
    cases.append({"date beyond any calendar", changed("updatedAt", 1e300)});
    for (const auto &[name, object] : cases)
        EXPECT_FALSE(HostPolicyRecord::fromJson(object).has_value()) << name;

    // One bad record fails the whole list.
    const QJsonArray list{valid, changed("preferredReplace", "sideways")};
    EXPECT_FALSE(HostPolicyRecord::listFromJson(list).has_value());
}

TEST(HostPolicyRecordTest, ConfidenceThatJsonCannotHoldIsNotWritten)
{
    HostPolicyRecord record = recordFor("gedit");
    // JSON has no way to write NaN, and Qt would store it as null, which could not be read back as
    // the required confidence. Writing therefore reports an error, and a list containing such a
    // record fails even though its other record is fine.
    record.confidence = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(record.toJson().has_value());
    EXPECT_FALSE(HostPolicyRecord::listToJson({recordFor("kate"), record}).has_value());
}

} // namespace
} // namespace quill
