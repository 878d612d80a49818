/*
 * Replaces captured text in the focused field with a new text and finds out whether the field took
 * it. A request passes from applyReplacement to dispatchReplacement, which waits briefly for a
 * fresh report, drops the request if the host was interrupted since the capture, and hands it to
 * the typed-buffer or the range branch. The branch checks that the field still shows the captured
 * text, has a write mode chosen and starts the write. Range writes, and selection writes from the
 * range branch, are then judged by reading the field back until a deadline. The coroutines share
 * one ReplacementCore owned by the engine and hold it only weakly across waits, so they end
 * quietly once the engine is gone.
 */
#include "ReplacementEngine.h"

#include "inputmethod/hostpolicy/HostCapabilitySnapshot.h"
#include "inputmethod/replacement/CaretDeletePolicy.h"
#include "inputmethod/replacement/HostReadBack.h"
#include "inputmethod/replacement/ReplacementCore.h"
#include "inputmethod/replacement/ReplacementReasons.h"
#include "platform/log/Loggers.h"
#include "platform/text/Text.h"

namespace quill {

using HostReadBack::RangeWriteView;

// ---- Book-keeping shared by every strategy

std::optional<SurroundingText> ReplacementCore::window() const
{
    // Reads the whole field, from 0 to its reported length, together with its selection. If the
    // length, the selection or the text is missing the result is nullopt, so a partly readable
    // field counts as an unreadable one for the strategies.
    const std::optional<qint64> length = m.client.length();
    const std::optional<TextRange> selection = m.client.selectedRange();
    if (!length || !selection)
        return std::nullopt;
    const std::optional<QString> text = m.client.substring({0, *length});
    if (!text)
        return std::nullopt;
    // The end of the selection goes in before its start: a selection {3, 4} is passed as 7, then
    // 3. Keep this order, since both are plain integers and the compiler would not notice a swap.
    return SurroundingText::fromUtf16(*text, selection->end(), selection->location);
}

// Files an outcome under the client's bundle identifier, so what is learned from one write counts
// for later ones under the same identifier. The mode may be empty, for an attempt that is to be
// noted without crediting a mode.
void ReplacementCore::record(std::optional<HostReplaceMode> mode, HostReplacementOutcome outcome, const QString &word)
{
    m.policies.recordHostOutcome(bundleIdentifier(), mode, outcome, hostConvertReason(word));
}

// Remembers the text as accepted under the client's identity. The start is the accepted
// paragraph's own location if the capture has one, else the start of the replaced range: with a
// paragraph at 10 and a range at 14, the entry starts at 10 and holds the acceptance prefix
// followed by the replacement.
void ReplacementCore::markAcceptedParagraph(const CapturedText &captured, const QString &replacement)
{
    m.state.markAcceptedParagraph(m.client.identity(),
                                  {captured.acceptedParagraphRangeLocation.value_or(captured.replacementRange.location),
                                   captured.acceptancePrefix + replacement});
}

// Sends one key press and release. Only a pair that was really sent sets lastKeyAt, from which
// absorbsHostReset measures its quiet period; a refused key must not start that period.
bool ReplacementCore::postKey(quint16 keyCode, quint32 modifierFlags)
{
    const bool sent = m.client.postKeyPair(keyCode, modifierFlags);
    if (sent)
        lastKeyAt = now();
    return sent;
}

// Waits for the next text report or for `until`, whichever comes first, then reads the field.
// `reported` tells the two apart: the verification loops go on waiting while it is true and settle
// their verdict when it is false. An empty window may also mean that the core is gone, so callers
// lock their own weak pointer before they use the result.
QCoro::Task<ReadBack> nextReadBack(std::weak_ptr<ReplacementCore> weak, std::chrono::nanoseconds until)
{
    std::shared_ptr<ReplacementCore> core = weak.lock();
    if (!core)
        co_return ReadBack{};
    // Rounded up, so that 0.4 ms left still waits 1 ms; rounding down would give 0 and skip the
    // wait. When the time has run out the value is zero or less, the field is read at once and
    // `reported` stays false, which is what ends the callers' loops.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - core->now());
    bool reported = false;
    if (left > std::chrono::milliseconds::zero()) {
        // The wait is created while the core is held, and the strong reference is dropped before
        // suspending. Kept across the wait, it would hold the core alive after its engine was
        // destroyed.
        TextChangeWait report = core->client().textChanged(left);
        core.reset();
        reported = co_await report;
        core = weak.lock();
        if (!core)
            co_return ReadBack{};
    }
    co_return ReadBack{core->window(), reported};
}

void logReplacement(LogLevel level, const QString &event, const LogFields &fields)
{
    logs::input().log(level, event, fields);
}

// Puts status and mode first and the caller's own fields after them, under one event name, so that
// immediate, delayed and selection verdicts can be found together in the log.
void logVerification(LogLevel level, const QString &status, const QString &mode, LogFields more)
{
    LogFields fields{{ReplacementLog::status, status}, {ReplacementLog::mode, mode}};
    fields.append(more);
    logReplacement(level, QStringLiteral("replacementVerification"), fields);
}

QString number(qint64 value)
{
    return QString::number(value);
}

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

const QString &kRange = ReplacementLog::range;
const QString &kStatus = ReplacementLog::status;
const QString &kReason = ReplacementLog::reason;
const QString &kClient = ReplacementLog::client;

// How long after the re-anchoring keys the caret is looked at again.
constexpr milliseconds kReanchorFollowUp{80};

// The status a refusal shows, by the decision's reason.
quint8 refusalStatus(HostConvertReason reason)
{
    // Several reasons share one status because the user can be told less than the log holds. A
    // reason without a case of its own shows notReplaced, so a newly added one still gives a
    // status, if only the general one.
    switch (reason) {
    case HostConvertReason::secureField:
    case HostConvertReason::readonlyHost:
    case HostConvertReason::noReadableTarget:
    case HostConvertReason::noKeystrokeMirror: return ReplacementStatus::hostRefuses;
    case HostConvertReason::unchangedOutput: return ReplacementStatus::unchanged;
    case HostConvertReason::typedBufferChanged:
    case HostConvertReason::sourceChanged: return ReplacementStatus::hostTextChanged;
    case HostConvertReason::clientRequiresEvidence:
    case HostConvertReason::hostSelection: return ReplacementStatus::evidenceMissing;
    default: return ReplacementStatus::notReplaced;
    }
}

// The decision was to write nothing; a typed capture records it twice, the
// second time as the typed-buffer capture's own.
ReplacementOutcome decidedNotToWrite(ReplacementCore &core, const CapturedText &captured, HostConvertReason reason,
                                     bool typed)
{
    core.recordRefusal(rawValue(reason));
    if (typed)
        core.recordRefusal(rawValue(reason));
    core.showStatus(refusalStatus(reason), captured.replacementRange);
    // Blocked stands for a request that put no text in the field. It differs from failed, which
    // verifySelectionReplacement returns when a commit went out and the field then read back as
    // something else.
    return ReplacementOutcome::blocked;
}

// Ends a request whose capture no longer fits the field. It also serves when a commit over the
// selection could not be sent, so the logged reason does not prove that the text itself was seen
// to differ.
ReplacementOutcome sourceChanged(ReplacementCore &core, const CapturedText &captured)
{
    logReplacement(LogLevel::error, QStringLiteral("replacementCancelled"),
                   {{kReason, QStringLiteral("sourceChanged")}});
    core.recordRefusal(QStringLiteral("sourceChanged"));
    core.showStatus(ReplacementStatus::hostTextChanged, captured.replacementRange);
    return ReplacementOutcome::blocked;
}

// Refuses for want of proof about where the text stands, and writes no log line. A caller with a
// more exact reason, such as rangeNotAtCaret, logs it before calling.
ReplacementOutcome evidenceMissing(ReplacementCore &core, const CapturedText &captured)
{
    core.recordRefusal(QStringLiteral("client_requires_evidence"));
    core.showStatus(ReplacementStatus::evidenceMissing, captured.replacementRange);
    return ReplacementOutcome::blocked;
}

// An output equal to the capture writes nothing.
ReplacementOutcome unchangedOutput(ReplacementCore &core, const CapturedText &captured, const QString &replacement,
                                   bool typed)
{
    // Committed typing is cleared once in either case: here for a typed capture, and after the
    // refusal is recorded for any other.
    if (typed)
        core.clearCommittedTyping(QStringLiteral("unchangedAction"));
    // The paragraph counts as accepted although nothing was written, because the field already
    // shows the wanted text. For the same reason the outcome below is succeeded, even though a
    // refusal is recorded.
    if (captured.tracksAcceptedParagraph)
        core.markAcceptedParagraph(captured, replacement);
    logReplacement(LogLevel::info, QStringLiteral("replacementSkipped"),
                   {{kReason, QStringLiteral("unchangedOutput")}});
    core.recordRefusal(QStringLiteral("unchangedOutput"));
    if (typed)
        core.recordRefusal(QStringLiteral("unchangedOutput"));
    else
        core.clearCommittedTyping(QStringLiteral("unchangedAction"));
    core.showStatus(ReplacementStatus::unchanged, captured.replacementRange);
    return ReplacementOutcome::succeeded;
}

// Logs the decision as the policy gave it. Both branches call this before writeTheClientTakes,
// which may still change the mode, so the strategy logged here is not always the one carried out.
void logStrategy(const ReplacementCore &core, HostReplaceDecision decision, std::optional<HostCaptureMode> capture)
{
    LogFields fields{{QStringLiteral("strategy"), rawValue(decision.mode)},
                     {kReason, rawValue(decision.reason)},
                     {kClient, core.bundleIdentifier()}};
    if (capture)
        fields.append({QStringLiteral("capture"), rawValue(*capture)});
    logReplacement(LogLevel::info, QStringLiteral("replacementStrategy"), fields);
}

// A write read back as other text, for `mismatch`; or `altered`: the host
// took it in place and changed what was written, which says nothing of how
// it takes writes, and its record learns nothing from it.
void recordWriteFailed(ReplacementCore &core, const QString &mode, LogFields fields, bool altered,
                       const QString &mismatch)
{
    // The host's record is filed under range whatever `mode` says: `mode` is only the word for the
    // log, and a selection replace passes committedParagraph there.
    const QString outputAltered = QStringLiteral("outputAltered");
    if (altered)
        fields.append({kReason, outputAltered});
    logVerification(LogLevel::error, QStringLiteral("failed"), mode, fields);
    core.record(HostReplaceMode::range, HostReplacementOutcome::failed, altered ? outputAltered : mismatch);
}

// After a range write the host may leave the new text selected. Collapsing
// it would take an empty commit, which deletes a GTK selection: only noted.
void normalizeCaretAfterRangeWrite(const SurroundingText &window, qint64 location, qint64 length)
{
    // With 5 units written at 10, a selection of {10, 5} is the new text left selected, {15, 0} is
    // the expected caret and logs nothing, and any other selection is logged as unproven. The test
    // for a positive length matters for an empty replacement: there {10, 0} is the expected caret,
    // not selected text.
    const TextRange selection = window.selection();
    const qint64 end = location + length;
    if (selection == TextRange{location, length} && length > 0) {
        logReplacement(LogLevel::info, QStringLiteral("rangeWriteCaretNormalize"),
                       {{kStatus, QStringLiteral("skipped")},
                        {kReason, QStringLiteral("emptyCommitUnsafe")},
                        {QStringLiteral("location"), number(location)},
                        {QStringLiteral("length"), number(length)},
                        {QStringLiteral("end"), number(end)}});
    } else if (selection != TextRange{end, 0}) {
        logReplacement(LogLevel::info, QStringLiteral("rangeWriteCaretNormalize"),
                       {{kStatus, QStringLiteral("skipped")},
                        {kReason, QStringLiteral("unprovenSelection")},
                        {QStringLiteral("location"), number(selection.location)},
                        {QStringLiteral("length"), number(selection.length)},
                        {QStringLiteral("expectedLocation"), number(location)},
                        {QStringLiteral("expectedLength"), number(length)}});
    }
}

// A caret left beyond the end of the written text goes back to it: Shift+Left
// selects back one character and Right collapses the selection at its end.
void reanchorCaretAfterRangeWrite(ReplacementCore &core, const SurroundingText &window, qint64 location, qint64 length)
{
    // Acts only on a bare caret past the end of the text: with 5 units written at 10, a caret at
    // 16 qualifies, while one at 15 or earlier does not, and neither does a selection of any
    // length.
    const TextRange selection = window.selection();
    if (selection.length != 0 || location + length >= selection.location)
        return;
    // The second key is tried only if the first was sent. Both go through postKey, so that a reset
    // the host sends in answer falls within the quiet period of absorbsHostReset.
    if (!core.postKey(VirtualKey::leftArrow, ModifierFlag::shift) || !core.postKey(VirtualKey::rightArrow, 0))
        return;
    logReplacement(LogLevel::info, QStringLiteral("rangeWriteCaretReanchor"),
                   {{kStatus, QStringLiteral("sent")},
                    {QStringLiteral("beforeLocation"), number(selection.location)},
                    {QStringLiteral("expectedEnd"), number(location + length)}});
    // Where the keys left the caret, for the log only.
    core.m.scheduler.postAfter(kReanchorFollowUp, [weak = std::weak_ptr(core.shared_from_this())] {
        const std::shared_ptr<ReplacementCore> owner = weak.lock();
        if (!owner)
            return;
        const std::optional<TextRange> after = owner->client().selectedRange();
        logReplacement(LogLevel::info, QStringLiteral("rangeWriteCaretReanchor"),
                       {{kStatus, QStringLiteral("after")},
                        {QStringLiteral("location"), after ? number(after->location) : QStringLiteral("unknown")},
                        {QStringLiteral("length"), after ? number(after->length) : QStringLiteral("unknown")}});
    });
}

// The proof of a range write that read back different the first time: the
// host may still apply it, until the deadline.
QCoro::Task<void> verifyRangeReplacementDelayed(std::weak_ptr<ReplacementCore> weak, CapturedText captured,
                                                QString replacement, SurroundingText before, nanoseconds deadline)
{
    // Runs on after writeRangeReplacement has returned success, so its verdict can reach the
    // host's record and the status but no longer the caller's result. All parameters are taken by
    // value, since the frame that started it ends first. `before` is the field as read ahead of
    // the write, the measure for judging each read-back.
    const qint64 location = captured.replacementRange.location;
    // The evidence text, where the capture has one, is what the field had to show in the range
    // before the write; the judgement must look for that text and not for the source.
    const QString replaced = captured.rangeEvidenceText.value_or(captured.sourceText);
    for (;;) {
        const ReadBack readBack = co_await nextReadBack(weak, deadline);
        std::shared_ptr<ReplacementCore> core = weak.lock();
        if (!core)
            co_return;
        const std::optional<SurroundingText> &window = readBack.window;
        const std::optional<RangeWriteView> view = window
            ? std::optional(HostReadBack::judgeRangeWrite(before, *window, location, replaced, replacement))
            : std::nullopt;
        if (view == RangeWriteView::written) {
            // The field may show the text at a length other than the one sent, so the caret is
            // measured against the end of what is shown. The sent length serves only where no
            // shown length can be found.
            const qint64 shown =
                HostReadBack::shownLength(window->text(), location, replacement).value_or(replacement.size());
            reanchorCaretAfterRangeWrite(*core, *window, location, shown);
            if (captured.tracksAcceptedParagraph)
                core->markAcceptedParagraph(captured, replacement);
            logVerification(LogLevel::info, QStringLiteral("passed"), kRange,
                            {{QStringLiteral("verification"), QStringLiteral("delayed")},
                             {QStringLiteral("outputLength"), number(replacement.size())}});
            core->record(HostReplaceMode::range, HostReplacementOutcome::verified,
                         QStringLiteral("delayedReadbackPassed"));
            co_return;
        }
        // A report that does not yet show the write is no verdict, as another may follow. Once the
        // deadline has passed, nextReadBack stops waiting and returns false here, so even a field
        // that reports without pause cannot keep the loop going.
        if (readBack.reported)
            continue;
        if (view == RangeWriteView::unanswered) {
            // The field never answered the write: its last report shows the
            // text from before it. No proof either way.
            logVerification(LogLevel::info, QStringLiteral("unavailable"), kRange,
                            {{QStringLiteral("verification"), QStringLiteral("delayed")},
                             {kReason, QStringLiteral("unanswered")}});
            core->record(HostReplaceMode::range, HostReplacementOutcome::sent,
                         QStringLiteral("delayedReadbackUnavailable"));
            core->showStatus(ReplacementStatus::unverified, TextRange{location, replacement.size()});
        } else if (!view) {
            logVerification(LogLevel::info, QStringLiteral("unavailable"), kRange);
            core->record(HostReplaceMode::range, HostReplacementOutcome::sent,
                         QStringLiteral("delayedReadbackUnavailable"));
        } else if (view == RangeWriteView::sourceKept) {
            // The host ignored the deletion: both texts stand. Deleting the
            // old one now would be a guess; the host learns not to be
            // written by range again.
            logVerification(LogLevel::error, QStringLiteral("failed"), kRange,
                            {{QStringLiteral("verification"), QStringLiteral("delayed")},
                             {kReason, QStringLiteral("deletionIgnored")}});
            // A kept source is recorded through a call of its own and not as an ordinary failure,
            // because it says something lasting about the host: it takes commits but not the
            // deletions that go with them.
            core->m.policies.recordRangeWriteIgnored(core->bundleIdentifier(),
                                                     hostConvertReason(QStringLiteral("delayedReadbackMismatch")));
            core->showStatus(ReplacementStatus::notReplaced, TextRange{location, replacement.size()});
        } else {
            // Two cases are left: text altered in place, and a field that never came to show the
            // write. Only the first is passed on as altered, so only the second is held against
            // the host as a mismatch.
            recordWriteFailed(*core, kRange, {{QStringLiteral("verification"), QStringLiteral("delayed")}},
                              view == RangeWriteView::altered, QStringLiteral("delayedReadbackMismatch"));
            core->showStatus(ReplacementStatus::notReplaced, TextRange{location, replacement.size()});
        }
        co_return;
    }
}

} // namespace

