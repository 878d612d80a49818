/*
 * Turns the caret, the paragraph read around it and the mirror of typed text into captures: what
 * to convert, which document range to replace and what to keep around it. The sources are a
 * sentence, the typed buffer alone, the typed buffer found before the caret, or the part added
 * after an accepted paragraph. A capture that rests on the mirror carries the buffer's generation
 * and caret, while one that rests on document text carries a snapshot selection. The last step
 * looks at the caret again and picks between the two.
 */
#include "TextCapture.h"

#include "inputmethod/capture/TextCapturePolicy.h"
#include "platform/log/Loggers.h"
#include "platform/text/Text.h"

#include <algorithm>
#include <array>

namespace quill {

namespace {

// Ends a sentence; the line feed ends one too.
constexpr std::array<char16_t, 7> kSentenceTerminators{u'\u3002', u'\uFF01', u'\uFF1F', u'.', u'!', u'?', u'\n'};

// A full stop counts wherever it stands, so "3.14" is split after the "3." as well.
bool isSentenceTerminator(QChar unit)
{
    return std::find(kSentenceTerminators.begin(), kSentenceTerminators.end(), unit.unicode())
           != kSentenceTerminators.end();
}

// White space within a line: the newlines are not part of it.
bool isBlankWithinLine(QChar unit)
{
    return text::isWhitespaceOrNewline(unit.unicode()) && !text::isNewline(unit.unicode());
}

// How much of an accepted paragraph goes along as context of its suffix.
constexpr qsizetype kSuffixContextCharacters = 100;

QString number(qint64 value)
{
    return QString::number(value);
}

// Logs a refusal of a mirror that does hold text; a missing mirror or an open selection is turned
// down without a log entry.
void logBlockedTypedBuffer()
{
    logs::input().info(QStringLiteral("capture"), {{QStringLiteral("captureSource"), QStringLiteral("blocked")},
                                                   {QStringLiteral("reason"), QStringLiteral("typedBufferPolicy")}});
}

// The typed-buffer capture of the mirror at `range`.
std::optional<CapturedText> typedCapture(const QString &mirror, TextRange range, qint64 generation, TextRange caret)
{
    // Markdown markers are peeled from typed text regardless of what the caller wants. The range
    // still covers the whole mirror, so whoever replaces it must put the prefix and suffix back
    // around the converted target.
    const std::optional<TextCapturePolicy::CaptureEnvelope> envelope = TextCapturePolicy::captureEnvelope(mirror, true);
    if (!envelope)
        return std::nullopt;
    CapturedText capture;
    capture.conversionTarget = envelope->conversionTarget;
    capture.replacementRange = range;
    capture.sourceText = mirror;
    capture.preservedPrefix = envelope->preservedPrefix;
    capture.preservedSuffix = envelope->preservedSuffix;
    capture.typedBufferGeneration = generation;
    capture.typedBufferSelection = caret;
    capture.hostCaptureMode = HostCaptureMode::typedBuffer;
    return capture;
}

} // namespace

// Splits the raw source again and builds a new capture from it. The range, source, evidence text
// and mode are carried over; typed-buffer fields, snapshot selection and context of the raw
// capture are not, so set them after this call.
std::optional<CapturedText> makeCapturedText(const CapturedText &raw, const QString &scope, bool peelMarkdownPrefix)
{
    const std::optional<TextCapturePolicy::CaptureEnvelope> envelope =
        TextCapturePolicy::captureEnvelope(raw.sourceText, peelMarkdownPrefix);
    if (!envelope) {
        logs::input().info(QStringLiteral("capture"), {{QStringLiteral("captureSource"), QStringLiteral("none")},
                                                       {QStringLiteral("reason"), QStringLiteral("emptyBody")}});
        return std::nullopt;
    }
    CapturedText capture;
    capture.conversionTarget = envelope->conversionTarget;
    // The range matches sourceText, not the shorter conversion target.
    capture.replacementRange = raw.replacementRange;
    capture.sourceText = raw.sourceText;
    capture.rangeEvidenceText = raw.rangeEvidenceText;
    capture.preservedPrefix = envelope->preservedPrefix;
    capture.preservedSuffix = envelope->preservedSuffix;
    capture.hostCaptureMode = raw.hostCaptureMode;
    logs::input().info(QStringLiteral("capture"), {{QStringLiteral("captureSource"), scope},
                                                   {QStringLiteral("length"), number(capture.conversionTarget.size())},
                                                   {QStringLiteral("sourceLength"), number(capture.sourceText.size())}});
    return capture;
}

std::optional<CapturedText> TextCapture::captureSentence() const
{
    const qint64 caret = selection().location;
    const ParagraphCaptureResult probe = probeParagraph();
    if (!probe.captured)
        return std::nullopt;
    const QString &paragraph = probe.captured->sourceText;
    const qint64 paragraphStart = probe.captured->replacementRange.location;
    // The client is asked for the caret again inside the probe, so the two answers may differ;
    // clamping keeps the index inside the paragraph.
    const qint64 at = std::min<qint64>(std::max<qint64>(caret - paragraphStart, 0), paragraph.size());

    qint64 start = at;
    // Stops just after the previous terminator. A caret right behind a full stop therefore selects
    // the sentence that follows, and at the end of the paragraph nothing is left to capture.
    while (start >= 1 && !isSentenceTerminator(paragraph[start - 1]))
        --start;
    qint64 end = at;
    while (end < paragraph.size() && !isSentenceTerminator(paragraph[end]))
        ++end;
    if (end < paragraph.size())
        ++end; // the terminator belongs to its sentence

    // In "Hi. Go on. Ok" at 20 with the caret at 26, the offset is 6, start is 3 and end is 10.
    // The sentence is " Go on." at {23, 7}, with its leading space still in it.
    const QString sentence = paragraph.mid(start, end - start);
    if (text::isBlank(sentence))
        return std::nullopt;
    return CapturedText::plain(sentence, {paragraphStart + start, end - start}, HostCaptureMode::paragraph);
}

// Takes the mirror without reading the document, so the range is computed and not checked against
// the host's text. It suits hosts whose text can't be read back.
std::optional<CapturedText> TextCapture::captureTypedBuffer(TextRange selection) const
{
    const QString &mirror = m_state.typing.buffer();
    if (selection.length != 0 || mirror.isEmpty())
        return std::nullopt;
    const qint64 typed = mirror.size();
    const qint64 documentLength = length();
    // With a real length, the typed text must fit before the caret; otherwise the start below
    // would be negative. A length of 0 skips this check because such a host's caret means little.
    if (documentLength != 0 && selection.location < typed) {
        logBlockedTypedBuffer();
        return std::nullopt;
    }
    // A client without a window takes the mirror as all there is.
    const qint64 start = documentLength == 0 ? 0 : selection.location - typed;
    const std::optional<CapturedText> capture =
        typedCapture(mirror, {start, typed}, m_state.typing.generation(), {selection.location, 0});
    if (!capture) {
        logBlockedTypedBuffer();
        return std::nullopt;
    }
    if (documentLength == 0)
        logs::input().info(QStringLiteral("capturePolicy"),
                           {{QStringLiteral("capturePolicy"), QStringLiteral("zeroDocumentTypedBuffer")},
                            {QStringLiteral("client"), surfaceKey()},
                            {QStringLiteral("sourceLength"), number(typed)},
                            {QStringLiteral("selectionLocation"), number(selection.location)}});
    logs::input().info(QStringLiteral("capture"), {{QStringLiteral("captureSource"), QStringLiteral("typedBuffer")},
                                                   {QStringLiteral("length"), number(capture->conversionTarget.size())},
                                                   {QStringLiteral("sourceLength"), number(typed)}});
    return capture;
}

// Unlike captureTypedBuffer, this accepts the mirror only where the paragraph text really shows it
// right before the caret, so it also works in the middle of a paragraph.
std::optional<CapturedText> TextCapture::captureCaretAdjacentTypedBuffer(TextRange selection,
                                                                         const CapturedText &paragraph) const
{
    const QString &mirror = m_state.typing.buffer();
    const TextRange range = paragraph.replacementRange;
    const std::optional<TextRange> typedRange = TextCapturePolicy::typedBufferRangeBeforeCaret(
        mirror, selection.location, selection.length, paragraph.sourceText, range.location, range.length);
    if (!typedRange)
        return std::nullopt;
    std::optional<CapturedText> capture =
        typedCapture(mirror, *typedRange, m_state.typing.generation(), {selection.location, 0});
    if (!capture)
        return std::nullopt;
    // The capture carries both kinds of evidence, the typed buffer and a document selection, and
    // the whole paragraph goes along as context.
    capture->contextText = paragraph.sourceText;
    capture->documentSnapshotSelection = TextRange{selection.location, 0};
    logs::input().info(QStringLiteral("capturePolicy"),
                       {{QStringLiteral("capturePolicy"), QStringLiteral("typedBufferCaretAdjacent")},
                        {QStringLiteral("scope"), selection.location == range.end() ? QStringLiteral("paragraphEnd")
                                                                                    : QStringLiteral("interior")},
                        {QStringLiteral("length"), number(capture->conversionTarget.size())},
                        {QStringLiteral("paragraphLength"), number(paragraph.sourceText.size())}});
    return capture;
}

// Narrows a paragraph to what was added since its beginning was accepted, so that accepted text is
// not converted again. Expects a paragraph already split by captureEnvelope, as the length of its
// preservedSuffix marks where the body ends.
CapturedText TextCapture::captureParagraphSuffix(const CapturedText &paragraph) const
{
    const TextRange caret = selection();
    const TextRange range = paragraph.replacementRange;
    const QString &source = paragraph.sourceText;
    const std::optional<AcceptedParagraphMark> mark = m_state.acceptedParagraph(m_client.identity());

    // The mark applies only if the caret stands at the paragraph's end, the paragraph still starts
    // at the same location and the accepted text is an unchanged, shorter beginning of it. An edit
    // inside the accepted part leads to the whole paragraph being taken.
    const bool continuesMark = caret.length == 0 && caret.location == range.end() && mark
                               && mark->rangeLocation == range.location && mark->text != source
                               && source.startsWith(mark->text);
    if (continuesMark) {
        const QString &accepted = mark->text;
        const qsizetype acceptedLength = accepted.size();
        if (acceptedLength >= source.size())
            return paragraph;
        const qsizetype bodyEnd = source.size() - paragraph.preservedSuffix.size();
        qsizetype suffixStart = acceptedLength;
        // Newlines are not skipped, so one that follows the accepted text stays in the target.
        while (suffixStart < source.size() && isBlankWithinLine(source[suffixStart]))
            ++suffixStart;
        // The paragraph goes back exactly as it was passed in, without the tracking fields set
        // further down.
        if (suffixStart >= bodyEnd)
            return paragraph; // only white space was added
        // Take "Hello." accepted at 10 and a source of "Hello. Bye " whose suffix is one space.
        // The accepted length is 6, suffixStart 7 and bodyEnd 10, so the target is "Bye" and
        // afterAccepted is " Bye ".
        const QString appended = source.mid(suffixStart, bodyEnd - suffixStart);
        const QString afterAccepted = source.mid(acceptedLength);
        const QString context = text::suffixGraphemes(accepted, kSuffixContextCharacters);

        CapturedText capture;
        capture.contextText = context;
        capture.tracksAcceptedParagraph = true;
        capture.acceptedParagraphRangeLocation = range.location;
        capture.conversionTarget = appended;
        // The mirror must hold exactly what follows the accepted text, blanks included, for the
        // capture to count as typed.
        if (m_state.typing.buffer() == afterAccepted) {
            logs::input().info(QStringLiteral("capture"),
                               {{QStringLiteral("captureSource"), QStringLiteral("paragraphSuffix")},
                                {QStringLiteral("replacementStrategy"), QStringLiteral("typedAppendedSuffix")},
                                {QStringLiteral("acceptedLength"), number(acceptedLength)},
                                {QStringLiteral("suffixLength"), number(appended.size())}});
            capture.sourceText = afterAccepted;
            // The range spans the blanks too, {16, 5} in the example, because it has to match the
            // mirror unit for unit; the prefix and suffix keep those blanks.
            capture.replacementRange = {range.location + acceptedLength, afterAccepted.size()};
            capture.preservedPrefix = source.mid(acceptedLength, suffixStart - acceptedLength);
            capture.preservedSuffix = source.mid(bodyEnd);
            capture.typedBufferGeneration = m_state.typing.generation();
            capture.typedBufferSelection = TextRange{caret.location, 0};
            capture.acceptancePrefix = accepted;
            capture.hostCaptureMode = HostCaptureMode::typedBuffer;
            return capture;
        }
        logs::input().info(QStringLiteral("capture"),
                           {{QStringLiteral("captureSource"), QStringLiteral("paragraphSuffix")},
                            {QStringLiteral("acceptedLength"), number(acceptedLength)},
                            {QStringLiteral("suffixLength"), number(appended.size())},
                            {QStringLiteral("rangeOnly"), QStringLiteral("true")}});
        capture.sourceText = appended;
        // Without a matching mirror only the target itself is replaced, {17, 3} in the example,
        // and the blanks around it are left alone.
        capture.replacementRange = {range.location + suffixStart, appended.size()};
        capture.documentSnapshotSelection = TextRange{caret.location, 0};
        // In both branches range.location plus the size of acceptancePrefix equals the start of
        // the replacement range. Here the prefix includes the skipped blanks, "Hello. ", giving
        // 17; in the typed branch it is "Hello.", giving 16.
        capture.acceptancePrefix = source.left(suffixStart);
        capture.hostCaptureMode = HostCaptureMode::paragraph;
        return capture;
    }

    // No usable mark, so the whole paragraph is the capture. Typed-buffer fields and traces of an
    // earlier mark are cleared, as this capture rests on the document alone.
    CapturedText capture = paragraph;
    capture.tracksAcceptedParagraph = true;
    capture.typedBufferGeneration.reset();
    capture.typedBufferSelection.reset();
    capture.documentSnapshotSelection = caret;
    capture.acceptancePrefix.clear();
    capture.acceptedParagraphRangeLocation.reset();
    capture.hostCaptureMode = HostCaptureMode::paragraph;
    return capture;
}

// Chooses what the replacement will rely on, using the caret as it is now and not as it was at
// capture time. A capture whose end the caret has left, or which faces an open selection, is
// returned untouched and logged as a range replacement.
CapturedText TextCapture::checkCaretAtTargetEnd(const CapturedText &capture) const
{
    const TextRange caret = selection();
    if (caret.length != 0 || caret.location != capture.replacementRange.end()) {
        logs::input().info(QStringLiteral("replacement"),
                           {{QStringLiteral("replacementStrategy"), QStringLiteral("range")},
                            {QStringLiteral("reason"), QStringLiteral("caretNotAtTargetEnd")}});
        return capture;
    }
    // Compares with the full source and not the conversion target, since the typed-buffer way
    // covers the prefix and suffix as well.
    const bool mirrorIsSource = m_state.typing.buffer() == capture.sourceText;
    logs::input().info(QStringLiteral("replacement"),
                       {{QStringLiteral("replacementStrategy"),
                         mirrorIsSource ? QStringLiteral("typedBuffer") : QStringLiteral("documentSnapshot")},
                        {QStringLiteral("client"), surfaceKey()}});
    CapturedText result = capture;
    // Each branch clears the other's fields, so the result names one kind of evidence only. The
    // mode changes just in the typed case; otherwise it stays as captured.
    if (mirrorIsSource) {
        result.typedBufferGeneration = m_state.typing.generation();
        result.typedBufferSelection = TextRange{caret.location, 0};
        result.documentSnapshotSelection.reset();
        result.hostCaptureMode = HostCaptureMode::typedBuffer;
    } else {
        result.typedBufferGeneration.reset();
        result.typedBufferSelection.reset();
        result.documentSnapshotSelection = TextRange{caret.location, 0};
    }
    return result;
}

} // namespace quill
