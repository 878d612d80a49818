// The caret-delete replacement of ReplacementEngine: BackSpaces from the
// caret, polls until the host shows them applied, then a commit at the caret.

#include "inputmethod/replacement/ReplacementCore.h"

#include "inputmethod/replacement/CaretDeletePolicy.h"
#include "inputmethod/replacement/HostReadBack.h"
#include "platform/text/Text.h"

namespace quill {

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using TextCapturePolicy::CaretDeletionState;
using TextCapturePolicy::SourcePresence;
using Kind = CaretDeletePolicy::PollDecision::Kind;

const QString &kCaretDelete = ReplacementLog::caretDelete;
const QString &kStatus = ReplacementLog::status;
const QString &kMode = ReplacementLog::mode;
const QString &kReason = ReplacementLog::reason;

// How long a failed job's source may still go back in, and how often a field
// without readable text is asked again meanwhile.
constexpr milliseconds kRestoreWindow{10'000};
constexpr milliseconds kRestoreRetry{100};

// Waits without a way to stop early: the job's token decides afterwards.
Scheduler::SleepAwaiter pause(ReplacementCore &core, milliseconds delay)
{
    return core.m.scheduler.sleep(delay, CancellationToken());
}

void logJob(LogLevel level, const QString &status, LogFields more = {})
{
    LogFields fields{{kStatus, status}, {kMode, kCaretDelete}};
    fields.append(more);
    logReplacement(level, QStringLiteral("replacement"), fields);
}

void finish(const PendingTypedBufferReplacement &job, const QString &outcome)
{
    if (job.finished)
        job.finished(outcome);
}

// After a job failed once its BackSpaces went out: where the field shows
// exactly what it showed before, less the run from the caret to the end of
// the source, that run goes back in (at the caret, where it was). Only where
// the field can be read: elsewhere putting text back could double it. A
// field that lost the focus is looked at again when it reports once more,
// for a while; anything else it shows then ends the attempt.
// The end of `source` that `keys` BackSpaces from its end delete.
QString deletedByKeys(const QString &source, int keys)
{
    qsizetype start = source.size();
    for (int i = 0; i < keys && start > 0; ++i)
        start = text::previousGraphemeBoundary(source, start);
    return source.mid(start);
}

QCoro::Task<void> restoreDeletedSource(std::weak_ptr<ReplacementCore> weak, PendingTypedBufferReplacement job)
{
    std::shared_ptr<ReplacementCore> core = weak.lock();
    if (!core || job.keysSent == 0)
        co_return;
    const nanoseconds givingUp = core->now() + kRestoreWindow;
    // Keys still on their way would delete what goes back in.
    if (core->lastKeyAt) {
        const nanoseconds settled = *core->lastKeyAt + CaretDeletePolicy::kQuietPeriod;
        if (settled > core->now()) {
            Scheduler::SleepAwaiter settling = pause(*core, std::chrono::ceil<milliseconds>(settled - core->now()));
            core.reset();
            co_await settling;
        }
    }
    for (;;) {
        core = weak.lock();
        if (!core || core->pending || core->now() >= givingUp)
            co_return;
        TextChangeWait report = core->client().textChanged(ReplacementEngine::kGracePeriod);
        core.reset();
        co_await report;
        core = weak.lock();
        if (!core || core->pending)
            co_return;
        // A field that reports no text never shows what our keys did: it
        // applies them in order, so what they deleted goes back at the caret
        // as soon as the field has the focus, without waiting for a report.
        if (!job.windowAtQueue) {
            const QString deleted = deletedByKeys(job.captured.sourceText, job.keysSent);
            const TextInsertResult restored = core->client().insertText(deleted, std::nullopt);
            if (restored == TextInsertResult::notFocused) {
                Scheduler::SleepAwaiter retry = pause(*core, kRestoreRetry);
                core.reset();
                co_await retry;
                continue;
            }
            logJob(restored == TextInsertResult::sent ? LogLevel::info : LogLevel::error,
                   restored == TextInsertResult::sent ? QStringLiteral("restored") : QStringLiteral("restoreFailed"),
                   {{QStringLiteral("length"), number(deleted.size())}});
            co_return;
        }
        const std::optional<SurroundingText> window = core->window();
        if (!window) {
            Scheduler::SleepAwaiter retry = pause(*core, kRestoreRetry);
            core.reset();
            co_await retry;
            continue;
        }
        const std::optional<QString> deleted =
            HostReadBack::deletedBeforeCaret(*job.windowAtQueue, *window, job.captured.replacementRange.end());
        if (!deleted)
            co_return;
        const TextInsertResult restored = core->client().insertText(*deleted, std::nullopt);
        if (restored == TextInsertResult::notFocused)
            continue;
        logJob(restored == TextInsertResult::sent ? LogLevel::info : LogLevel::error,
               restored == TextInsertResult::sent ? QStringLiteral("restored") : QStringLiteral("restoreFailed"),
               {{QStringLiteral("length"), number(deleted->size())}});
        co_return;
    }
}

// Ends the job for good: nothing pending, the mirror no longer defers to it.
PendingTypedBufferReplacement takeJob(ReplacementCore &core)
{
    PendingTypedBufferReplacement job = std::move(*core.pending);
    core.pending.reset();
    core.sendingKeys = false;
    core.m.state.typing.clearPendingReplacement();
    return job;
}

void failBeforeCommit(const std::shared_ptr<ReplacementCore> &core, const QString &reason, const QString &clearReason,
                      const QString &analyticsOutcome)
{
    PendingTypedBufferReplacement job = takeJob(*core);
    core->clearCommittedTyping(clearReason);
    logJob(LogLevel::error, QStringLiteral("failed"), {{kReason, reason}});
    core->record(HostReplaceMode::caretDelete, HostReplacementOutcome::failed, reason);
    core->showStatus(ReplacementStatus::notReplaced, std::nullopt);
    finish(job, analyticsOutcome);
    restoreDeletedSource(core, std::move(job));
}

// The committed result read back: the host's first answer or its silence,
// then, when that shows something else, until the deadline.
QCoro::Task<void> verifyCaretDeleteReplacement(std::weak_ptr<ReplacementCore> weak, PendingTypedBufferReplacement job)
{
    std::shared_ptr<ReplacementCore> core = weak.lock();
    if (!core)
        co_return;
    const qint64 location = job.captured.replacementRange.location;
    const qint64 length = job.replacement.size();
    const nanoseconds immediate = core->now() + kFirstReadBack;
    const nanoseconds deadline = core->now() + ReplacementEngine::kReadBackDeadline;
    core.reset();
    for (bool deferred = false;;) {
        const ReadBack readBack = co_await nextReadBack(weak, deferred ? deadline : immediate);
        core = weak.lock();
        if (!core)
            co_return;
        const std::optional<SurroundingText> &window = readBack.window;
        if (window && HostReadBack::shownLength(window->text(), location, job.replacement)) {
            if (job.captured.tracksAcceptedParagraph)
                core->markAcceptedParagraph(job.captured, job.replacement);
            logVerification(
                LogLevel::info, QStringLiteral("passed"), kCaretDelete,
                {{QStringLiteral("verification"), deferred ? QStringLiteral("delayed") : QStringLiteral("immediate")},
                 {QStringLiteral("outputLength"), number(length)}});
            core->record(HostReplaceMode::caretDelete, HostReplacementOutcome::verified,
                         deferred ? QStringLiteral("delayedReadbackPassed") : QStringLiteral("readbackPassed"));
            core->showStatus(ReplacementStatus::delivered, TextRange{location, length});
            finish(job, QStringLiteral("succeeded"));
            co_return;
        }
        if (readBack.reported)
            continue;
        if (!window) {
            logVerification(LogLevel::info, QStringLiteral("unavailable"), kCaretDelete);
            core->record(HostReplaceMode::caretDelete, HostReplacementOutcome::sent,
                         deferred ? QStringLiteral("delayedReadbackUnavailable")
                                  : QStringLiteral("readbackUnavailable"));
            if (!deferred)
                core->showStatus(ReplacementStatus::unverified, TextRange{location, length});
            finish(job, QStringLiteral("succeeded"));
            co_return;
        }
        if (!deferred) {
            deferred = true;
            logVerification(LogLevel::info, QStringLiteral("deferred"), kCaretDelete,
                            {{kReason, QStringLiteral("initialReadbackMismatch")}});
            core->record(HostReplaceMode::caretDelete, HostReplacementOutcome::notWritten,
                         QStringLiteral("readbackDeferred"));
            continue;
        }
        logVerification(LogLevel::error, QStringLiteral("failed"), kCaretDelete,
                        {{QStringLiteral("verification"), QStringLiteral("delayed")}});
        core->record(HostReplaceMode::caretDelete, HostReplacementOutcome::failed,
                     QStringLiteral("delayedReadbackMismatch"));
        core->showStatus(ReplacementStatus::notReplaced, TextRange{location, length});
        finish(job, QStringLiteral("failed"));
        co_return;
    }
}

void commitCaretDeleteInsertion(const std::shared_ptr<ReplacementCore> &core, const QString &evidence)
{
    const PendingTypedBufferReplacement &pending = *core->pending;
    const CapturedText &captured = pending.captured;
    const TypingTracker &typing = core->m.state.typing;
    const bool typed = captured.typedBufferGeneration.has_value();
    const bool guardHolds = typed
        ? typing.generation() == *captured.typedBufferGeneration && typing.buffer() == captured.sourceText
        : typing.generation() == pending.generationAtQueue;
    if (!guardHolds) {
        if (typed && evidence == u"caretReady") {
            failBeforeCommit(core, QStringLiteral("generationGuard"), QStringLiteral("caretReplacementChanged"),
                             QStringLiteral("blocked"));
            return;
        }
        logReplacement(LogLevel::info, QStringLiteral("replacementGenerationRelaxed"),
                       {{kMode, kCaretDelete}, {QStringLiteral("evidence"), evidence}});
    }

    // A commit of nothing would delete a selection; there is nothing to put in.
    if (!pending.replacement.isEmpty()
        && core->client().insertText(pending.replacement, std::nullopt) != TextInsertResult::sent) {
        failBeforeCommit(core,
                         captured.rangeEvidenceText ? QStringLiteral("unicodeEventCreationFailed")
                                                    : QStringLiteral("insertionRefused"),
                         QStringLiteral("unicodeInsertionFailed"), QStringLiteral("failed"));
        return;
    }
    // From here on the job is ours alone: `pending` and `captured` went with it.
    PendingTypedBufferReplacement job = takeJob(*core);
    const CapturedText &committed = job.captured;
    core->clearCommittedTyping(QStringLiteral("completedAction"));
    const qint64 location = committed.replacementRange.location;
    const qint64 outputLength = job.replacement.size();
    if (!committed.documentSnapshotSelection || committed.rangeEvidenceText) {
        if (committed.tracksAcceptedParagraph)
            core->markAcceptedParagraph(committed, job.replacement);
        logJob(LogLevel::info, QStringLiteral("committed"),
               {{QStringLiteral("evidence"), evidence}, {QStringLiteral("outputLength"), number(outputLength)}});
        core->record(HostReplaceMode::caretDelete, HostReplacementOutcome::sent,
                     QStringLiteral("hostDoesNotExposeReadback"));
        core->showStatus(ReplacementStatus::delivered, TextRange{location, outputLength});
        finish(job, QStringLiteral("succeeded"));
        return;
    }
    verifyCaretDeleteReplacement(core, std::move(job));
}

// What a poll may rest a commit on. Where the field can be read, only the
// field itself: the caret at the start of the source and the source gone.
// Where it cannot, the host may queue our keys and apply a commit at once
// (GTK 3 does): the commit waits for the keys to settle.
CaretDeletePolicy::PollDecision withEvidenceRequired(const ReplacementCore &core,
                                                     const PendingTypedBufferReplacement &job,
                                                     CaretDeletePolicy::PollDecision decision, CaretDeletionState caret,
                                                     SourcePresence source, bool windowShown)
{
    if (decision.kind != Kind::settle)
        return decision;
    if (job.windowAtQueue) {
        const bool shownApplied = caret == CaretDeletionState::ready
            && (source == SourcePresence::absent || (source == SourcePresence::unknown && windowShown));
        if (shownApplied)
            return decision;
        if (job.deletionPollCount >= CaretDeletePolicy::kMaximumPolls)
            return {Kind::cancel, QStringLiteral("caret_delete_ineffective")};
        return {Kind::wait, {}};
    }
    if (core.lastKeyAt && core.now() - *core.lastKeyAt < CaretDeletePolicy::kQuietPeriod)
        return {Kind::wait, {}};
    return decision;
}

QCoro::Task<void> runCaretDeleteJob(std::weak_ptr<ReplacementCore> weak, quint64 token)
{
    // One BackSpace per character, paced.
    for (;;) {
        std::shared_ptr<ReplacementCore> core = weak.lock();
        if (!core || !core->isPendingJob(token))
            co_return;
        PendingTypedBufferReplacement &job = *core->pending;
        if (job.keysSent == job.deleteCount)
            break;
        // Counted before it goes: whatever the key sets off may end the job
        // on the spot, and what ends it must know a key went out.
        const bool last = ++job.keysSent == job.deleteCount;
        core->sendingKeys = true;
        const bool sent = core->postKey(VirtualKey::deleteBackward, 0);
        if (!core->isPendingJob(token))
            co_return;
        if (!sent) {
            // It never went out: nothing of the source went with it.
            --job.keysSent;
            core->sendingKeys = false;
            core->m.state.typing.cancelPendingReplacement(QStringLiteral("syntheticBackspaceCreationFailed"));
            co_return;
        }
        core->sendingKeys = !last;
        Scheduler::SleepAwaiter next =
            pause(*core, last ? CaretDeletePolicy::kFirstPollDelay : CaretDeletePolicy::kKeyInterval);
        core.reset();
        co_await next;
    }

    // Polls until the host shows the deletes applied, or never will.
    for (;;) {
        std::shared_ptr<ReplacementCore> core = weak.lock();
        if (!core || !core->isPendingJob(token))
            co_return;
        PendingTypedBufferReplacement &job = *core->pending;
        if (job.deleteCount == 0)
            co_return; // nothing to delete and nothing to show it: the watchdog ends the job
        const TextRange range = job.captured.replacementRange;
        const std::optional<SurroundingText> window = core->window();
        const std::optional<TextRange> selection = window ? std::optional(window->selection()) : std::nullopt;
        const CaretDeletionState caret = TextCapturePolicy::caretDeletionState(
            selection ? std::optional<qsizetype>(selection->location) : std::nullopt, selection ? selection->length : 0,
            range.location, range.length);
        const SourcePresence source = HostReadBack::sourcePresence(window, range, job.captured.sourceText);
        const bool moved = job.lastSelectionLocation && selection && selection->length == 0
            && selection->location < *job.lastSelectionLocation && selection->location >= range.location;
        const int polls = job.deletionPollCount;
        const int stuck = CaretDeletePolicy::stuckPolls(polls, job.consecutiveStuckPolls, moved);
        const CaretDeletePolicy::PollDecision decision = withEvidenceRequired(
            *core, job,
            CaretDeletePolicy::decidePoll(
                {caret, source, polls, CaretDeletePolicy::minimumPolls(job.deleteCount), moved, stuck}),
            caret, source, window.has_value());

        if (decision.kind == Kind::cancel) {
            core->m.state.typing.cancelPendingReplacement(decision.word);
            co_return;
        }
        if (decision.kind == Kind::settle) {
            if (polls > 0)
                logReplacement(LogLevel::info, QStringLiteral("replacementDeletionSettled"),
                               {{kMode, kCaretDelete},
                                {QStringLiteral("polls"), number(polls)},
                                {QStringLiteral("stuck"), number(stuck)},
                                {QStringLiteral("evidence"), decision.word}});
            commitCaretDeleteInsertion(core, decision.word);
            co_return;
        }
        if (polls == 0)
            logReplacement(LogLevel::info, QStringLiteral("replacementInsertionDeferred"),
                           {{kMode, kCaretDelete},
                            {kReason, QStringLiteral("queuedDeletesPending")},
                            {QStringLiteral("caret"), rawValue(caret)},
                            {QStringLiteral("source"), rawValue(source)}});
        job.deletionPollCount = polls + 1;
        job.consecutiveStuckPolls = stuck;
        if (selection)
            job.lastSelectionLocation = selection->location;

        // Ask for the field before the next poll, which keeps its cadence;
        // without readable text the poll that may commit comes as the keys
        // have settled.
        nanoseconds nextPoll = core->now() + CaretDeletePolicy::kPollInterval;
        if (!job.windowAtQueue && core->lastKeyAt) {
            const nanoseconds settled = *core->lastKeyAt + CaretDeletePolicy::kQuietPeriod;
            if (settled > core->now() && settled < nextPoll)
                nextPoll = settled;
        }
        TextChangeWait report = core->client().textChanged(CaretDeletePolicy::kPollInterval);
        core.reset();
        co_await report;
        core = weak.lock();
        if (!core)
            co_return;
        if (nextPoll > core->now()) {
            Scheduler::SleepAwaiter rest = pause(*core, std::chrono::ceil<milliseconds>(nextPoll - core->now()));
            core.reset();
            co_await rest;
        }
    }
}

} // namespace

ReplacementOutcome queueCaretDeleteReplacement(const std::shared_ptr<ReplacementCore> &core,
                                               const ReplacementRequest &request, const QString &replacement)
{
    const CapturedText &captured = request.captured;
    if (core->pending || core->client().syntheticKeyProfile() == SyntheticKeyProfile::none) {
        logReplacement(LogLevel::error, QStringLiteral("replacementCancelled"),
                       {{kReason, QStringLiteral("syntheticEventSourceUnavailable")}});
        core->recordRefusal(QStringLiteral("syntheticEventSourceUnavailable"));
        core->showStatus(ReplacementStatus::notReplaced, captured.replacementRange);
        return ReplacementOutcome::failed;
    }
    // BackSpaces delete backwards from the caret: it has to stand right
    // after the source. A field that cannot be read shows a click only in
    // its caret rectangle.
    const std::optional<SurroundingText> window = core->window();
    if (window && window->selection() != TextRange{captured.replacementRange.end(), 0}) {
        logReplacement(LogLevel::error, QStringLiteral("replacementCancelled"),
                       {{kReason, QStringLiteral("caretNotAtTargetEnd")}});
        core->recordRefusal(QStringLiteral("client_requires_evidence"));
        core->showStatus(ReplacementStatus::evidenceMissing, captured.replacementRange);
        return ReplacementOutcome::blocked;
    }
    if (!window && request.caretAtCapture) {
        const std::optional<CaretRectangle> caret = core->client().caretRectangle();
        if (!caret || caret->rect != request.caretAtCapture->rect) {
            logReplacement(LogLevel::error, QStringLiteral("replacementCancelled"),
                           {{kReason, QStringLiteral("caretMoved")}});
            core->recordRefusal(QStringLiteral("sourceChanged"));
            core->showStatus(ReplacementStatus::hostTextChanged, captured.replacementRange);
            return ReplacementOutcome::blocked;
        }
    }

    PendingTypedBufferReplacement job;
    job.token = ++core->nextToken;
    job.clientID = core->client().identity();
    job.bundleIdentifier = core->bundleIdentifier();
    job.captured = captured;
    job.replacement = replacement;
    job.generationAtQueue = core->m.state.typing.generation();
    job.deleteCount = text::graphemeCount(captured.sourceText);
    job.windowAtQueue = window;
    job.finished = request.caretReplacementFinished;
    const quint64 token = job.token;
    const qsizetype deleteCount = job.deleteCount;
    core->pending = std::move(job);
    const std::weak_ptr<ReplacementCore> weak = core;
    core->m.state.typing.setPendingReplacement([weak, token](const QString &reason) {
        if (const std::shared_ptr<ReplacementCore> owner = weak.lock())
            caretReplacementCancelled(owner, token, reason);
    });

    // The first BackSpace goes out before the job is reported queued: a key
    // that cannot be made ends the job before that report.
    runCaretDeleteJob(weak, token);
    logJob(LogLevel::info, QStringLiteral("queued"),
           {{QStringLiteral("evidence"),
             captured.typedBufferGeneration ? QStringLiteral("typedBuffer") : QStringLiteral("documentSnapshot")},
            {QStringLiteral("pacing"), QStringLiteral("true")},
            {QStringLiteral("deleteCount"), number(deleteCount)},
            {QStringLiteral("outputLength"), number(replacement.size())}});
    core->record(HostReplaceMode::caretDelete, HostReplacementOutcome::notWritten, QStringLiteral("pacedDeleteQueued"));
    core->m.scheduler.postAfter(CaretDeletePolicy::watchdogDelay(deleteCount), [weak, token] {
        const std::shared_ptr<ReplacementCore> owner = weak.lock();
        if (!owner || !owner->isPendingJob(token))
            return;
        logJob(LogLevel::error, QStringLiteral("timeout"),
               {{QStringLiteral("cancelling"), QStringLiteral("true")},
                {QStringLiteral("polls"), number(owner->pending->deletionPollCount)}});
        owner->m.state.typing.cancelPendingReplacement(QStringLiteral("finishEventTimeout"));
    });
    return ReplacementOutcome::pending;
}

void caretReplacementCancelled(const std::shared_ptr<ReplacementCore> &core, quint64 token, const QString &reason)
{
    if (!core->isPendingJob(token))
        return;
    PendingTypedBufferReplacement job = takeJob(*core);
    logJob(LogLevel::error, QStringLiteral("failed"), {{kReason, reason}});
    core->record(HostReplaceMode::caretDelete, HostReplacementOutcome::failed, reason);
    // Another client has the focus now: no badge over its text.
    if (reason != u"textClientChanged")
        core->showStatus(ReplacementStatus::notReplaced, job.captured.replacementRange);
    finish(job, QStringLiteral("failed"));
    restoreDeletedSource(core, std::move(job));
}

} // namespace quill