// ---- Range write

QCoro::Task<RangeWriteResult> writeRangeReplacement(std::weak_ptr<ReplacementCore> weak, CapturedText captured,
                                                    QString replacement)
{
    // Checks the range, writes it and waits for the first answer. Success means that the write was
    // sent: it is returned for a proved write, for one the field never answered readably, and for
    // one whose proof goes on in verifyRangeReplacementDelayed. Blocked means that the write was
    // not sent.
    std::shared_ptr<ReplacementCore> core = weak.lock();
    if (!core)
        co_return RangeWriteResult{};
    const TextRange range = captured.replacementRange;
    const QString replaced = captured.rangeEvidenceText.value_or(captured.sourceText);
    const std::optional<SurroundingText> before = core->window();
    const std::optional<QString> shown = before ? before->substring(range) : std::nullopt;
    // Canonical equality lets the two Unicode spellings of one letter match, such as é as a single
    // character and as e with a combining accent. The second value of the result is true only when
    // the range could not be read at all; rangeBranch needs the difference to decide whether
    // BackSpaces may be tried.
    if (!shown || !text::canonicallyEqual(*shown, replaced))
        co_return RangeWriteResult{sourceChanged(*core, captured), !shown};
    // Deleting around the caret and committing is all the framework offers:
    // a range that does not touch the caret, or is not the selection itself,
    // cannot be written, and nothing is sent.
    if (!surroundingEditFor(before, range)) {
        logReplacement(LogLevel::error, QStringLiteral("replacementCancelled"),
                       {{kReason, QStringLiteral("rangeNotAtCaret")}});
        co_return RangeWriteResult{evidenceMissing(*core, captured), false};
    }

    // The request is recorded before the write and its outcome afterwards. If the insert is not
    // sent, or the core goes away during the wait, this entry is the one that stays.
    core->record(HostReplaceMode::range, HostReplacementOutcome::notWritten, QStringLiteral("rangeWriteRequested"));
    const TextInsertResult sent = core->client().insertText(replacement, range);
    if (sent != TextInsertResult::sent) {
        // The focus moved away since the check: whatever the field shows now
        // is not what was captured.
        logReplacement(
            LogLevel::error, QStringLiteral("replacementCancelled"),
            {{kReason,
              sent == TextInsertResult::notFocused ? QStringLiteral("notFocused") : QStringLiteral("rangeRefused")}});
        core->showStatus(ReplacementStatus::hostTextChanged, range);
        co_return RangeWriteResult{ReplacementOutcome::blocked, false};
    }

    // The first read-back is the host's first answer, or its silence; a
    // different answer defers the proof to the deadline.
    const qint64 location = range.location;
    // QString counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // adds 2. Lengths and locations here are such units and not visible characters.
    const qint64 newLength = replacement.size();
    // Both limits start at the write. Time spent on the first answer therefore comes out of the
    // deadline, and a delayed verification gets only what is left of it.
    const nanoseconds immediate = core->now() + kFirstReadBack;
    const nanoseconds deadline = core->now() + ReplacementEngine::kReadBackDeadline;
    // A field silent after the write has not shown it yet: it is listened to
    // until the deadline before the write counts as sent without proof.
    for (bool normalized = false, silent = false;;) {
        // Never held across a wait: once the engine is gone, the write shows
        // and reports nothing.
        core.reset();
        // The first rounds wait only until the short limit, which keeps the caller from being held
        // up by a slow field. Once `silent` is set, the same loop waits for the full deadline.
        const ReadBack readBack = co_await nextReadBack(weak, silent ? deadline : immediate);
        core = weak.lock();
        // The text was sent before the wait began, so the result is still success, although nobody
        // is left to prove it.
        if (!core)
            co_return RangeWriteResult{ReplacementOutcome::succeeded, false};
        const std::optional<SurroundingText> &window = readBack.window;
        // A report without a readable field shows that the host is at work, so the wait goes on
        // under the same limit. Only a limit that passes with nothing readable sets `silent`, and
        // it does so once; the next such end settles the write as sent without proof.
        if (!window && readBack.reported)
            continue;
        if (!window && !silent) {
            silent = true;
            continue;
        }
        if (!window) {
            logVerification(LogLevel::info, QStringLiteral("unavailable"), kRange);
            core->record(HostReplaceMode::range, HostReplacementOutcome::sent, QStringLiteral("readbackUnavailable"));
            core->showStatus(ReplacementStatus::unverified, TextRange{location, newLength});
            core->clearCommittedTyping(QStringLiteral("replacementSent"));
            break;
        }
        const RangeWriteView view = HostReadBack::judgeRangeWrite(*before, *window, location, replaced, replacement);
        const bool answered = view != RangeWriteView::unanswered;
        // The selection is noted once, at the first view that shows a reaction to the write.
        // Before that it is still the selection from ahead of the write, and later rounds would
        // only repeat the log line.
        if (!normalized && answered) {
            normalized = true;
            normalizeCaretAfterRangeWrite(
                *window, location,
                HostReadBack::shownLength(window->text(), location, replacement).value_or(newLength));
        }
        // An answer that may still be on its way is waited for, as long as reports keep coming
        // within the limit. A written, altered or kept text leaves the loop at once, and so does
        // any view after a wait that ended without a report.
        if ((view == RangeWriteView::notYet || !answered) && readBack.reported)
            continue;
        if (view == RangeWriteView::written) {
            if (captured.tracksAcceptedParagraph)
                core->markAcceptedParagraph(captured, replacement);
            logVerification(LogLevel::info, QStringLiteral("passed"), kRange,
                            {{QStringLiteral("inputLength"), number(captured.sourceText.size())},
                             {QStringLiteral("outputLength"), number(newLength)}});
            core->record(HostReplaceMode::range, HostReplacementOutcome::verified, QStringLiteral("readbackPassed"));
            core->showStatus(ReplacementStatus::delivered, TextRange{location, newLength});
            core->clearCommittedTyping(QStringLiteral("completedAction"));
            break;
        }
        // A first mismatch is not yet a failure, because hosts may apply the deletion and the
        // commit one after the other. It is recorded as notWritten for now, and the delayed check
        // adds the real verdict.
        logVerification(LogLevel::info, QStringLiteral("deferred"), kRange,
                        {{kReason, QStringLiteral("initialReadbackMismatch")}});
        core->record(HostReplaceMode::range, HostReplacementOutcome::notWritten, QStringLiteral("readbackDeferred"));
        core->clearCommittedTyping(QStringLiteral("replacementSent"));
        // Started and not awaited: a QCoro task begins to run at once and goes on after its Task
        // object is dropped, so the caller gets its answer now. `before` surely holds a value
        // here, because without it the range would not have been readable and nothing would have
        // been sent.
        verifyRangeReplacementDelayed(weak, captured, replacement, *before, deadline);
        break;
    }
    core->m.observer.orderLockBadgeOut();
    co_return RangeWriteResult{ReplacementOutcome::succeeded, false};
}

