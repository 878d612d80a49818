#pragma once

#include "inputmethod/hostpolicy/HostConvertReason.h"
#include "platform/ime/TextRange.h"

#include <QString>

#include <optional>

namespace quill {

// A captured piece of the focused field: what goes to the action, which
// range of the field the result overwrites, what must still stand there when
// it is written, and the evidence the capture rested on. Ranges count UTF-16
// units of the window the client reported.
struct CapturedText {
    // The text given to the action.
    QString conversionTarget;
    TextRange replacementRange;
    // What stands in replacementRange now; the written text is
    // preservedPrefix + result + preservedSuffix.
    QString sourceText;
    // What the client answers for replacementRange when that differs from
    // sourceText (a reversed read-back repaired from the typing mirror).
    std::optional<QString> rangeEvidenceText;
    QString preservedPrefix;
    QString preservedSuffix;
    // Surrounding text handed to the conversion as context.
    std::optional<QString> contextText;
    // A paragraph whose accepted-paragraph mark the replacement keeps current.
    bool tracksAcceptedParagraph = false;
    // The typing mirror's generation, when the capture rests on the mirror.
    std::optional<qint64> typedBufferGeneration;
    // The selection at capture time, recorded with typing-mirror evidence.
    std::optional<TextRange> typedBufferSelection;
    // The selection at capture time, recorded with document evidence.
    std::optional<TextRange> documentSnapshotSelection;
    // Accepted paragraph text before the target; after a successful write the
    // mark becomes acceptancePrefix + the written text.
    QString acceptancePrefix;
    // Where the accepted paragraph starts when the target starts inside it.
    std::optional<qint64> acceptedParagraphRangeLocation;
    HostCaptureMode hostCaptureMode = HostCaptureMode::none;

    // A capture of `text` standing at `range`, with no further evidence.
    static CapturedText plain(const QString &text, TextRange range, HostCaptureMode mode);

    bool operator==(const CapturedText &) const = default;
};

// A paragraph an earlier conversion wrote, starting at `rangeLocation` of its
// input context's window.
struct AcceptedParagraphMark {
    qint64 rangeLocation = 0;
    QString text;

    bool operator==(const AcceptedParagraphMark &) const = default;
};

// What a probe of the paragraph around the caret found.
struct ParagraphCaptureResult {
    enum class Kind { captured, empty, unavailable };

    Kind kind = Kind::unavailable;
    // The paragraph, when captured: target and source both its text, its
    // range as replacementRange, capture mode paragraph.
    std::optional<CapturedText> captured;

    static ParagraphCaptureResult paragraph(const QString &text, TextRange range)
    {
        return {Kind::captured, CapturedText::plain(text, range, HostCaptureMode::paragraph)};
    }
    static ParagraphCaptureResult empty() { return {Kind::empty, std::nullopt}; }
    static ParagraphCaptureResult unavailable() { return {Kind::unavailable, std::nullopt}; }

    bool operator==(const ParagraphCaptureResult &) const = default;
};

inline CapturedText CapturedText::plain(const QString &text, TextRange range, HostCaptureMode mode)
{
    CapturedText capture;
    capture.conversionTarget = text;
    capture.replacementRange = range;
    capture.sourceText = text;
    capture.hostCaptureMode = mode;
    return capture;
}

} // namespace quill
