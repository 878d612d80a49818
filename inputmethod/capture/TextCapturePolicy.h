#pragma once

#include "platform/ime/TextRange.h"
#include "platform/enums/EnumTable.h"

#include <QSet>
#include <QString>

#include <optional>

// The pure rules the input controller applies to host text: which hosts count
// as browsers or terminals, how a captured paragraph splits into the part to
// convert and the parts to keep, the repair of a reversed read-back, where the
// typed text sits before the caret and how far a paced caret deletion has come.
// Nothing here talks to the host: callers read it and pass the values in.
// Locations are UTF-16 offsets; nullopt stands for an unknown location.
namespace quill::TextCapturePolicy {

// A captured text split around its conversion target:
// preservedPrefix + conversionTarget + preservedSuffix == sourceText, and the
// target is never empty.
struct CaptureEnvelope {
    QString sourceText;
    QString conversionTarget;
    TextRange conversionTargetRelativeRange; // relative to sourceText
    QString preservedPrefix;
    QString preservedSuffix;

    bool operator==(const CaptureEnvelope &) const = default;
};

// Whether the host text at a captured source's range still equals the source.
enum class SourcePresence { present, absent, unknown };
inline constexpr EnumTable<SourcePresence, 3> kSourcePresenceCases{{
    {SourcePresence::present, u"present"},
    {SourcePresence::absent, u"absent"},
    {SourcePresence::unknown, u"unknown"},
}};
constexpr const auto &enumCases(SourcePresence) { return kSourcePresenceCases; }

enum class CaretDeletionState { ready, waiting, invalid };
inline constexpr EnumTable<CaretDeletionState, 3> kCaretDeletionStateCases{{
    {CaretDeletionState::ready, u"ready"},
    {CaretDeletionState::waiting, u"waiting"},
    {CaretDeletionState::invalid, u"invalid"},
}};
constexpr const auto &enumCases(CaretDeletionState) { return kCaretDeletionStateCases; }

// Hosts whose text fields usually accept a range write (exact, case-sensitive
// host identifiers).
const QSet<QString> &browserBundleIdentifiers();
// Terminal-like hosts, where typed text is not tracked across an explanation.
const QSet<QString> &terminalBundleIdentifiers();
// A host is terminal-like by its identifier or because its field declares the
// terminal content purpose.
bool isTerminalLikeHost(const QString &surfaceKey, bool terminalContentPurpose);

// Peels at most one quote, one list item (with an optional task box) and one
// heading marker when `peelMarkdownPrefix` is set, then white space at both
// ends. Nothing when no text remains.
std::optional<CaptureEnvelope> captureEnvelope(const QString &text, bool peelMarkdownPrefix);

// Some hosts that report a document length of 0 read a paragraph back in
// reversed character order. When the read-back, reversed, ends with the
// typed text (letter case ignored), the typed text is the real paragraph.
std::optional<QString> normalizeReversedReadback(const QString &paragraph, const QString &typingMirror,
                                                 std::optional<qint64> selectionLocation,
                                                 qint64 selectionLength,
                                                 std::optional<qint64> reportedLength);

// The document range of the typed text when it stands right before a
// collapsed caret inside a paragraph that was read back whole.
std::optional<TextRange> typedBufferRangeBeforeCaret(const QString &typingMirror,
                                                     std::optional<qint64> caretLocation,
                                                     qint64 selectionLength, const QString &paragraphText,
                                                     std::optional<qint64> paragraphLocation,
                                                     qint64 paragraphLength);

// Progress of a paced caret deletion: `ready` once the caret reached the
// expected location, `waiting` while at most `deleteCount` deletes are still
// in flight, `invalid` otherwise.
CaretDeletionState caretDeletionState(std::optional<qint64> caretLocation, qint64 selectionLength,
                                      std::optional<qint64> expectedLocation, qint64 deleteCount);

// Control or format characters, unassigned code points and unpaired
// surrogates: typing them cannot be mirrored reliably.
bool containsUntrackableCharacters(const QString &text);

} // namespace quill::TextCapturePolicy