QCoro::Task<ReplacementOutcome> writeRangeReplacementOutcome(std::weak_ptr<ReplacementCore> weak, CapturedText captured,
                                                             QString replacement)
{
    // Passes on the outcome alone. Whether the source was unreadable matters only to the BackSpace
    // fallback in rangeBranch, which calls writeRangeReplacement directly.
    const RangeWriteResult written =
        co_await writeRangeReplacement(std::move(weak), std::move(captured), std::move(replacement));
    co_return written.outcome;
}

// ---- Selection replace

QCoro::Task<ReplacementOutcome> verifySelectionReplacement(std::weak_ptr<ReplacementCore> weak, CapturedText captured,
                                                           QString replacement, std::optional<SurroundingText> before)
{
    // The commit went out before this coroutine started, so a missing core gives succeeded here
    // and after each wait: the text was sent, and only the proof is lost.
    std::shared_ptr<ReplacementCore> core = weak.lock();
    if (!core)
        co_return ReplacementOutcome::succeeded;
    const qint64 location = captured.replacementRange.location;
    const qint64 length = replacement.size();
    // There is one limit and no short first one. The caller waits for the whole proof, which is
    // why a selection replace can return failed while a range write that goes wrong later cannot.
    const nanoseconds deadline = core->now() + ReplacementEngine::kReadBackDeadline;
    std::optional<SurroundingText> window;
    bool written = false;
    for (;;) {
        // Never held across a wait (see writeRangeReplacement).
        core.reset();
        ReadBack readBack = co_await nextReadBack(weak, deadline);
        core = weak.lock();
        if (!core)
            co_return ReplacementOutcome::succeeded;
        window = std::move(readBack.window);
        // If text was selected before the commit, the new text must stand in its place. Without a
        // known selection it is enough to find the text at the captured location. A field that
        // cannot be read never counts as written.
        written = window
                  && (before && before->selection().length > 0
                          ? HostReadBack::showsInPlaceOfSelection(*before, *window, replacement)
                          : HostReadBack::shownLength(window->text(), location, replacement).has_value());
        // The loop goes on only while reports arrive that do not show the text; a proof, or a wait
        // without a report, ends it.
        if (written || !readBack.reported)
            break;
    }
    ReplacementOutcome outcome = ReplacementOutcome::succeeded;
    const QString committedParagraph = QStringLiteral("committedParagraph");
    // A field whose last report shows the text from before the write never
    // answered it: no proof either way.
    if (!window || (!written && before && HostReadBack::showsTextAsBefore(*before, *window))) {
        // This case must be tested before the failure below: an unanswered field also lacks the
        // new text, and would otherwise be recorded as a host that fails its writes. Without a
        // `before` to compare with, a readable field that lacks the text does count as failed.
        logVerification(LogLevel::info, QStringLiteral("unavailable"), committedParagraph);
        core->record(HostReplaceMode::range, HostReplacementOutcome::sent, QStringLiteral("readbackUnavailable"));
        core->showStatus(ReplacementStatus::unverified, TextRange{location, length});
        core->clearCommittedTyping(QStringLiteral("replacementSent"));
    } else if (!written) {
        recordWriteFailed(*core, committedParagraph, {},
                          before && HostReadBack::showsAlteredInPlace(*before, *window, before->selection(), replacement),
                          QStringLiteral("readbackMismatch"));
        core->showStatus(ReplacementStatus::notReplaced, TextRange{location, length});
        core->clearCommittedTyping(QStringLiteral("replacementVerificationFailed"));
        outcome = ReplacementOutcome::failed;
    } else {
        // The caret is put right only after the text has been proved to stand there; sent earlier,
        // the keys could act on a field that has not applied the commit yet.
        reanchorCaretAfterRangeWrite(*core, *window, location,
                                     HostReadBack::shownLength(window->text(), location, replacement).value_or(length));
        if (captured.tracksAcceptedParagraph)
            core->markAcceptedParagraph(captured, replacement);
        logVerification(LogLevel::info, QStringLiteral("passed"), committedParagraph,
                        {{QStringLiteral("inputLength"), number(captured.sourceText.size())},
                         {QStringLiteral("convertedLength"), number(captured.conversionTarget.size())},
                         {QStringLiteral("outputLength"), number(length)}});
        core->record(HostReplaceMode::range, HostReplacementOutcome::verified, QStringLiteral("readbackPassed"));
        core->showStatus(ReplacementStatus::delivered, TextRange{location, length});
        core->clearCommittedTyping(QStringLiteral("completedAction"));
    }
    core->m.observer.orderLockBadgeOut();
    co_return outcome;
}

