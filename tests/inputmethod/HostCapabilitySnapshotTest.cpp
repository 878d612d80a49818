/*
 * Checks the rules that choose how text is taken from a host and how converted text is put back. A
 * snapshot holds what is known of the host and its caret. capturePlanDesktop turns it into an
 * ordered list of attempts, or one reason for having none; replaceDecision adds the capture used
 * and whether the output is unchanged, and gives one way of writing. Both are tested by tables
 * whose rows change a common starting snapshot, so a row shows just the fields that matter to it.
 */
#include "inputmethod/hostpolicy/HostCapabilitySnapshot.h"

#include "tests/inputmethod/InputMethodPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace quill {
namespace {

using Mode = HostCaptureMode;
using Replace = HostReplaceMode;
using Reason = HostConvertReason;

// Ordered comparisons with NaN are false, so a threshold tested as "at least 0.5" turns it down,
// while one tested as "not below 0.5" would let it through. Both tables below hold the rules to
// the first form.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Adding a reason in the middle would shift the numbers after it and fail here: "busy", for one,
// has to stay number 3.
TEST(HostConvertReasonTest, StoredRawValuesInOrderAndParsedExactly)
{
    // Stored records and logs carry these strings; the position is the reason's number.
    const QStringList expected{
        "secure_field", "readonly_host", "composition_active", "busy", "explicit_selection",
        "memory_typed_buffer", "capability_typed_buffer", "paragraph_readable", "typed_buffer_fallback",
        "surrounding_before_cursor", "no_readable_target", "no_keystroke_mirror", "unchanged_output",
        "typed_buffer_changed", "source_changed", "client_requires_evidence", "user_override",
        "memory_preferred_replace", "browser_host_non_destructive", "typed_buffer_default", "document_relative",
        "range_replacement_unavailable", "host_selection", "caret_delete_ineffective",
        "synthetic_keys_unavailable", "multi_range_unsupported", "output_altered"};
    // This has to stop the test on a mismatch: with fewer reasons the loop would cast numbers that
    // have no enumerator, and with more it would leave the new ones unchecked.
    ASSERT_EQ(kHostConvertReasonCases.size(), std::size_t(expected.size()));
    for (int number = 0; number < expected.size(); ++number) {
        const auto reason = static_cast<HostConvertReason>(number);
        EXPECT_EQ(rawValue(reason), expected[number]) << number;
        EXPECT_EQ(fromRawValue<HostConvertReason>(expected[number]), reason);
    }
    EXPECT_EQ(fromRawValue<HostConvertReason>(u"unchanged_output"), Reason::unchangedOutput);
    // Parsing neither folds case nor trims spaces, and it does not take the enumerator's own
    // spelling.
    for (const char16_t *raw : {u"Unchanged_Output", u"UNCHANGED_OUTPUT", u"unchangedOutput", u" busy", u""})
        EXPECT_FALSE(fromRawValue<HostConvertReason>(raw).has_value()) << QString::fromUtf16(raw).toStdString();

    EXPECT_EQ(rawValue(Mode::typedBuffer), "typed_buffer");
    EXPECT_EQ(rawValue(Replace::caretDelete), "caret_delete");
    EXPECT_EQ(rawValue(Replace::selectionReplace), "selection_replace");
    EXPECT_EQ(rawValue(HostConvertPlatformTier::desktopFull), "desktop_full");
    EXPECT_FALSE(fromRawValue<HostReplaceMode>(u"caretDelete").has_value());
}

// A host that reports a trusted document and caret, with nothing learned.
HostCapabilitySnapshot trustedDocument()
{
    // The caret sits at 12 of 40, so it is not at the end, and no source of text is marked
    // readable; rows add what they need. rangeWriteLikely is left unset, which the decisions treat
    // differently from false.
    HostCapabilitySnapshot s;
    s.surfaceKey = QStringLiteral("gedit");
    s.reportedLength = 40;
    s.lengthTrusted = true;
    s.selectionLocation = 12;
    s.selectionTrusted = true;
    return s;
}

// The snapshot comes in by value, so the change works on a copy and a shared base such as
// browserTyped stays as it was for the next row.
HostCapabilitySnapshot with(HostCapabilitySnapshot s, const std::function<void(HostCapabilitySnapshot &)> &change)
{
    change(s);
    return s;
}

// Offers all three sources at once, so that a row built on it tests their order, or which of them
// gets dropped.
void selectionMirrorAndParagraph(HostCapabilitySnapshot &s)
{
    s.hasExplicitSelection = true;
    s.canReadSelection = true;
    s.mirrorNonEmpty = true;
    s.canReadAroundCaret = true;
}

TEST(HostCapabilitySnapshotTest, CapturePlans)
{
    // The three typed-buffer attempts differ only in their reason. Comparing whole attempts
    // therefore shows which rule put the typed buffer in the plan, not just that it is there.
    const HostCaptureAttempt selection{Mode::selection, Reason::explicitSelection};
    const HostCaptureAttempt memory{Mode::typedBuffer, Reason::memoryTypedBuffer};
    const HostCaptureAttempt capability{Mode::typedBuffer, Reason::capabilityTypedBuffer};
    const HostCaptureAttempt paragraph{Mode::paragraph, Reason::paragraphReadable};
    const HostCaptureAttempt fallback{Mode::typedBuffer, Reason::typedBufferFallback};
    const auto untrusted = [](HostCapabilitySnapshot &s) {
        selectionMirrorAndParagraph(s);
        s.lengthTrusted = false;
    };
    // The inner lambda has to copy the confidence, because it runs after the outer call has
    // returned.
    const auto learnedTypedBuffer = [](double confidence) {
        return [confidence](HostCapabilitySnapshot &s) {
            selectionMirrorAndParagraph(s);
            s.preferredCapture = Mode::typedBuffer;
            s.memoryConfidence = confidence;
        };
    };
    // In the expected plans an explicit selection comes first. The typed buffer appears at most
    // once: before the paragraph when it was learned or the document is not trusted, after it
    // otherwise. A plan with nothing to try is an error with a reason, not an empty list.
    const struct {
        const char *name;
        HostCapabilitySnapshot snapshot;
        HostCapturePlan plan;
    } cases[] = {
        {"nothing readable, document of 5", with(trustedDocument(), [](auto &s) { s.reportedLength = 5; }),
         std::unexpected(Reason::noReadableTarget)},
        {"nothing readable, document of 0", with(trustedDocument(), [](auto &s) { s.reportedLength = 0; }),
         std::unexpected(Reason::noKeystrokeMirror)},
        {"nothing readable, no length", with(trustedDocument(), [](auto &s) { s.reportedLength.reset(); }),
         std::unexpected(Reason::noKeystrokeMirror)},
        {"untrusted length puts the typed buffer before the paragraph", with(trustedDocument(), untrusted),
         QList{selection, capability, paragraph}},
        {"untrusted selection does too", with(trustedDocument(), [](auto &s) {
             selectionMirrorAndParagraph(s);
             // The length is still trusted here, so losing either kind of trust is enough to move
             // the typed buffer forward.
             s.selectionTrusted = false;
         }),
         QList{selection, capability, paragraph}},
        {"a zero length is not a trusted document", with(trustedDocument(), [](auto &s) {
             selectionMirrorAndParagraph(s);
             // lengthTrusted is still true, but a length of 0 cannot support a caret at 12, so the
             // plan is the same as for an untrusted length.
             s.reportedLength = 0;
         }),
         QList{selection, capability, paragraph}},
        {"trusted document keeps the typed buffer last", with(trustedDocument(), selectionMirrorAndParagraph),
         QList{selection, paragraph, fallback}},
        {"unreadable selection is skipped", with(trustedDocument(), [](auto &s) {
             selectionMirrorAndParagraph(s);
             // The selection still exists; it is dropped because it needs both flags, to be
             // present and to be readable.
             s.canReadSelection = false;
         }),
         QList{paragraph, fallback}},
        {"browser host gets no early typed buffer", with(trustedDocument(), [](auto &s) {
             selectionMirrorAndParagraph(s);
             s.lengthTrusted = false;
             // The untrusted length and the preference learned at full confidence would each move
             // the typed buffer ahead of the paragraph. This flag overrules both, and the buffer
             // stays as the last resort.
             s.rangeWriteLikely = true;
             s.preferredCapture = Mode::typedBuffer;
             s.memoryConfidence = 1;
         }),
         QList{selection, paragraph, fallback}},
        {"learned typed buffer at exactly 0.5", with(trustedDocument(), learnedTypedBuffer(0.5)),
         QList{selection, memory, paragraph}},
        {"learned typed buffer below 0.5", with(trustedDocument(), learnedTypedBuffer(0.49)),
         QList{selection, paragraph, fallback}},
        {"NaN confidence counts as below 0.5", with(trustedDocument(), learnedTypedBuffer(kNaN)),
         QList{selection, paragraph, fallback}},
        {"learned typed buffer needs a mirror", with(trustedDocument(), [](auto &s) {
             // With no mirror there is nothing typed to capture, so the preference adds no early
             // attempt and no fallback either, even at confidence 1.
             s.canReadAroundCaret = true;
             s.preferredCapture = Mode::typedBuffer;
             s.memoryConfidence = 1;
         }),
         QList{paragraph}},
        {"the mirror alone", with(trustedDocument(), [](auto &s) { s.mirrorNonEmpty = true; }), QList{fallback}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.snapshot.capturePlanDesktop(), c.plan) << c.name;
}

TEST(HostCapabilitySnapshotTest, ReplaceDecisions)
{
    // Sets a preference together with its confidence, since a preference counts only from 0.5 up:
    // 0.75 is followed below, 0.4 is not.
    const auto learned = [](Replace mode, double confidence) {
        return [mode, confidence](HostCapabilitySnapshot &s) {
            s.preferredReplace = mode;
            s.memoryConfidence = confidence;
        };
    };
    // A host that cannot be trusted with a range write: rows 8 to 11 decide.
    const auto untrustedLength = [](HostCapabilitySnapshot &s) { s.lengthTrusted = false; };
    // Carries a learned selection replace at full confidence on purpose. Rows that expect
    // something else from it show that the unchanged-output and typed-buffer rules are asked
    // before memory.
    const HostCapabilitySnapshot browserTyped = with(trustedDocument(), [](auto &s) {
        s.rangeWriteLikely = true;
        s.mirrorMatchesBeforeCaret = true;
        s.preferredReplace = Replace::selectionReplace;
        s.memoryConfidence = 1;
    });
    // Rows run roughly in the order the rules apply: unchanged output, typed-buffer capture,
    // learned preference, then what the host reports. In the expected decisions the last field is
    // true for range writes and false for the other modes.
    const struct {
        const char *name;
        HostCapabilitySnapshot snapshot;
        Mode capture;
        bool unchanged;
        HostReplaceDecision decision;
    } cases[] = {
        {"unchanged output is never written", browserTyped, Mode::typedBuffer, true,
         {Replace::none, Reason::unchangedOutput, false}},
        {"unchanged output, paragraph", with(trustedDocument(), learned(Replace::range, 1)), Mode::paragraph, true,
         {Replace::none, Reason::unchangedOutput, false}},
        {"typed buffer in a range host, mirror in place", browserTyped, Mode::typedBuffer, false,
         {Replace::range, Reason::browserHostNonDestructive, true}},
        {"typed buffer, mirror moved", with(browserTyped, [](auto &s) { s.mirrorMatchesBeforeCaret = false; }),
         Mode::typedBuffer, false, {Replace::caretDelete, Reason::typedBufferDefault, false}},
        {"typed buffer ignores a learned range write", with(trustedDocument(), learned(Replace::range, 1)),
         Mode::typedBuffer, false, {Replace::caretDelete, Reason::typedBufferDefault, false}},
        {"learned caret delete at 0.75", with(trustedDocument(), learned(Replace::caretDelete, 0.75)),
         Mode::paragraph, false, {Replace::caretDelete, Reason::memoryPreferredReplace, false}},
        {"learned caret delete at 0.4 falls through", with(trustedDocument(), learned(Replace::caretDelete, 0.4)),
         Mode::paragraph, false, {Replace::range, Reason::documentRelative, true}},
        {"learned range at exactly 0.5 may fall back",
         with(trustedDocument(), learned(Replace::range, 0.5)), Mode::selection, false,
         {Replace::range, Reason::memoryPreferredReplace, true}},
        {"learned selection replace", with(trustedDocument(), learned(Replace::selectionReplace, 0.9)),
         Mode::none, false, {Replace::selectionReplace, Reason::memoryPreferredReplace, false}},
        {"learned none is skipped", with(trustedDocument(), learned(Replace::none, 1)), Mode::paragraph, false,
         {Replace::range, Reason::documentRelative, true}},
        {"NaN confidence is skipped", with(trustedDocument(), learned(Replace::caretDelete, kNaN)),
         Mode::paragraph, false, {Replace::range, Reason::documentRelative, true}},
        {"paragraph in a range host", with(trustedDocument(), [](auto &s) {
             s.lengthTrusted = false;
             // With the length untrusted, this flag is what supplies the browser reason; the last
             // row has the same untrusted length without it and gets documentRelative.
             s.rangeWriteLikely = true;
         }),
         Mode::paragraph, false, {Replace::range, Reason::browserHostNonDestructive, true}},
        {"selection capture", with(trustedDocument(), [](auto &s) { s.hasExplicitSelection = true; }),
         Mode::selection, false, {Replace::selectionReplace, Reason::hostSelection, false}},
        {"trusted length", trustedDocument(), Mode::paragraph, false, {Replace::range, Reason::documentRelative, true}},
        {"trusted length but range writes known to fail, caret at end", with(trustedDocument(), [](auto &s) {
             // False is evidence against range writes, unlike the unset value in the row before,
             // which still gets a range write. With the caret at the end of the target, deleting
             // backwards from it is the way left.
             s.rangeWriteLikely = false;
             s.caretAtTargetEnd = true;
         }),
         Mode::paragraph, false, {Replace::caretDelete, Reason::rangeReplacementUnavailable, false}},
        {"untrusted, explicit selection", with(trustedDocument(), [&](auto &s) {
             untrustedLength(s);
             // The capture was a paragraph, yet the explicit selection decides how to write,
             // because the untrusted length gives the range write no better claim.
             s.hasExplicitSelection = true;
         }),
         Mode::paragraph, false, {Replace::selectionReplace, Reason::hostSelection, false}},
        {"untrusted, no length", with(trustedDocument(), [&](auto &s) {
             untrustedLength(s);
             // A missing length and a length of 0 end the same way, with nothing written. The last
             // row keeps the untrusted length of 40, and that is enough for a range write.
             s.reportedLength.reset();
         }),
         Mode::paragraph, false, {Replace::none, Reason::clientRequiresEvidence, false}},
        {"untrusted, length 0", with(trustedDocument(), [&](auto &s) {
             untrustedLength(s);
             s.reportedLength = 0;
         }),
         Mode::paragraph, false, {Replace::none, Reason::clientRequiresEvidence, false}},
        {"untrusted, some length", with(trustedDocument(), untrustedLength), Mode::paragraph, false,
         {Replace::range, Reason::documentRelative, true}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.snapshot.replaceDecision(c.capture, c.unchanged), c.decision) << c.name;
}

TEST(HostCapabilitySnapshotTest, BrowserHostIsTrueOrAbsent)
{
    // The match is exact and case-sensitive. An unlisted host gives no answer rather than false,
    // so callers have to keep "unknown" apart from "no".
    EXPECT_EQ(isBrowserHost(QStringLiteral("firefox")), true);
    for (const char *other : {"Firefox", "FIREFOX", "chromium", "google-chrome", "", "gedit"})
        EXPECT_EQ(isBrowserHost(QString::fromUtf8(other)), std::nullopt) << other;
}

} // namespace
} // namespace quill
