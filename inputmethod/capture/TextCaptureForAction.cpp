/*
 * Picks the text an action works on by trying sources in order and returning the first that yields
 * a capture, with nothing as the answer when none does. captureText turns secure fields away, then
 * sends convert through the host's plan of attempts and the other actions through selection,
 * sentence and typing mirror. One read of the selection is handed down each path, so its steps
 * judge the same caret. A paragraph attempt may be repaired from the mirror or narrowed to the
 * typed text before it is split into target and preserved parts. Apart from this, resolveCaretRect
 * finds where the caret stands and keeps the last good answer in the context's state. The log
 * entries carry sources, reasons, lengths and coordinates, not the captured text.
 */
#include "TextCapture.h"

#include "inputmethod/capture/TextCapturePolicy.h"
#include "platform/log/Loggers.h"


namespace quill {

namespace {

QString number(qint64 value)
{
    return QString::number(value);
}

QString boolean(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Only a definite true stops the action here; with any other answer the capture goes on, and
// convert then checks the snapshot's own secureOrHidden as well.
std::optional<CapturedText> TextCapture::captureText(TextAction action) const
{
    // Before anything is read: a password must not reach a request, a log
    // or the typing mirror's captures.
    if (m_client.isSecureField() == true) {
        logs::input().error(QStringLiteral("capture"), {{QStringLiteral("captureSource"), QStringLiteral("none")},
                                                        {QStringLiteral("action"), rawValue(action)},
                                                        {QStringLiteral("reason"), rawValue(HostConvertReason::secureField)},
                                                        {QStringLiteral("client"), surfaceKey()}});
        return std::nullopt;
    }
    return action == TextAction::convert ? captureForConvert() : captureForPolishOrExplain(action);
}

// Falls from one source to the next only while a source yields nothing: a selection that cannot be
// read, or reads as empty, still leads to the sentence and then to the mirror.
std::optional<CapturedText> TextCapture::captureForPolishOrExplain(TextAction action) const
{
    const TextRange selected = selection();
    if (selected.length > 0) {
        // The selection goes as it is, white space and all.
        if (const std::optional<QString> text = readClientText(selected); text && !text->isEmpty()) {
            logs::input().info(QStringLiteral("capture"), {{QStringLiteral("captureSource"), QStringLiteral("selection")},
                                                           {QStringLiteral("length"), number(text->size())}});
            return CapturedText::plain(*text, selected, HostCaptureMode::paragraph);
        }
    }
    // A sentence, once found, settles the result: if makeCapturedText leaves no target in it,
    // nothing is returned and the mirror is not tried. Markdown markers stay in the target, since
    // peeling is off.
    if (const std::optional<CapturedText> sentence = captureSentence()) {
        const std::optional<CapturedText> capture = makeCapturedText(*sentence, QStringLiteral("sentence.") + rawValue(action), false);
        // Polish alone gets the caret evidence that a later write can rest on; explain returns its
        // capture without it.
        if (capture && action == TextAction::polish)
            return checkCaretAtTargetEnd(*capture);
        return capture;
    }
    if (const std::optional<CapturedText> typed = captureTypedBuffer(selected)) {
        logs::input().info(QStringLiteral("capture"), {{QStringLiteral("captureSource"), QStringLiteral("typedBuffer")},
                                                       {QStringLiteral("action"), rawValue(action)}});
        return typed;
    }
    logs::input().error(QStringLiteral("capture"), {{QStringLiteral("captureSource"), QStringLiteral("none")},
                                                    {QStringLiteral("action"), rawValue(action)}});
    return std::nullopt;
}

// The plan holds either a list of attempts or the reason there is none. Both ways of failing
// return nothing, but the log tells them apart: a refused plan gives its reason, an exhausted one
// sets planExhausted.
std::optional<CapturedText> TextCapture::captureForConvert() const
{
    const TextRange selected = selection();
    const HostCapabilitySnapshot snapshot = makeHostCapabilitySnapshot(selected);
    HostCapturePlan plan = snapshot.capturePlanDesktop();
    // These field states override whatever the host's plan offers, and the first that holds gives
    // the logged reason: a secure field that is also read-only is reported as secure.
    if (snapshot.secureOrHidden)
        plan = std::unexpected(HostConvertReason::secureField);
    else if (snapshot.readonlyLikely)
        plan = std::unexpected(HostConvertReason::readonlyHost);
    else if (snapshot.markedCompositionActive)
        plan = std::unexpected(HostConvertReason::compositionActive);
    if (!plan) {
        logs::input().error(QStringLiteral("capture"), {{QStringLiteral("captureSource"), QStringLiteral("none")},
                                                        {QStringLiteral("action"), rawValue(TextAction::convert)},
                                                        {QStringLiteral("reason"), rawValue(plan.error())},
                                                        {QStringLiteral("client"), snapshot.surfaceKey}});
        return std::nullopt;
    }
    // Attempts run in the plan's order. A break below leaves only the switch, so a source without
    // text hands over to the next attempt, while a return ends the search.
    for (const HostCaptureAttempt &attempt : *plan) {
        switch (attempt.mode) {
        case HostCaptureMode::selection: {
            if (selected.length < 1)
                break;
            const std::optional<QString> text = readClientText(selected);
            if (!text || text->isEmpty())
                break;
            logs::input().info(QStringLiteral("capture"),
                               {{QStringLiteral("captureSource"), QStringLiteral("selection.convert")},
                                {QStringLiteral("reason"), rawValue(attempt.reason)}});
            // Final even when only white space was selected: the user chose it.
            return makeCapturedText(CapturedText::plain(*text, selected, HostCaptureMode::selection),
                                    QStringLiteral("selection.convert"), false);
        }
        case HostCaptureMode::typedBuffer:
            if (std::optional<CapturedText> typed = captureTypedBuffer(selected)) {
                logs::input().info(QStringLiteral("capture"),
                                   {{QStringLiteral("captureSource"), QStringLiteral("typedBuffer")},
                                    {QStringLiteral("reason"), rawValue(attempt.reason)},
                                    {QStringLiteral("client"), snapshot.surfaceKey}});
                return typed;
            }
            break;
        case HostCaptureMode::paragraph:
            if (std::optional<CapturedText> paragraph = captureParagraphAttempt(snapshot, selected, attempt.reason))
                return paragraph;
            break;
        case HostCaptureMode::none:
            break;
        }
    }
    logs::input().error(QStringLiteral("capture"), {{QStringLiteral("captureSource"), QStringLiteral("none")},
                                                    {QStringLiteral("action"), rawValue(TextAction::convert)},
                                                    {QStringLiteral("planExhausted"), QStringLiteral("true")}});
    return std::nullopt;
}

// Turns the paragraph around the caret into a capture. Hosts likely to accept a range write may
// have their read-back repaired; for the others the typed text next to the caret is considered
// first, and the evidence comes from checkCaretAtTargetEnd.
std::optional<CapturedText> TextCapture::captureParagraphAttempt(const HostCapabilitySnapshot &snapshot,
                                                                 TextRange selected, HostConvertReason reason) const
{
    const ParagraphCaptureResult probe = probeParagraph();
    if (!probe.captured) {
        const bool empty = probe.kind == ParagraphCaptureResult::Kind::empty;
        logs::input().info(QStringLiteral("paragraphCapture"),
                           {{QStringLiteral("result"), empty ? QStringLiteral("empty") : QStringLiteral("unavailable")},
                            {QStringLiteral("reason"), rawValue(reason)}});
        return std::nullopt;
    }
    CapturedText paragraph = *probe.captured;
    const TypingTracker &typing = m_state.typing;
    const bool rangeWrite = snapshot.rangeWriteLikely == true;
    if (rangeWrite) {
        // For example, a read-back of "olleh" with "hello" in the mirror can come back as "hello".
        // The selection and the reported length take part in the decision, so an ordinary
        // paragraph stays as it was read.
        const std::optional<QString> repaired = TextCapturePolicy::normalizeReversedReadback(
            paragraph.sourceText, typing.buffer(), selected.location, selected.length, snapshot.reportedLength);
        if (repaired) {
            logs::input().info(QStringLiteral("paragraphCapture"),
                               {{QStringLiteral("normalization"), QStringLiteral("reversedRangeReadback")},
                                {QStringLiteral("evidence"), QStringLiteral("typingMirror")}});
            CapturedText typed = CapturedText::plain(*repaired, paragraph.replacementRange, HostCaptureMode::paragraph);
            // The repaired text no longer equals what the host answers for this range, so the raw
            // read-back is kept beside it as evidence. The replacement range stays that of the
            // whole paragraph.
            typed.rangeEvidenceText = paragraph.sourceText;
            typed.typedBufferGeneration = typing.generation();
            typed.typedBufferSelection = selected;
            typed.documentSnapshotSelection = selected;
            paragraph = typed;
        }
    } else if (std::optional<CapturedText> adjacent = captureCaretAdjacentTypedBuffer(selected, paragraph)) {
        // With the caret inside the paragraph only the typed text is taken;
        // at its very end the whole paragraph is.
        const TextRange range = paragraph.replacementRange;
        // With a paragraph at 10 of length 20, a caret at 25 takes the typed text. A caret at 30
        // is not before the end, so the typed text is taken only if it covers exactly 10 to 30;
        // otherwise the whole paragraph goes on below.
        if (selected.length == 0 && (adjacent->replacementRange == range || selected.location < range.end())) {
            logs::input().info(QStringLiteral("capture"),
                               {{QStringLiteral("captureSource"), QStringLiteral("typedBufferCaretAdjacent")},
                                {QStringLiteral("reason"), rawValue(reason)}});
            return adjacent;
        }
    }

    const TextRange range = paragraph.replacementRange;
    // A paragraph at 0 with 12 units is the "field" when the window also has 12, and a "paragraph"
    // when the window has 40.
    const bool wholeField = range.location == 0 && length() == range.length;
    const QString scope = wholeField ? QStringLiteral("field") : QStringLiteral("paragraph");
    // Here quote, list and heading markers are peeled off into the preserved prefix. A paragraph
    // of nothing but white space or markers leaves no target, and the attempt fails.
    const std::optional<CapturedText> captured = makeCapturedText(paragraph, scope, true);
    if (!captured)
        return std::nullopt;
    logs::input().info(QStringLiteral("capture"), {{QStringLiteral("captureSource"), scope},
                                                   {QStringLiteral("reason"), rawValue(reason)},
                                                   {QStringLiteral("rangeWrite"), boolean(rangeWrite)}});
    // Works on the peeled capture, so the suffix is cut from the target and not from the markers
    // around it.
    CapturedText capture = captureParagraphSuffix(*captured);
    if (!rangeWrite)
        return checkCaretAtTargetEnd(capture);
    // The evidence text set by the repair marks a repaired capture here, so makeCapturedText and
    // captureParagraphSuffix have to carry it through. Without it the mirror's generation and
    // selection are cleared, as the text then does not rest on the mirror.
    const bool repaired = capture.rangeEvidenceText.has_value();
    capture.typedBufferGeneration = repaired ? std::optional(typing.generation()) : std::nullopt;
    capture.typedBufferSelection = repaired ? std::optional(selected) : std::nullopt;
    capture.documentSnapshotSelection = selected;
    capture.hostCaptureMode = HostCaptureMode::paragraph;
    return capture;
}

std::optional<CaretRectangle> TextCapture::resolveCaretRect(std::optional<TextRange> extraRange,
                                                           const ScreenGeometry &screens,
                                                           const DesktopCoordinates &desktop)
{
    // Kept as an optional for the cache: an unknown selection matches only a cache entry whose
    // selection was unknown too. For the candidates a default range stands in.
    const std::optional<TextRange> selected = m_client.selectedRange();
    QList<qint64> candidates;
    caretRectCandidateIndices(selected.value_or(TextRange{}), candidates);
    caretRectCandidateIndices(extraRange, candidates);
    // The conversion serves the screen test only; the rectangle cached and returned is the one the
    // client reported.
    const auto usable = [&](const CaretRectangle &caret) {
        return screens.isUsableScreenRect(CaretRect{desktop.fromTopDown(QRectF(caret.rect)), caret.implausibleSize});
    };
    // The client reports one rectangle, the caret's, whatever the index: the
    // walk asks once and judges that answer for each candidate.
    std::optional<std::optional<CaretRectangle>> reported;
    QList<qint64> tried;
    for (const qint64 index : candidates) {
        if (index < 0 || tried.contains(index))
            continue;
        tried.append(index);
        if (!reported)
            reported = m_client.caretRectangle();
        const std::optional<CaretRectangle> &caret = *reported;
        if (caret && usable(*caret)) {
            // Stored with the client's identity and the selection, the two things that must still
            // match before the fallback below may use it.
            m_state.caretCache = CaretCache{m_client.identity(), *caret, selected};
            logs::input().debug(QStringLiteral("caretRectResolved"),
                                {{QStringLiteral("source"), QStringLiteral("client")},
                                 {QStringLiteral("index"), number(index)},
                                 {QStringLiteral("x"), number(caret->rect.x())},
                                 {QStringLiteral("y"), number(caret->rect.y())},
                                 {QStringLiteral("width"), number(caret->rect.width())},
                                 {QStringLiteral("height"), number(caret->rect.height())}});
            return caret;
        }
    }
    const std::optional<CaretCache> &cache = m_state.caretCache;
    // The cached rectangle is tested again, because it may not fit the screens passed in for this
    // call.
    if (cache && cache->client == m_client.identity() && cache->selection == selected && usable(cache->rect)) {
        logs::input().debug(QStringLiteral("caretRectResolved"), {{QStringLiteral("source"), QStringLiteral("cache")}});
        return cache->rect;
    }
    return std::nullopt;
}

} // namespace quill