// ---- Dispatch

namespace {

// The present selection with one fact derived from it: whether a bare caret stands right behind
// the captured range. That is the place from which BackSpaces remove the range and nothing else.
struct Selection {
    TextRange range;
    bool caretAtTargetEnd = false;
};

// The selection as the read side sees it: a client that reports no text
// shows as an empty field, the caret at 0.
Selection currentSelection(const ReplacementCore &core, const CapturedText &captured)
{
    const TextRange selection = core.reader().selection();
    // A captured range {4, 6} ends at 10, so an empty selection at 10 sets the flag. A caret at 9
    // does not, nor does a selection that merely ends at 10.
    return {selection, selection.length == 0 && selection.location == captured.replacementRange.end()};
}

// Inserts at the selection: the client replaces what is selected.
bool commitOverSelection(ReplacementCore &core, const QString &replacement)
{
    return core.client().insertText(replacement, std::nullopt) == TextInsertResult::sent;
}

// Declared ahead because typedBufferBranch, defined before it, sends a capture whose selection has
// drifted back through the dispatch.
QCoro::Task<ReplacementOutcome> dispatchReplacement(std::weak_ptr<ReplacementCore> weak, ReplacementRequest request,
                                                    bool freshlyRead);

// What the client can take decides over the learned preference: a client
// that reports its text is written by deleting around its caret and
// committing, whose outcome it reports (forwarded keys it may apply without
// a word, GTK 3 does); keys go only to clients that report no text. One
// learned to keep the text it was to delete is written no more: neither way
// could be told from a loss or a double.
HostReplaceDecision writeTheClientTakes(const ReplacementCore &core, HostReplaceDecision decision,
                                        const HostCapabilitySnapshot &snapshot)
{
    // A client without text keeps the policy's decision as it is, since there is no report by
    // which a write around its caret could be placed.
    if (!core.client().offersText())
        return decision;
    if (decision.mode == HostReplaceMode::caretDelete) {
        logReplacement(LogLevel::info, QStringLiteral("replacementStrategy"),
                       {{QStringLiteral("strategy"), rawValue(HostReplaceMode::range)},
                        {kReason, QStringLiteral("surroundingTextReported")},
                        {kClient, core.bundleIdentifier()}});
        decision = {HostReplaceMode::range, decision.reason, false};
    }
    // Tested after the switch above, so that a caret delete turned into a range write is stopped
    // as well. Only a known false stops it; a host about which nothing has been learned may still
    // be written.
    if (decision.mode == HostReplaceMode::range && snapshot.rangeWriteLikely == false)
        return {HostReplaceMode::none, HostConvertReason::clientRequiresEvidence, false};
    return decision;
}

QCoro::Task<ReplacementOutcome> rangeBranch(std::weak_ptr<ReplacementCore> weak, ReplacementRequest request,
                                            QString replacement)
{
    std::shared_ptr<ReplacementCore> core = weak.lock();
    if (!core)
        co_return ReplacementOutcome::blocked;
    // Refers into the request that this coroutine owns, so it stays valid across the waits below.
    const CapturedText &captured = request.captured;
    const QString expected = captured.rangeEvidenceText.value_or(captured.sourceText);
    const std::optional<QString> shown = core->reader().readClientText(captured.replacementRange);
    // The source is checked before a mode is chosen, because a selection replace makes no further
    // check of the text. writeRangeReplacement reads the range once more on its own account.
    if (!shown || !text::canonicallyEqual(*shown, expected))
        co_return sourceChanged(*core, captured);
    // This must follow the check above: an unchanged output counts as success only if the field
    // still shows the captured text, and asked first, it would report success for a field that has
    // changed.
    if (text::canonicallyEqual(replacement, captured.sourceText))
        co_return unchangedOutput(*core, captured, replacement, false);

    const Selection selection = currentSelection(*core, captured);
    HostCapabilitySnapshot snapshot = core->reader().makeHostCapabilitySnapshot(selection.range);
    // The snapshot is made from the selection alone and does not know the captured range, so the
    // caret's place relative to that range is added here, before the decision is asked for.
    snapshot.caretAtTargetEnd = selection.caretAtTargetEnd;
    if (captured.documentSnapshotSelection)
        snapshot.selectionTrusted = true;
    // With no length reported, or 0, only the caret or the selection can tie the range to the
    // field. If neither does, an unknown likelihood becomes false: for a target {4, 6}, a caret at
    // 2 rules the range write out, while one at 10 leaves the question to the policy. A known true
    // is kept.
    if ((!snapshot.reportedLength || *snapshot.reportedLength == 0) && snapshot.rangeWriteLikely != true
        && !selection.caretAtTargetEnd && selection.range != captured.replacementRange)
        snapshot.rangeWriteLikely = false;
    HostReplaceDecision decision = snapshot.replaceDecision(captured.hostCaptureMode, false);
    logStrategy(*core, decision, captured.hostCaptureMode);
    decision = writeTheClientTakes(*core, decision, snapshot);

    // The selection saved with the document must exist and still be the present one. If it has
    // moved, BackSpaces would delete from another place than the one captured.
    const bool snapshotSelectionHolds =
        captured.documentSnapshotSelection && captured.documentSnapshotSelection == selection.range;
    switch (decision.mode) {
    case HostReplaceMode::range: {
        core.reset();
        const RangeWriteResult written = co_await writeRangeReplacement(weak, captured, replacement);
        core = weak.lock();
        if (!core)
            co_return written.outcome;
        // Only a range that could not be read at all, in a client that
        // reports no text, may still go by BackSpaces; one that reads as
        // other text has changed.
        if (written.outcome != ReplacementOutcome::succeeded && written.sourceUnreadable
            && decision.caretDeleteFallbackAllowed && !core->client().offersText()
            && (captured.documentSnapshotSelection || selection.caretAtTargetEnd)) {
            logReplacement(LogLevel::info, QStringLiteral("replacementStrategy"),
                           {{QStringLiteral("strategy"), rawValue(HostReplaceMode::caretDelete)},
                            {kReason, QStringLiteral("rangeFallback")},
                            {kClient, core->bundleIdentifier()}});
            co_return queueCaretDeleteReplacement(core, request, replacement);
        }
        co_return written.outcome;
    }
    case HostReplaceMode::caretDelete:
        // Keys act wherever the caret is, so one of two proofs is needed: the caret stands at the
        // end of the range, or the selection has not moved since the document was read.
        if (selection.caretAtTargetEnd || snapshotSelectionHolds)
            co_return queueCaretDeleteReplacement(core, request, replacement);
        co_return evidenceMissing(*core, captured);
    case HostReplaceMode::selectionReplace: {
        // A commit replaces whatever is selected at that moment, so the selection must be exactly
        // the captured range.
        if (selection.range != captured.replacementRange)
            co_return evidenceMissing(*core, captured);
        // Recorded without a mode, as an attempt only; verifySelectionReplacement files the result
        // under range.
        core->record(std::nullopt, HostReplacementOutcome::notWritten, rawValue(decision.reason));
        // Read before the commit, for afterwards the old text may be gone, and the verification
        // could no longer tell an unanswered field from a failed write.
        std::optional<SurroundingText> before = core->window();
        if (!commitOverSelection(*core, replacement))
            co_return sourceChanged(*core, captured);
        core.reset();
        co_return co_await verifySelectionReplacement(weak, captured, replacement, std::move(before));
    }
    case HostReplaceMode::none: co_return decidedNotToWrite(*core, captured, decision.reason, false);
    }
    // Serves a mode that matches none of the cases above; nothing has been written then.
    co_return ReplacementOutcome::blocked;
}

QCoro::Task<ReplacementOutcome> typedBufferBranch(std::weak_ptr<ReplacementCore> weak, ReplacementRequest request,
                                                  QString replacement)
{
    std::shared_ptr<ReplacementCore> core = weak.lock();
    if (!core)
        co_return ReplacementOutcome::blocked;
    const CapturedText &captured = request.captured;
    const TypingTracker &typing = core->m.state.typing;
    const Selection selection = currentSelection(*core, captured);
    // Equal text alone does not show that the typing stood still, so the generation is compared as
    // well. The selection must also be the captured one, and a capture that holds no selection
    // never matches.
    const bool generationMatches = typing.generation() == captured.typedBufferGeneration;
    const bool bufferMatches = typing.buffer() == captured.sourceText;
    const bool selectionMatches = captured.typedBufferSelection && captured.typedBufferSelection == selection.range;

    // A mismatch does not end the request at once. First the typed text is looked for right before
    // the present caret, then at its old range; only if both fail is the request cancelled.
    if (!generationMatches || !bufferMatches || !selectionMatches) {
        const auto describe = [](const std::optional<TextRange> &range) {
            return range ? QStringLiteral("{%1, %2}").arg(range->location).arg(range->length) : QStringLiteral("none");
        };
        logReplacement(
            LogLevel::error, QStringLiteral("typedBufferGuard"),
            {{kStatus, QStringLiteral("changed")},
             {QStringLiteral("generationMatches"),
              generationMatches ? QStringLiteral("true") : QStringLiteral("false")},
             {QStringLiteral("bufferMatches"), bufferMatches ? QStringLiteral("true") : QStringLiteral("false")},
             {QStringLiteral("selectionMatches"), selectionMatches ? QStringLiteral("true") : QStringLiteral("false")},
             {QStringLiteral("capturedSelection"), describe(captured.typedBufferSelection)},
             {QStringLiteral("currentSelection"), describe(selection.range)}});
        // The capture saw no report that held the last key; the field has
        // reported since, and shows the typed text right before its caret.
        if (generationMatches && bufferMatches && core->client().offersText() && selection.range.length == 0
            && selection.range.location >= captured.sourceText.size()) {
            // For 5 typed units and a caret now at 12 the range becomes {7, 5}. The test above for
            // a caret at 5 or later keeps the start from falling below 0.
            const TextRange typedRange{selection.range.location - captured.sourceText.size(),
                                       captured.sourceText.size()};
            const std::optional<QString> typed = core->reader().readClientText(typedRange);
            if (typed && text::canonicallyEqual(*typed, captured.sourceText)) {
                logReplacement(LogLevel::info, QStringLiteral("typedBufferReanchored"),
                               {{QStringLiteral("location"), number(typedRange.location)},
                                {kClient, core->bundleIdentifier()}});
                // The copy takes the new range and the present selection and keeps the generation
                // and the text, which have just been found to match. The second pass therefore
                // gets through the guard unless something moves in between.
                ReplacementRequest reanchored = request;
                reanchored.captured.replacementRange = typedRange;
                reanchored.captured.typedBufferSelection = selection.range;
                core.reset();
                co_return co_await typedBufferBranch(weak, std::move(reanchored), replacement);
            }
        }
        // The typed text may still stand where it was captured while only the caret or the buffer
        // has moved on. This way is open only if the client reports its text or is known to take
        // range writes, as the BackSpaces of a typed capture would start from the wrong place.
        const std::optional<QString> shown = core->reader().readClientText(captured.replacementRange);
        const HostCapabilitySnapshot snapshot = core->reader().makeHostCapabilitySnapshot(selection.range);
        if (shown && text::canonicallyEqual(*shown, captured.sourceText)
            && (snapshot.rangeWriteLikely == true || core->client().offersText())) {
            logReplacement(
                LogLevel::info, QStringLiteral("typedBufferDriftRecovered"),
                {{QStringLiteral("evidence"), QStringLiteral("range")}, {kClient, core->bundleIdentifier()}});
            // Without a generation the dispatch takes the range branch, so the request cannot come
            // back here in a circle. The present selection is saved as the document's, and the
            // capture is from now on judged as a paragraph.
            ReplacementRequest derived = request;
            derived.captured.typedBufferGeneration.reset();
            derived.captured.typedBufferSelection.reset();
            derived.captured.documentSnapshotSelection = selection.range;
            derived.captured.hostCaptureMode = HostCaptureMode::paragraph;
            core.reset();
            // The flag skips the wait for a fresh report, since the field was read just above. The
            // count of interruptions is still compared.
            co_return co_await dispatchReplacement(weak, std::move(derived), true);
        }
        logReplacement(LogLevel::error, QStringLiteral("replacementCancelled"),
                       {{kReason, QStringLiteral("typedBufferChanged")}});
        core->recordRefusal(QStringLiteral("typedBufferChanged"));
        core->showStatus(ReplacementStatus::hostTextChanged, captured.replacementRange);
        co_return ReplacementOutcome::blocked;
    }

    if (text::canonicallyEqual(replacement, captured.sourceText))
        co_return unchangedOutput(*core, captured, replacement, true);

    // Here the capture brings its own evidence text and the client reports none. The range is
    // compared with that evidence and not with the source, and on a match the text goes by caret
    // deletes, without asking the policy; otherwise nothing is written.
    if (captured.rangeEvidenceText && !core->client().offersText()) {
        const std::optional<QString> shown = core->reader().readClientText(captured.replacementRange);
        if (shown && text::canonicallyEqual(*shown, *captured.rangeEvidenceText)) {
            logReplacement(LogLevel::info, QStringLiteral("replacementStrategy"),
                           {{QStringLiteral("strategy"), rawValue(HostReplaceMode::caretDelete)},
                            {kReason, QStringLiteral("reversedRangeReadback")}});
            co_return queueCaretDeleteReplacement(core, request, replacement);
        }
        co_return sourceChanged(*core, captured);
    }

    HostCapabilitySnapshot snapshot = core->reader().makeHostCapabilitySnapshot(selection.range);
    const std::optional<QString> shown = core->reader().readClientText(captured.replacementRange);
    const bool rangeEvidence = shown && text::canonicallyEqual(*shown, captured.sourceText);
    // A field that reports its text shows where the typed text stands: a
    // range that reads as other text has changed (nothing is written), and
    // one that cannot be read now proves nothing.
    if (core->client().offersText() && !rangeEvidence) {
        if (shown)
            co_return sourceChanged(*core, captured);
        logReplacement(LogLevel::info, QStringLiteral("rangeEvidence"),
                       {{kStatus, QStringLiteral("unavailable")},
                        {QStringLiteral("capture"), rawValue(HostCaptureMode::typedBuffer)},
                        {kClient, core->bundleIdentifier()}});
        co_return evidenceMissing(*core, captured);
    }
    // Only clients that report no text get this far without evidence. The lack is logged and
    // passed to the policy through mirrorMatchesBeforeCaret, and the policy may still decide to
    // write.
    if (snapshot.rangeWriteLikely == true && !rangeEvidence)
        logReplacement(LogLevel::info, QStringLiteral("rangeEvidence"),
                       {{kStatus, QStringLiteral("unavailable")},
                        {QStringLiteral("capture"), rawValue(HostCaptureMode::typedBuffer)},
                        {QStringLiteral("fallback"), rawValue(HostReplaceMode::caretDelete)},
                        {kClient, core->bundleIdentifier()}});
    snapshot.mirrorMatchesBeforeCaret = rangeEvidence;
    HostReplaceDecision decision = snapshot.replaceDecision(HostCaptureMode::typedBuffer, false);
    logStrategy(*core, decision, std::nullopt);
    decision = writeTheClientTakes(*core, decision, snapshot);
    switch (decision.mode) {
    case HostReplaceMode::range: {
        core.reset();
        // The outcome of the range write is final here; the BackSpace fallback belongs to
        // rangeBranch.
        const RangeWriteResult written = co_await writeRangeReplacement(weak, captured, replacement);
        co_return written.outcome;
    }
    case HostReplaceMode::caretDelete: co_return queueCaretDeleteReplacement(core, request, replacement);
    case HostReplaceMode::selectionReplace:
        // A commit over a selection that is not the typed text would land
        // beside it.
        if (selection.range != captured.replacementRange)
            co_return evidenceMissing(*core, captured);
        if (!commitOverSelection(*core, replacement))
            co_return sourceChanged(*core, captured);
        // No read-back follows this commit, so the host's record says sent and not verified.
        core->record(HostReplaceMode::range, HostReplacementOutcome::sent, rawValue(decision.reason));
        core->showStatus(ReplacementStatus::delivered, captured.replacementRange);
        co_return ReplacementOutcome::succeeded;
    case HostReplaceMode::none: co_return decidedNotToWrite(*core, captured, decision.reason, true);
    }
    co_return ReplacementOutcome::blocked;
}

QCoro::Task<ReplacementOutcome> dispatchReplacement(std::weak_ptr<ReplacementCore> weak, ReplacementRequest request,
                                                    bool freshlyRead)
{
    const CapturedText &captured = request.captured;
    // The preserved parts are put back around the result, because the captured range is replaced
    // as a whole: a prefix "(", a result "hola" and a suffix ")" are written as "(hola)".
    const QString replacement = captured.preservedPrefix + request.result + captured.preservedSuffix;
    std::shared_ptr<ReplacementCore> core = weak.lock();
    if (!core)
        co_return ReplacementOutcome::blocked;
    if (!freshlyRead) {
        // Ask for the field as it is now; a client with nothing new says nothing.
        TextChangeWait report = core->client().textChanged(ReplacementEngine::kGracePeriod);
        // Dropped for the length of the wait, as in nextReadBack. Whether a report came does not
        // matter, since the branches read the field anew afterwards.
        core.reset();
        co_await report;
        core = weak.lock();
        if (!core)
            co_return ReplacementOutcome::blocked;
    }
    // A click or a focus change since the capture: the capture no longer
    // says where the text is.
    if (core->interruptions != request.interruptionsAtCapture)
        co_return sourceChanged(*core, captured);
    core.reset();
    // `captured` refers into `request`, so it must not be read after the moves below. That is why
    // the replacement was built at the start and the generation is tested before the request is
    // handed on.
    if (captured.typedBufferGeneration)
        co_return co_await typedBufferBranch(weak, std::move(request), replacement);
    co_return co_await rangeBranch(weak, std::move(request), replacement);
}

} // namespace

