/*
 * Defines the modes and reasons in which capture and replacement decisions are expressed, and
 * pairs each enum with a table of its cases and their strings. An enumCases overload hands out the
 * table that belongs to its argument's type, so code written for enums in general can reach it. A
 * new case needs an enumerator, a table row and a higher count in the table's type.
 */
#pragma once

#include "platform/enums/EnumTable.h"

namespace quill {

// The vocabulary shared by capture plans, replace decisions and the learned
// per-application records. Raw values are snake_case: they are what the logs
// show and what "host_policy_records_v1" stores.

enum class HostConvertPlatformTier { desktopFull, mobileThin };

inline constexpr EnumTable<HostConvertPlatformTier, 2> kHostConvertPlatformTierCases{{
    {HostConvertPlatformTier::desktopFull, u"desktop_full"},
    {HostConvertPlatformTier::mobileThin, u"mobile_thin"},
}};
// The parameter is unnamed because only its type matters: it selects the overload, and
// argument-dependent lookup finds it from other namespaces.
constexpr const auto &enumCases(HostConvertPlatformTier) { return kHostConvertPlatformTierCases; }

// An attempt starts out as `none`; capturePlanDesktop proposes only the other three.
enum class HostCaptureMode { selection, typedBuffer, paragraph, none };

inline constexpr EnumTable<HostCaptureMode, 4> kHostCaptureModeCases{{
    {HostCaptureMode::selection, u"selection"},
    {HostCaptureMode::typedBuffer, u"typed_buffer"},
    {HostCaptureMode::paragraph, u"paragraph"},
    {HostCaptureMode::none, u"none"},
}};
constexpr const auto &enumCases(HostCaptureMode) { return kHostCaptureModeCases; }

// As a decision, `none` means nothing is written. As a learned preference it is passed over, and
// the remaining rules decide.
enum class HostReplaceMode { range, caretDelete, selectionReplace, none };

// A learned record stores its preferred mode as one of these strings, so changing one breaks the
// match with records already stored.
inline constexpr EnumTable<HostReplaceMode, 4> kHostReplaceModeCases{{
    {HostReplaceMode::range, u"range"},
    {HostReplaceMode::caretDelete, u"caret_delete"},
    {HostReplaceMode::selectionReplace, u"selection_replace"},
    {HostReplaceMode::none, u"none"},
}};
constexpr const auto &enumCases(HostReplaceMode) { return kHostReplaceModeCases; }

// A case's position is its number, which reporting code passes on; keep the order.
enum class HostConvertReason {
    secureField,
    readonlyHost,
    compositionActive,
    // Also the default reason of an attempt or decision, so one left unset reads as busy.
    busy,
    // This reason and the next four label the attempts of a capture plan.
    explicitSelection,
    memoryTypedBuffer,
    capabilityTypedBuffer,
    paragraphReadable,
    typedBufferFallback,
    surroundingBeforeCursor,
    // Reported for an empty capture plan when the host gave a non-zero length; noKeystrokeMirror
    // covers the other empty plans.
    noReadableTarget,
    noKeystrokeMirror,
    // Like outputAltered, keeps an outcome from changing a record's confidence and preferences.
    unchangedOutput,
    typedBufferChanged,
    sourceChanged,
    clientRequiresEvidence,
    userOverride,
    memoryPreferredReplace,
    // Given whenever a known-good range write decides the matter; the rules that use it test
    // rangeWriteLikely, not which application it is.
    browserHostNonDestructive,
    typedBufferDefault,
    documentRelative,
    rangeReplacementUnavailable,
    hostSelection,
    caretDeleteIneffective,
    syntheticKeysUnavailable,
    multiRangeUnsupported,
    outputAltered,
};

// A record keeps its last reason as one of these strings and reads it back as plain text, without
// matching it to a case.
inline constexpr EnumTable<HostConvertReason, 27> kHostConvertReasonCases{{
    {HostConvertReason::secureField, u"secure_field"},
    {HostConvertReason::readonlyHost, u"readonly_host"},
    {HostConvertReason::compositionActive, u"composition_active"},
    {HostConvertReason::busy, u"busy"},
    {HostConvertReason::explicitSelection, u"explicit_selection"},
    {HostConvertReason::memoryTypedBuffer, u"memory_typed_buffer"},
    {HostConvertReason::capabilityTypedBuffer, u"capability_typed_buffer"},
    {HostConvertReason::paragraphReadable, u"paragraph_readable"},
    {HostConvertReason::typedBufferFallback, u"typed_buffer_fallback"},
    {HostConvertReason::surroundingBeforeCursor, u"surrounding_before_cursor"},
    {HostConvertReason::noReadableTarget, u"no_readable_target"},
    {HostConvertReason::noKeystrokeMirror, u"no_keystroke_mirror"},
    {HostConvertReason::unchangedOutput, u"unchanged_output"},
    {HostConvertReason::typedBufferChanged, u"typed_buffer_changed"},
    {HostConvertReason::sourceChanged, u"source_changed"},
    {HostConvertReason::clientRequiresEvidence, u"client_requires_evidence"},
    {HostConvertReason::userOverride, u"user_override"},
    {HostConvertReason::memoryPreferredReplace, u"memory_preferred_replace"},
    {HostConvertReason::browserHostNonDestructive, u"browser_host_non_destructive"},
    {HostConvertReason::typedBufferDefault, u"typed_buffer_default"},
    {HostConvertReason::documentRelative, u"document_relative"},
    {HostConvertReason::rangeReplacementUnavailable, u"range_replacement_unavailable"},
    {HostConvertReason::hostSelection, u"host_selection"},
    {HostConvertReason::caretDeleteIneffective, u"caret_delete_ineffective"},
    {HostConvertReason::syntheticKeysUnavailable, u"synthetic_keys_unavailable"},
    {HostConvertReason::multiRangeUnsupported, u"multi_range_unsupported"},
    {HostConvertReason::outputAltered, u"output_altered"},
}};
constexpr const auto &enumCases(HostConvertReason) { return kHostConvertReasonCases; }

} // namespace quill
