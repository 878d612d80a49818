/*
 * Turns what is known about the focused field into an ordered capture plan and a choice of how to
 * write the result back. The plan collects every source that applies, while the replace decision
 * returns at the first rule that matches, so the order of the rules is the policy in both.
 * Optional flags have three states, and several rules treat unknown differently from a known
 * false.
 */
#include "HostCapabilitySnapshot.h"

#include "inputmethod/capture/TextCapturePolicy.h"

#include <algorithm>

namespace quill {

namespace {

// Learned preferences count from this confidence on; NaN never reaches it.
constexpr double kMemoryThreshold = 0.5;

bool holdsTypedBuffer(const QList<HostCaptureAttempt> &attempts)
{
    return std::ranges::any_of(attempts, [](const HostCaptureAttempt &a) { return a.mode == HostCaptureMode::typedBuffer; });
}

HostReplaceDecision rangeDecision(HostConvertReason reason)
{
    return {HostReplaceMode::range, reason, true};
}

// The learned preference, when it is confident enough and names a write.
std::optional<HostReplaceDecision> memoryDecision(const HostCapabilitySnapshot &snapshot)
{
    if (!(snapshot.memoryConfidence >= kMemoryThreshold) || !snapshot.preferredReplace
        || *snapshot.preferredReplace == HostReplaceMode::none)
        return std::nullopt;
    const HostReplaceMode mode = *snapshot.preferredReplace;
    return HostReplaceDecision{mode, HostConvertReason::memoryPreferredReplace, mode == HostReplaceMode::range};
}

} // namespace

HostCapturePlan HostCapabilitySnapshot::capturePlanDesktop() const
{
    const bool rangeWrite = rangeWriteLikely.value_or(false);
    // A reported length of 0 counts like no length at all: neither makes the document trusted.
    const bool documentTrusted = reportedLength.value_or(0) != 0 && selectionTrusted && lengthTrusted;
    QList<HostCaptureAttempt> attempts;
    if (hasExplicitSelection && canReadSelection)
        attempts.append({HostCaptureMode::selection, HostConvertReason::explicitSelection});
    if (mirrorNonEmpty && preferredCapture == HostCaptureMode::typedBuffer && memoryConfidence >= kMemoryThreshold
        && !rangeWrite)
        attempts.append({HostCaptureMode::typedBuffer, HostConvertReason::memoryTypedBuffer});
    // A non-empty mirror puts the typed buffer into the plan exactly once. With range writes not
    // known to work and no trusted document it comes before the paragraph; with rangeWriteLikely
    // true it comes after it, through the fallback below.
    if (mirrorNonEmpty && !rangeWrite && !documentTrusted && !holdsTypedBuffer(attempts))
        attempts.append({HostCaptureMode::typedBuffer, HostConvertReason::capabilityTypedBuffer});
    if (canReadAroundCaret)
        attempts.append({HostCaptureMode::paragraph, HostConvertReason::paragraphReadable});
    if (mirrorNonEmpty && !holdsTypedBuffer(attempts))
        attempts.append({HostCaptureMode::typedBuffer, HostConvertReason::typedBufferFallback});
    // An empty plan becomes an error, so a caller holding a list can rely on a first attempt.
    if (attempts.isEmpty())
        return std::unexpected(reportedLength.value_or(0) != 0 ? HostConvertReason::noReadableTarget
                                                               : HostConvertReason::noKeystrokeMirror);
    return attempts;
}

HostReplaceDecision HostCapabilitySnapshot::replaceDecision(HostCaptureMode captureMode, bool outputUnchanged) const
{
    if (outputUnchanged)
        return {HostReplaceMode::none, HostConvertReason::unchangedOutput, false};
    // A typed-buffer capture never consults the learned preference.
    if (captureMode == HostCaptureMode::typedBuffer) {
        // Both facts must be known to be true; an unknown mirror match falls through to caret
        // delete.
        if (rangeWriteLikely == true && mirrorMatchesBeforeCaret == true)
            return rangeDecision(HostConvertReason::browserHostNonDestructive);
        return {HostReplaceMode::caretDelete, HostConvertReason::typedBufferDefault, false};
    }
    // Comes before the rules on the present field, so a confident preference wins even over an
    // explicit selection.
    if (const std::optional<HostReplaceDecision> remembered = memoryDecision(*this))
        return *remembered;
    if (captureMode == HostCaptureMode::paragraph && rangeWriteLikely == true)
        return rangeDecision(HostConvertReason::browserHostNonDestructive);
    if (captureMode == HostCaptureMode::selection && hasExplicitSelection)
        return {HostReplaceMode::selectionReplace, HostConvertReason::hostSelection, false};
    // Unknown is enough here: with a trusted length, only a known false rules out the range write.
    if (lengthTrusted && rangeWriteLikely != false)
        return rangeDecision(HostConvertReason::documentRelative);
    if (caretAtTargetEnd)
        return {HostReplaceMode::caretDelete, HostConvertReason::rangeReplacementUnavailable, false};
    if (hasExplicitSelection)
        return {HostReplaceMode::selectionReplace, HostConvertReason::hostSelection, false};
    // The last evidence asked for is a non-zero length. An untrusted length of 40 still leads to a
    // range write, with caret delete allowed as the fallback.
    if (reportedLength.value_or(0) == 0)
        return {HostReplaceMode::none, HostConvertReason::clientRequiresEvidence, false};
    return rangeDecision(HostConvertReason::documentRelative);
}

std::optional<bool> isBrowserHost(const QString &bundleIdentifier)
{
    if (TextCapturePolicy::browserBundleIdentifiers().contains(bundleIdentifier))
        return true;
    return std::nullopt;
}

} // namespace quill