// ---- The engine

ReplacementEngine::ReplacementEngine(Services services) : m_core(std::make_shared<ReplacementCore>(std::move(services)))
{ }

ReplacementEngine::~ReplacementEngine()
{
    // Done while the core still exists. Its last strong reference normally goes with the engine,
    // and coroutines that wake up later find their weak pointer expired and stop.
    m_core->m.state.typing.clearPendingReplacement();
}

QCoro::Task<ReplacementOutcome> ReplacementEngine::applyReplacement(ReplacementRequest request)
{
    // The core is handed over as a weak pointer, so a running request does not keep it alive.
    // False asks the dispatch to wait for a fresh report before it trusts the capture.
    return dispatchReplacement(m_core, std::move(request), false);
}

QCoro::Task<ReplacementOutcome> ReplacementEngine::writeRangeReplacement(CapturedText captured, QString replacement)
{
    // Goes past the dispatch: no grace period, no comparison of interruptions and no choice of
    // mode. The text and the place of the range are still checked before the write.
    return quill::writeRangeReplacementOutcome(m_core, std::move(captured), std::move(replacement));
}

std::optional<quint8> ReplacementEngine::refusalBeforeRequest(const CapturedText &captured)
{
    // Finds the refusals that can be told from the capture alone, before there is a result to
    // write. A refusal is logged, recorded and shown here, and its status returned; nullopt lets
    // the request go on, but promises no success, as the field is checked again at the write.
    ReplacementCore &core = *m_core;
    const std::optional<SurroundingText> window = core.window();
    if (!core.client().offersText()) {
        // A client that reports no text needs synthetic keys, so one without a key profile is
        // refused. With a profile the request passes at once, because the checks below concern
        // writes placed by the client's own reports.
        if (core.client().syntheticKeyProfile() != SyntheticKeyProfile::none)
            return std::nullopt;
        logReplacement(LogLevel::error, QStringLiteral("replacementCancelled"),
                       {{kReason, QStringLiteral("syntheticEventSourceUnavailable")}});
        core.recordRefusal(QStringLiteral("syntheticEventSourceUnavailable"));
        core.showStatus(ReplacementStatus::notReplaced, captured.replacementRange);
        return ReplacementStatus::notReplaced;
    }
    // A field learned to keep the text it was to delete is not written, for
    // a while where that was learned from failures.
    if (core.m.policies.refusesRangeWrites(core.m.policies.lookup(core.bundleIdentifier()))) {
        logReplacement(LogLevel::error, QStringLiteral("replacementCancelled"),
                       {{kReason, QStringLiteral("rangeWritesNotTaken")}});
        // Called for the record and the status it leaves; the outcome it returns is not needed,
        // since this method answers with a status.
        evidenceMissing(core, captured);
        return ReplacementStatus::evidenceMissing;
    }
    // A field read over its accessibility bus alone is written around its
    // caret only where its application is known to take such deletions (a
    // browser of the range-write set; Chromium drops them, and the commit
    // would stand beside the source). A write it learned to take over a
    // selection says nothing of deletions.
    const bool deletes = captured.hostCaptureMode != HostCaptureMode::selection && captured.replacementRange.length > 0;
    // A captured selection is replaced by a commit over it, and an empty range has nothing to
    // delete, so neither depends on deletions. The comparison with true refuses every answer other
    // than a clear yes, so an unknown application is refused too.
    if (deletes && core.client().readsOverAccessibility() && isBrowserHost(core.client().surfaceKey()) != true) {
        logReplacement(LogLevel::error, QStringLiteral("replacementCancelled"),
                       {{kReason, QStringLiteral("deletionsNotKnownTaken")}});
        core.recordRefusal(QStringLiteral("deletionsNotKnownTaken"));
        core.showStatus(ReplacementStatus::notReplaced, captured.replacementRange);
        return ReplacementStatus::notReplaced;
    }
    // A typed capture is placed again at the write, from the field's report
    // then; any other range must touch the caret, or be the selection.
    if (captured.typedBufferGeneration || !window || surroundingEditFor(window, captured.replacementRange))
        return std::nullopt;
    // Reached only with a field that could be read. One that cannot be read at this moment is let
    // through above, because writeRangeReplacement repeats the test before it sends anything.
    logReplacement(LogLevel::error, QStringLiteral("replacementCancelled"),
                   {{kReason, QStringLiteral("rangeNotAtCaret")}});
    evidenceMissing(core, captured);
    return ReplacementStatus::evidenceMissing;
}

