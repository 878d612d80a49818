/*
 * Reads the paragraph around the caret through the client in bounded windows and sums up what the
 * host seems able to do. The search goes back from the caret to the last newline and forward to
 * the next one, then reads the range found in one piece. When the reported length lies before the
 * caret, the forward search finds the end by trial instead. The capability snapshot joins such a
 * probe with the typing state and the stored record for the host. Nothing is cached here, so each
 * call asks the client afresh.
 */
#include "TextCapture.h"

#include "platform/log/Loggers.h"
#include "platform/text/Text.h"

#include <algorithm>

namespace quill {

namespace {

bool isNewline(QChar unit)
{
    return text::isNewline(unit.unicode());
}

// A surrogate half never is a newline, so the units can be tested one by one.
qsizetype lastNewline(const QString &text)
{
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (isNewline(text[i]))
            return i;
    }
    return -1;
}

qsizetype firstNewline(const QString &text)
{
    const auto found = std::find_if(text.begin(), text.end(), isNewline);
    return found == text.end() ? -1 : found - text.begin();
}

bool holdsUnitsOutsideTheBasicPlane(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar unit) { return unit.isSurrogate(); });
}

} // namespace

TextCapture::TextCapture(TextClient &client, InputContextState &state, const HostPolicyStore &policies)
    : m_client(client), m_state(state), m_policies(policies)
{
}

// An unknown selection becomes a default range, so callers can't tell it from a real one of the
// same value.
TextRange TextCapture::selection() const
{
    return m_client.selectedRange().value_or(TextRange{});
}

// An unknown length reads as 0, the same as an empty document; callers treat 0 as a sign that the
// host may not report its text.
qint64 TextCapture::length() const
{
    return m_client.length().value_or(0);
}

QString TextCapture::surfaceKey() const
{
    return m_client.surfaceKey();
}

std::optional<QString> TextCapture::readClientText(TextRange range) const
{
    std::optional<QString> text = m_client.substring(range);
    if (!text || text->size() != range.length)
        return std::nullopt;
    return text;
}

// Backwards from `location` in windows of kReadWindow units to the unit after
// the last newline, or 0. Nothing when a window cannot be read whole: a
// client that answers with another length has shifted what it answered.
std::optional<qint64> TextCapture::paragraphStart(qint64 location) const
{
    // end is exclusive and moves back one window at a time. For "ab\ncd" with location 5 and a
    // window that covers it, the newline is at 2 and the result is 3, the first unit of the line.
    qint64 end = location;
    while (end >= 1) {
        const qint64 start = std::max<qint64>(end - kReadWindow, 0);
        const std::optional<QString> window = readClientText({start, end - start});
        if (!window)
            return std::nullopt;
        if (const qsizetype newline = lastNewline(*window); newline >= 0)
            return start + newline + 1;
        end = start;
    }
    return 0;
}

// Keeps two failures apart: empty means there is nothing but white space to capture, unavailable
// means the client did not return the range whole.
ParagraphCaptureResult TextCapture::readParagraph(TextRange paragraph) const
{
    if (paragraph.length < 1)
        return ParagraphCaptureResult::empty();
    const std::optional<QString> text = readClientText(paragraph);
    if (!text)
        return ParagraphCaptureResult::unavailable();
    if (text::isBlank(*text))
        return ParagraphCaptureResult::empty();
    return ParagraphCaptureResult::paragraph(*text, paragraph);
}

ParagraphCaptureResult TextCapture::probeParagraph() const
{
    const qint64 location = selection().location;
    const qint64 documentLength = length();
    // A caret beyond the reported end shows that the length can't bound the forward search.
    if (documentLength < location) {
        logs::input().info(QStringLiteral("paragraphCapture"),
                           {{QStringLiteral("mode"), QStringLiteral("rangeProbe")},
                            {QStringLiteral("selectionLocation"), QString::number(location)},
                            {QStringLiteral("reportedLength"), QString::number(documentLength)}});
        return paragraphBounds(location);
    }
    const std::optional<qint64> start = paragraphStart(location);
    if (!start)
        return ParagraphCaptureResult::unavailable();
    qint64 end = location;
    while (end < documentLength) {
        const qint64 windowEnd = std::min(end + kReadWindow, documentLength);
        const std::optional<QString> window = readClientText({end, windowEnd - end});
        if (!window)
            return ParagraphCaptureResult::unavailable();
        if (const qsizetype newline = firstNewline(*window); newline >= 0) {
            // The newline itself stays outside the paragraph, so a caret on an empty line gives a
            // length of 0 and the empty result.
            end += newline;
            break;
        }
        end = windowEnd;
    }
    return readParagraph({*start, end - *start});
}

