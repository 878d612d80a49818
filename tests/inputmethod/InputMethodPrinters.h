/*
 * Turns the input method's values into text for GoogleTest, which finds a PrintTo function through
 * the namespace of the type it prints; the overloads therefore sit in the namespaces of their
 * types. Enumerations print their raw value and records print their members or their JSON. It also
 * holds the helper that builds a default record for a key.
 */
#pragma once

#include "inputmethod/capture/CapturedText.h"
#include "inputmethod/capture/TextCapturePolicy.h"
#include "inputmethod/hostpolicy/HostCapabilitySnapshot.h"
#include "inputmethod/hostpolicy/HostPolicyRecord.h"

#include <QString>

#include <ostream>

// Readable failure messages for the input method's records.
namespace quill {

// The quotes make empty text and blanks at either end visible in a failure message.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

// The second number is a length, not an end: (2, 3) covers offsets 2, 3 and 4.
inline void PrintTo(const TextRange &range, std::ostream *out) { *out << '(' << range.location << ", " << range.length << ')'; }

inline void PrintTo(const CapturedText &capture, std::ostream *out)
{
    // A missing range prints as a dash, so it cannot be mistaken for an empty range at 0.
    const auto optionalRange = [](const std::optional<TextRange> &range) {
        return range ? QStringLiteral("(%1, %2)").arg(range->location).arg(range->length) : QStringLiteral("-");
    };
    *out << "{target \"" << capture.conversionTarget.toStdString() << "\" at (" << capture.replacementRange.location
         << ", " << capture.replacementRange.length << ") source \"" << capture.sourceText.toStdString()
         << "\" prefix \"" << capture.preservedPrefix.toStdString() << "\" suffix \""
         << capture.preservedSuffix.toStdString() << "\" mode " << rawValue(capture.hostCaptureMode).toStdString()
         << " typed " << (capture.typedBufferGeneration ? QString::number(*capture.typedBufferGeneration) : "-").toStdString()
         << optionalRange(capture.typedBufferSelection).toStdString() << " snapshot "
         << optionalRange(capture.documentSnapshotSelection).toStdString() << " accepted \""
         << capture.acceptancePrefix.toStdString() << "\" tracks " << capture.tracksAcceptedParagraph << '}';
}

inline void PrintTo(HostCaptureMode mode, std::ostream *out) { *out << rawValue(mode).toStdString(); }
inline void PrintTo(HostReplaceMode mode, std::ostream *out) { *out << rawValue(mode).toStdString(); }
inline void PrintTo(HostConvertReason reason, std::ostream *out) { *out << rawValue(reason).toStdString(); }
namespace TextCapturePolicy {
// Has to be in this nested namespace: GoogleTest's lookup searches the one that directly encloses
// the enumeration, not quill around it.
inline void PrintTo(CaretDeletionState state, std::ostream *out) { *out << rawValue(state).toStdString(); }
} // namespace TextCapturePolicy

// A record with a key and every other member at its default.
inline HostPolicyRecord recordFor(const QString &surfaceKey)
{
    // The key is kept exactly as given, untrimmed, so tests can seed keys that the store itself
    // would clean up or refuse.
    HostPolicyRecord record;
    record.surfaceKey = surfaceKey;
    return record;
}

inline void PrintTo(const HostCaptureAttempt &attempt, std::ostream *out)
{
    *out << '(' << rawValue(attempt.mode).toStdString() << ", " << rawValue(attempt.reason).toStdString() << ')';
}

// The flag prints as 1 or 0.
inline void PrintTo(const HostReplaceDecision &decision, std::ostream *out)
{
    *out << '(' << rawValue(decision.mode).toStdString() << ", " << rawValue(decision.reason).toStdString()
         << ", fallback=" << decision.caretDeleteFallbackAllowed << ')';
}

inline void PrintTo(const HostPolicyRecord &record, std::ostream *out)
{
    // A record that cannot be encoded gives no object, so the key is printed alone instead of
    // reading an empty optional.
    if (const std::optional<QJsonObject> object = record.toJson())
        *out << json::encode(*object).toStdString();
    else
        *out << "<unencodable record " << record.surfaceKey.toStdString() << '>';
}

} // namespace quill
