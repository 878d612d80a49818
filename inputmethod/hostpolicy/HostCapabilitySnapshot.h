#pragma once

#include "inputmethod/hostpolicy/HostConvertReason.h"

#include <QList>
#include <QString>

#include <expected>
#include <optional>

namespace quill {

// One step of a capture plan.
struct HostCaptureAttempt {
    HostCaptureMode mode = HostCaptureMode::none;
    HostConvertReason reason = HostConvertReason::busy;

    bool operator==(const HostCaptureAttempt &) const = default;
};

// How a converted text goes back into the host. A range answer may fall back
// to caret delete when the write cannot be verified.
struct HostReplaceDecision {
    HostReplaceMode mode = HostReplaceMode::none;
    HostConvertReason reason = HostConvertReason::busy;
    bool caretDeleteFallbackAllowed = false;

    bool operator==(const HostReplaceDecision &) const = default;
};

// An ordered, non-empty list of attempts, or why nothing can be captured.
using HostCapturePlan = std::expected<QList<HostCaptureAttempt>, HostConvertReason>;

// What the focused field allows, built once per capture and once per
// replacement. The defaults are this platform's: a full desktop tier with
// synthetic keys, no secure, read-only or composing field detected.
struct HostCapabilitySnapshot {
    HostConvertPlatformTier tier = HostConvertPlatformTier::desktopFull;
    QString surfaceKey;
    std::optional<qint64> reportedLength;
    bool lengthTrusted = false;
    std::optional<qint64> selectionLocation;
    qint64 selectionLength = 0;
    bool selectionTrusted = false;
    bool hasExplicitSelection = false;
    bool canReadSelection = false;
    bool canReadAroundCaret = false;
    bool mirrorNonEmpty = false;
    std::optional<bool> mirrorMatchesBeforeCaret;
    bool caretAtTargetEnd = false;
    bool secureOrHidden = false;
    bool readonlyLikely = false;
    bool markedCompositionActive = false;
    bool syntheticKeysAvailable = true;
    std::optional<bool> rangeWriteLikely;
    std::optional<bool> caretDeleteLikely;
    std::optional<HostCaptureMode> preferredCapture;
    std::optional<HostReplaceMode> preferredReplace;
    double memoryConfidence = 0;
    std::optional<HostReplaceMode> userOverrideReplace;

    // The capture attempts of a convert action, in the order to try them.
    HostCapturePlan capturePlanDesktop() const;
    // How to write back a result captured with `captureMode`; an output equal
    // to the captured text is never written.
    HostReplaceDecision replaceDecision(HostCaptureMode captureMode, bool outputUnchanged) const;

    bool operator==(const HostCapabilitySnapshot &) const = default;
};

// True for hosts whose fields usually accept a range write; never false, so a
// learned record or the lack of one decides for every other host.
std::optional<bool> isBrowserHost(const QString &bundleIdentifier);

} // namespace quill