bool ReplacementEngine::absorbsHostReset() const
{
    // While keys are going out, and for a short time after the last one, a reset from the host is
    // taken for its reaction to those keys and not for an act of the user.
    if (m_core->sendingKeys)
        return true;
    // If no key has been sent, lastKeyAt is empty and the answer is false. The period is open at
    // its end: a reset exactly kQuietPeriod after the key is no longer absorbed.
    return m_core->lastKeyAt && m_core->now() - *m_core->lastKeyAt < CaretDeletePolicy::kQuietPeriod;
}

void ReplacementEngine::noteHostInterruption()
{
    // Requests already captured become stale with this step: the dispatch compares the count with
    // the one saved at the capture, and one interruption is enough to cancel the write.
    ++m_core->interruptions;
}

quint64 ReplacementEngine::hostInterruptions() const
{
    // A request must carry this value as it stood at the capture. Read later, it would hide an
    // interruption that came in between.
    return m_core->interruptions;
}

const std::optional<PendingTypedBufferReplacement> &ReplacementEngine::pendingTypedBufferReplacement() const
{
    // Returns a reference into the core, not a copy: it shows later changes and must not be kept
    // beyond the life of the engine.
    return m_core->pending;
}

void ReplacementEngine::cancelPendingTypedReplacement(const QString &reason)
{
    // The cancelling goes through the typing state, with the caller's reason; `pending` is not
    // touched here.
    m_core->m.state.typing.cancelPendingReplacement(reason);
}

} // namespace quill