ParagraphCaptureResult TextCapture::paragraphBounds(qint64 location) const
{
    const std::optional<qint64> start = paragraphStart(location);
    if (!start)
        return ParagraphCaptureResult::unavailable();
    qint64 end = location;
    qint64 chunk = kReadWindow;
    while (true) {
        // Calls the client directly because a short answer is useful here, whereas readClientText
        // would discard it.
        const std::optional<QString> piece = m_client.substring({end, chunk});
        if (!piece || piece->isEmpty()) {
            // A refused or empty read may only mean that the chunk runs past the end, so it is
            // halved until even one unit fails. With a window of 8 and 6 units left, a client that
            // refuses overlong ranges yields 4, then 2, and the search stops.
            if (chunk == 1)
                break;
            chunk /= 2;
            continue;
        }
        if (const qsizetype newline = firstNewline(*piece); newline >= 0) {
            end += newline;
            break;
        }
        end += piece->size();
        if (piece->size() < chunk)
            break; // the field ends here
        // Back to the full window after a success, so one refusal does not slow down the rest of
        // the search.
        chunk = kReadWindow;
    }
    return readParagraph({*start, end - *start});
}

HostCapabilitySnapshot TextCapture::makeHostCapabilitySnapshot(TextRange selection) const
{
    const HostIdentifier host = m_client.hostIdentifier();
    const TypingTracker &typing = m_state.typing;
    HostCapabilitySnapshot snapshot;
    snapshot.surfaceKey = host.surfaceKey();
    const qint64 documentLength = length();
    snapshot.reportedLength = documentLength;
    // A length of 0 or one that ends before the selection contradicts the caret and is not
    // trusted.
    snapshot.lengthTrusted = documentLength > 0 && documentLength >= selection.location;
    snapshot.selectionLocation = selection.location;
    snapshot.selectionLength = std::max<qint64>(selection.length, 0);
    snapshot.hasExplicitSelection = selection.length > 0;
    snapshot.canReadSelection = snapshot.hasExplicitSelection && readClientText(selection).has_value();
    // A caret can't be checked by reading, so it is judged by plausibility: with 5 units typed, a
    // location below 5 can't be right. A real selection counts only if its text can be read.
    if (selection.length == 0)
        snapshot.selectionTrusted = documentLength != 0
                                    && (typing.buffer().isEmpty() || selection.location >= typing.buffer().size());
    else
        snapshot.selectionTrusted = snapshot.canReadSelection;
    // A client of a toolkit we do not know may count positions in units other
    // than ours; where its text holds characters outside the Basic Plane the
    // two differ, and no position it gave can be believed.
    if (!isKnownToolkit(host.toolkit) && documentLength > 0) {
        const std::optional<QString> window = m_client.substring({0, documentLength});
        if (!window || holdsUnitsOutsideTheBasicPlane(*window))
            snapshot.selectionTrusted = snapshot.lengthTrusted = false;
    }
    // A blank paragraph is not a captured one, so an empty line gives false even where reading
    // works.
    snapshot.canReadAroundCaret = probeParagraph().kind == ParagraphCaptureResult::Kind::captured;
    snapshot.mirrorNonEmpty = !typing.buffer().isEmpty();
    snapshot.secureOrHidden = m_client.isSecureField() == true;

    const HostPolicyRecord record = m_policies.lookup(snapshot.surfaceKey);
    // Range writes doubted a while ago are tried again.
    const bool retried = record.rangeWriteLikely == false && !m_policies.refusesRangeWrites(record);
    // A stored answer wins unless it is a doubt that is due for another try; then, as with no
    // answer at all, the browser check decides.
    snapshot.rangeWriteLikely =
        record.rangeWriteLikely && !retried ? record.rangeWriteLikely : isBrowserHost(snapshot.surfaceKey);
    snapshot.caretDeleteLikely = record.caretDeleteLikely;
    snapshot.preferredCapture = record.preferredCapture;
    snapshot.preferredReplace = record.preferredReplace;
    snapshot.memoryConfidence = record.confidence;
    return snapshot;
}

// Appends without clearing the list, in order of preference: {5, 3} adds 5, 7 and 4, a caret at 5
// adds 5 and 4, and a caret at 0 adds only 0.
void caretRectCandidateIndices(std::optional<TextRange> range, QList<qint64> &candidates)
{
    if (!range)
        return;
    candidates.append(range->location);
    if (range->length > 0)
        candidates.append(std::max(range->location, range->end() - 1));
    if (range->location > 0)
        candidates.append(range->location - 1);
}

} // namespace quill
