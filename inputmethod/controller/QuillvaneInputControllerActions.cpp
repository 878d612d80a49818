// The text action run: the refusal of a second action, the capture, the
// gates, the task that calls the engine and the end of the action.

#include "QuillvaneInputController.h"

#include "inputmethod/capture/TextCapturePolicy.h"
#include "inputmethod/controller/ActionAnalytics.h"
#include "inputmethod/panels/AnalyticsErrorCategory.h"
#include "platform/log/Loggers.h"
#include "platform/text/Text.h"
#include "shared/engine/ErrorPresentation.h"
#include "shared/engine/ProtectedConversionText.h"

namespace quill {

// What an action carries from its start to its end.
struct QuillvaneInputController::ActionRun {
    TextAction action = TextAction::convert;
    CapturedText captured;
    std::optional<CaretRectangle> startCaret;
    // ReplacementEngine::hostInterruptions() when the text was captured, and
    // the keys the field had been passed until then.
    quint64 interruptionsAtCapture = 0;
    quint64 keysAtCapture = 0;
    // The selection (the caret alone) the reads showed then.
    TextRange selectionAtCapture;
    // The settings, the managed credential and the client policy's verdict,
    // taken once when the gates start.
    AIActionSettings settings;
    // The field may hold a selection its report did not show: the answer of
    // the accessibility bus, asked at the key.
    std::optional<TextChangeWait> unreportedSelection;
    // Nothing was captured at the key, where the field's report may no
    // longer show it: its answer, asked afresh at the key.
    std::optional<TextChangeWait> freshReport;
    // Nothing was captured at the key: the action goes on only with what
    // the field's fresh answer shows, or else with the selection the
    // accessibility bus shows (a field that reports no text).
    bool captureAwaited = false;
    // Uptime once the gates passed; absent before.
    std::optional<std::chrono::nanoseconds> startTime;
    // Runs once, when the action ends, whatever became of the controller.
    std::function<void()> completion;

    void finish()
    {
        if (const std::function<void()> done = std::exchange(completion, nullptr))
            done();
    }
};

namespace {

bool holdsSensitiveContent(const QString &text)
{
    const std::expected<ProtectedConversionText, RegexError> protectedText = ProtectedConversionText::make(text);
    return protectedText && protectedText->containsSensitiveContent;
}

quint8 statusOf(ErrorPresentation::FailureKind kind)
{
    switch (kind) {
    case ErrorPresentation::FailureKind::setup: return ActionStatus::setup;
    case ErrorPresentation::FailureKind::network: return ActionStatus::network;
    case ErrorPresentation::FailureKind::aiService: return ActionStatus::aiService;
    }
    return ActionStatus::aiService;
}

// The failure's description for the log: the service's words cut to their
// bound, and withheld when they repeat the text that was sent.
QString loggableDescription(const AIClientFailure &failure, const QString &sentText)
{
    const QString description = boundedServiceText(errorMessageText(failure));
    if (!sentText.isEmpty() && description.contains(sentText))
        return QStringLiteral("withheld");
    return description;
}

QString replacementOutcomeWord(ReplacementOutcome outcome)
{
    switch (outcome) {
    case ReplacementOutcome::succeeded: return QStringLiteral("succeeded");
    case ReplacementOutcome::failed: return QStringLiteral("failed");
    case ReplacementOutcome::blocked:
    case ReplacementOutcome::pending: break;
    }
    return QStringLiteral("blocked");
}

} // namespace

void QuillvaneInputController::performTextAction(TextAction action, std::optional<CapturedText> capture,
                                                 std::function<void()> completion)
{
    // The consent alert belongs to whichever field asked: while it is open
    // no field starts another action.
    if (m_actionInFlight || m_state.typing.hasPendingReplacement() || m_services.consent.isOpen()) {
        logs::input().info(QStringLiteral("actionIgnored"),
                           {{QStringLiteral("reason"), QStringLiteral("requestInFlight")}});
        showActionStatus(ActionStatus::busy, std::nullopt);
        if (completion)
            completion();
        return;
    }
    m_actionInFlight = true;
    ActionRun run;
    run.action = action;
    run.completion = std::move(completion);
    logs::input().info(QStringLiteral("actionStarted"),
                       {{QStringLiteral("action"), rawValue(action)}, {QStringLiteral("client"), clientName()}});

    // The capture reflects the field at the key press; the key is answered
    // right after it, and the rest (the caret, the badge, a selection the
    // field did not report) runs from the loop.
    const bool captureGiven = capture.has_value();
    std::optional<CapturedText> captured = capture ? std::move(capture) : reader().captureText(action);
    // The field's report may no longer show it (a key went to it since, or
    // its toolkit moved the focus between its widgets without a word): its
    // answer, asked again, may.
    if (!captured && !captureGiven)
        run.freshReport = m_client.reportAfresh(kFirstReportDeadline);
    if (action == TextAction::convert && !captureGiven && !run.freshReport && (!captured || mayHideSelection(*captured)))
        run.unreportedSelection = m_client.revealUnreportedSelection(kUnreportedSelectionDeadline);
    if (!captured && !run.unreportedSelection && !run.freshReport) {
        showActionStatus(nothingCapturedStatus(), std::nullopt);
        endTextAction(run);
        return;
    }
    if (captured)
        run.captured = std::move(*captured);
    run.captureAwaited = !captured;
    run.interruptionsAtCapture = m_replacement->hostInterruptions();
    run.keysAtCapture = m_client.ledger().stamp().keys;
    run.selectionAtCapture = reader().selection();
    runTextAction(m_self, std::move(run));
}

quint8 QuillvaneInputController::nothingCapturedStatus() const
{
    const bool terminal = TextCapturePolicy::isTerminalLikeHost(clientName(),
                                                                m_client.inputPurpose() == InputPurpose::terminal);
    if (m_client.ledger().current() || terminal || m_client.isSecureField() == true)
        return ActionStatus::nothingCaptured;
    return ActionStatus::fieldUnreadable;
}

// The user's own typing stands right before the caret: no selecting key,
// click or focus change came since (each clears the mirror), so there is
// nothing the accessibility bus could add, and its answer would only delay
// the request.
bool QuillvaneInputController::typedRightBeforeCaret()
{
    const QString &typed = m_state.typing.buffer();
    const TextRange caret = reader().selection();
    return !typed.isEmpty() && caret.length == 0 && caret.location >= typed.size()
           && reader().readClientText({caret.location - typed.size(), typed.size()}) == typed;
}

// Where the user's own typing was captured, no selecting key, click or focus
// change came since (each clears the mirror): nothing to ask.
bool QuillvaneInputController::mayHideSelection(const CapturedText &captured)
{
    return captured.hostCaptureMode != HostCaptureMode::selection && !captured.typedBufferGeneration
           && !typedRightBeforeCaret();
}

bool QuillvaneInputController::takeRevealedField(ActionRun &run)
{
    // Captured afresh from the same report, now with its selection or with
    // the caret where the field has it now; nothing captured (a key typed
    // meanwhile) keeps the capture of the key press.
    std::optional<CapturedText> revealed = reader().captureText(run.action);
    if (!revealed)
        return false;
    const bool selection = revealed->hostCaptureMode == HostCaptureMode::selection;
    logs::input().info(QStringLiteral("capture"),
                       {{QStringLiteral("captureSource"), selection ? QStringLiteral("unreportedSelection") : QStringLiteral("accessibleCaret")},
                        {QStringLiteral("length"), QString::number(revealed->replacementRange.length)}});
    run.captured = std::move(*revealed);
    run.selectionAtCapture = reader().selection();
    return true;
}

// The resets a field sends as it applies caret keys are the ledger's to
// explain; those it does not explain count here.
bool QuillvaneInputController::clickedSinceCapture(const ActionRun &run) const
{
    return m_replacement->hostInterruptions() != run.interruptionsAtCapture;
}

bool QuillvaneInputController::keyedSinceCapture(const ActionRun &run) const
{
    return m_client.ledger().stamp().keys != run.keysAtCapture;
}

bool QuillvaneInputController::takeAnsweredCapture(ActionRun &run)
{
    std::optional<CapturedText> captured = reader().captureText(run.action);
    if (!captured)
        return false;
    logs::input().info(QStringLiteral("capture"), {{QStringLiteral("captureSource"), QStringLiteral("freshReport")},
                                                   {QStringLiteral("length"), QString::number(captured->replacementRange.length)}});
    run.captured = std::move(*captured);
    run.selectionAtCapture = reader().selection();
    return true;
}

// What the field answered when asked afresh, or else the selection a field
// that reports no text holds, as the accessibility bus tells it, is the whole
// capture: without it there is nothing to send.
QCoro::Task<bool> QuillvaneInputController::awaitCapture(std::shared_ptr<Liveness> self, ActionRun *run)
{
    const bool asked = run->freshReport.has_value();
    TextChangeWait answer = asked ? *std::exchange(run->freshReport, std::nullopt)
                                  : *std::exchange(run->unreportedSelection, std::nullopt);
    const bool answered = co_await answer;
    QuillvaneInputController *controller = self->controller;
    if (!controller) {
        run->finish();
        co_return false;
    }
    if (answered && (asked ? controller->takeAnsweredCapture(*run) : controller->takeRevealedField(*run))) {
        // The answer may hide a selection, as the report at the key may.
        if (asked && run->action == TextAction::convert && controller->mayHideSelection(run->captured))
            run->unreportedSelection = controller->m_client.revealUnreportedSelection(kUnreportedSelectionDeadline);
        co_return true;
    }
    // A click since the trigger changed the field before it showed it.
    controller->showActionStatus(
        controller->clickedSinceCapture(*run) ? ActionStatus::hostTextChanged : controller->nothingCapturedStatus(),
        std::nullopt);
    controller->endTextAction(*run);
    co_return false;
}

// The field's report at the key was older than the field (it had not
// applied its last keys when it reported), or the field may hold a selection
// no answer told in time. Where no key of the user's came since, the field
// is asked afresh and what it answers is captured, its selection asked
// again; otherwise, or where it stays uncertain, nothing is converted: the
// text captured at the key may not be what the user chose.
QCoro::Task<bool> QuillvaneInputController::awaitFieldAfterStaleReport(std::shared_ptr<Liveness> self, ActionRun *run)
{
    QuillvaneInputController *controller = self->controller;
    std::optional<TextChangeWait> answer;
    // Neither a key nor a click of the user's since the trigger: what the
    // field answers now is still what the user pressed it on.
    if (!controller->keyedSinceCapture(*run) && !controller->clickedSinceCapture(*run))
        answer = controller->m_client.reportAfresh(kFirstReportDeadline);
    bool captured = false;
    if (answer) {
        const bool answered = co_await *answer;
        controller = self->controller;
        if (!controller) {
            run->finish();
            co_return false;
        }
        captured = answered && !controller->keyedSinceCapture(*run) && !controller->clickedSinceCapture(*run)
                   && controller->takeAnsweredCapture(*run);
    }
    if (captured) {
        std::optional<TextChangeWait> reveal;
        if (run->action == TextAction::convert && controller->mayHideSelection(run->captured))
            reveal = controller->m_client.revealUnreportedSelection(kUnreportedSelectionDeadline);
        if (reveal) {
            const bool revealed = co_await *reveal;
            controller = self->controller;
            if (!controller) {
                run->finish();
                co_return false;
            }
            captured = (revealed && controller->takeRevealedField(*run)) || controller->stillShows(*run);
        }
    }
    if (captured)
        co_return true;
    // A click since the trigger changed the field under the conversion.
    const bool clicked = controller->clickedSinceCapture(*run);
    logs::input().info(QStringLiteral("actionCancelled"),
                       {{QStringLiteral("reason"), clicked ? QStringLiteral("clickedSinceTrigger") : QStringLiteral("selectionUnknown")}});
    controller->showActionStatus(clicked ? ActionStatus::hostTextChanged : ReplacementStatus::evidenceMissing,
                                 run->captured.replacementRange);
    controller->recordConversionFinished(*run, QStringLiteral("blocked"), QStringLiteral("unknown"), false);
    controller->endTextAction(*run);
    co_return false;
}

QCoro::Task<void> QuillvaneInputController::runTextAction(std::shared_ptr<Liveness> self, ActionRun run)
{
    Scheduler &scheduler = self->controller->m_services.scheduler;
    const CancellationToken uncancelled;
    // The key is answered first (its answer is queued once its call has
    // returned), and this process keeps still while it reaches the
    // application; only then does it make sure the answer has left.
    co_await scheduler.sleep(kAnswerPassedOn, uncancelled);
    if (QuillvaneInputController *answering = self->controller) {
        TextChangeWait answered = answering->m_client.answersSent(kAnswerSentDeadline);
        co_await answered;
    }
    QuillvaneInputController *controller = self->controller;
    if (!controller) {
        run.finish();
        co_return;
    }
    if (run.captureAwaited) {
        if (!co_await awaitCapture(self, &run))
            co_return;
        controller = self->controller;
    }
    // What the request does not need (the caret, the badges) follows it.
    controller->m_startToShow = &run;
    const InputControllerServices services = controller->m_services;
    const SettingsContext &context = services.settings;
    // Kept in memory; only after a change does the action wait for the
    // keychain, which answers without holding up the keys typed meanwhile.
    QCoro::Task<AIActionSettings> reading = services.actionSettings.current();
    if (!reading.isReady())
        controller->showActionStart();
    run.settings = co_await reading;
    controller = self->controller;
    if (!controller) {
        run.finish();
        co_return;
    }
    const TextRange range = run.captured.replacementRange;

    // The gates, in this order: a failing one skips the later ones, so the
    // consent alert never shows for an outdated or unconfigured client.
    if (run.settings.clientUpdateRequired) {
        controller->showActionStatus(ActionStatus::updateRequired, range);
        controller->recordConversionFinished(run, QStringLiteral("blocked"), QStringLiteral("client_update"), false);
        controller->endTextAction(run);
        co_return;
    }
    if (!run.settings.settings.isConfigured(context, run.settings.managedCredential)) {
        controller->showActionStatus(ActionStatus::setup, range);
        controller->recordConversionFinished(run, QStringLiteral("blocked"), QStringLiteral("configuration"), false);
        controller->endTextAction(run);
        co_return;
    }
    if (!controller->m_consent.isGranted(context)) {
        controller->showActionStart();
        controller->m_consentPhase = ConsentPhase::asking;
        const bool allowed = co_await confirmAIDataConsent(run.settings.settings, context, services.consent);
        controller = self->controller;
        if (!controller) {
            run.finish();
            co_return;
        }
        if (!allowed) {
            controller->m_consentPhase = ConsentPhase::none;
            logs::input().info(QStringLiteral("actionCancelled"),
                               {{QStringLiteral("reason"), QStringLiteral("aiDataConsentDeclined")}});
            controller->showActionStatus(ActionStatus::consentDeclined, range);
            controller->recordConversionFinished(run, QStringLiteral("cancelled"), QStringLiteral("cancelled"), false);
            controller->endTextAction(run);
            co_return;
        }
        if (!co_await awaitFieldAfterConsent(self, &run))
            co_return;
        controller = self->controller;
    }

    // The accessibility bus answers meanwhile: the settings above cost the
    // conversion nothing more.
    if (run.unreportedSelection) {
        controller->showActionStart();
        TextChangeWait reveal = *std::exchange(run.unreportedSelection, std::nullopt);
        const std::chrono::nanoseconds awaited = services.clock.uptime();
        const bool revealed = co_await reveal;
        controller = self->controller;
        if (!controller) {
            run.finish();
            co_return;
        }
        // What the answer added to the request's start, beyond the work above.
        logs::input().info(QStringLiteral("unreportedSelectionAwaited"),
                           {{QStringLiteral("waitedMicros"),
                             QString::number((services.clock.uptime() - awaited).count() / 1000)}});
        if (!(revealed && controller->takeRevealedField(run)) && !controller->stillShows(run)) {
            if (!co_await awaitFieldAfterStaleReport(self, &run))
                co_return;
            controller = self->controller;
        }
    }
    // A field that no write can reach costs no request.
    if (run.action != TextAction::explain && controller->m_replacement->refusalBeforeRequest(run.captured)) {
        controller->recordConversionFinished(run, QStringLiteral("blocked"), QStringLiteral("unknown"), false);
        controller->endTextAction(run);
        co_return;
    }
    run.startTime = services.clock.uptime();
    // Only a conversion reads the text around its target.
    std::optional<QString> surrounding;
    if (run.action == TextAction::convert)
        surrounding = run.captured.contextText;
    QCoro::Task<TextActionOutcome> request = services.textActions.run(
        run.action, run.settings, run.captured.conversionTarget, std::move(surrounding), controller->m_lifetime);
    // The transfer leaves at the loop's next turn; the badges come after it.
    co_await scheduler.sleep(std::chrono::milliseconds(0), uncancelled);
    controller = self->controller;
    if (!controller) {
        run.finish();
        co_return;
    }
    controller->showActionStart();
    // An action that already ended shows no lock for a text that never went.
    if (!request.isReady())
        controller->showLockBadgeIfSensitive(run);
    const TextActionOutcome outcome = co_await request;
    controller = self->controller;
    if (!controller) {
        run.finish();
        co_return;
    }
    if (!outcome) {
        controller->completeTextActionFailure(run, outcome.error());
        co_return;
    }
    co_await completeTextActionSuccess(std::move(self), std::move(run), outcome->text);
}

QCoro::Task<bool> QuillvaneInputController::awaitFieldAfterConsent(std::shared_ptr<Liveness> self, ActionRun *run)
{
    // The alert had the focus; the field gets it back once the alert has
    // gone. The action goes on with what it captured before the alert, once
    // the field shows it still.
    QuillvaneInputController *controller = self->controller;
    Scheduler &scheduler = controller->m_services.scheduler;
    if (controller->m_consentPhase == ConsentPhase::asking && controller->m_active
        && controller->m_services.consent.tookFocus())
        controller->m_alertFocusOut = LateFocusOut::due;
    if (!controller->m_active)
        co_await scheduler.sleep(kFocusReturnDeadline, controller->m_focusReturned);
    controller = self->controller;
    if (!controller) {
        run->finish();
        co_return false;
    }
    if (!controller->m_active) {
        controller->m_consentPhase = ConsentPhase::none;
        logs::input().info(QStringLiteral("actionCancelled"),
                           {{QStringLiteral("reason"), QStringLiteral("focusNotReturned")}});
        controller->showActionStatus(ActionStatus::hostTextChanged, run->captured.replacementRange);
        controller->recordConversionFinished(*run, QStringLiteral("blocked"), QStringLiteral("unknown"), false);
        controller->endTextAction(*run);
        co_return false;
    }
    // The focus change dropped the field's window: its first report says
    // what it shows now.
    if (!controller->m_client.selectedRange()) {
        TextChangeWait report = controller->m_client.textChanged(kFirstReportDeadline);
        co_await report;
        controller = self->controller;
        if (!controller) {
            run->finish();
            co_return false;
        }
    }
    controller->m_consentPhase = ConsentPhase::none;
    if (!controller->stillShows(*run)) {
        logs::input().info(QStringLiteral("actionCancelled"),
                           {{QStringLiteral("reason"), QStringLiteral("sourceChangedDuringConsent")}});
        controller->showActionStatus(ActionStatus::hostTextChanged, run->captured.replacementRange);
        controller->recordConversionFinished(*run, QStringLiteral("blocked"), QStringLiteral("unknown"), false);
        controller->endTextAction(*run);
        co_return false;
    }
    co_return true;
}

bool QuillvaneInputController::stillShows(const ActionRun &run)
{
    const CapturedText &captured = run.captured;
    // A click or a focus change of the user's since the capture.
    if (m_replacement->hostInterruptions() != run.interruptionsAtCapture)
        return false;
    // Captured from the typing mirror: nothing typed since.
    if (captured.typedBufferGeneration && m_state.typing.generation() != *captured.typedBufferGeneration)
        return false;
    const std::optional<QString> shown = reader().readClientText(captured.replacementRange);
    if (shown)
        return text::canonicallyEqual(*shown, captured.rangeEvidenceText.value_or(captured.sourceText));
    // A field that reports no text at all is known by its mirror alone.
    return captured.typedBufferGeneration.has_value();
}

void QuillvaneInputController::showLockBadgeIfSensitive(const ActionRun &run)
{
    if (!holdsSensitiveContent(run.captured.conversionTarget)) {
        m_lockBadge.hide();
        return;
    }
    const std::optional<CaretRectangle> caret =
        run.startCaret ? run.startCaret : resolveCaretRect(run.captured.replacementRange);
    if (caret)
        m_lockBadge.show(*caret);
}

QCoro::Task<void> QuillvaneInputController::completeTextActionSuccess(std::shared_ptr<Liveness> self, ActionRun run,
                                                                      QString result)
{
    QuillvaneInputController *controller = self->controller;
    const TextRange range = run.captured.replacementRange;
    // The field lost the focus to the consent alert only now: the result
    // goes to it once it has the focus back.
    if (!controller->m_active && controller->m_alertFocusOut == LateFocusOut::arrived) {
        co_await controller->m_services.scheduler.sleep(kFocusReturnDeadline, controller->m_focusReturned);
        controller = self->controller;
        if (!controller) {
            run.finish();
            co_return;
        }
    }
    if (run.action == TextAction::explain) {
        std::optional<CaretRectangle> caret =
            run.startCaret ? run.startCaret : controller->resolveCaretRect(std::nullopt);
        if (caret)
            controller->m_explanationPanel.show(result, *caret);
        else
            logs::explanationPanel().error(QStringLiteral("explanationPanel"),
                                           {{QStringLiteral("status"), QStringLiteral("notShown")},
                                            {QStringLiteral("reason"), QStringLiteral("caretRectUnavailable")}});
        controller->showActionStatus(ActionStatus::delivered, range);
        const bool terminal = TextCapturePolicy::isTerminalLikeHost(
            controller->clientName(), controller->m_client.inputPurpose() == InputPurpose::terminal);
        if (terminal)
            controller->m_state.typing.reset(QStringLiteral("explain completed"));
        controller->recordConversionFinished(run, QStringLiteral("succeeded"), QStringLiteral("unknown"), true);
    } else if (!controller->m_active) {
        // The focus went to another field and has not come back: whatever
        // we sent now would land there.
        logs::input().info(QStringLiteral("replacementSkipped"),
                           {{QStringLiteral("reason"), QStringLiteral("focusMoved")}});
        controller->showActionStatus(ActionStatus::hostTextChanged, range);
        controller->recordConversionFinished(run, QStringLiteral("blocked"), QStringLiteral("unknown"), true);
    } else {
        ReplacementRequest request;
        request.captured = run.captured;
        request.result = std::move(result);
        request.caretAtCapture = run.startCaret;
        request.interruptionsAtCapture = run.interruptionsAtCapture;
        // A queued caret-delete replacement ends after the action and
        // records the action's one event then.
        request.caretReplacementFinished = [&analytics = controller->m_services.analytics,
                                            &clock = controller->m_services.clock, settings = run.settings.settings,
                                            action = run.action, start = run.startTime](const QString &outcome) {
            ConversionFinished{action, outcome, QStringLiteral("unknown"), clock.uptime() - *start}.record(analytics,
                                                                                                           settings);
        };
        const ReplacementOutcome outcome = co_await controller->m_replacement->applyReplacement(std::move(request));
        controller = self->controller;
        if (!controller) {
            run.finish();
            co_return;
        }
        if (outcome != ReplacementOutcome::pending)
            controller->recordConversionFinished(run, replacementOutcomeWord(outcome), QStringLiteral("unknown"), true);
    }
    controller->m_lockBadge.hide();
    controller->endTextAction(run);
}

void QuillvaneInputController::completeTextActionFailure(ActionRun &run, const AIClientFailure &failure)
{
    m_lockBadge.hide();
    const ErrorPresentation presentation = ErrorPresentation::of(failure, m_services.settings.texts());
    logs::input().error(QStringLiteral("actionFailed"),
                        {{QStringLiteral("error"), errorTypeName(failure)},
                         {QStringLiteral("kind"), rawValue(presentation.failureKind)},
                         {QStringLiteral("description"), loggableDescription(failure, run.captured.conversionTarget)}});
    showActionStatus(statusOf(presentation.failureKind), run.captured.replacementRange);
    recordConversionFinished(run, QStringLiteral("failed"), analyticsErrorCategory(failure), true);
    endTextAction(run);
}

void QuillvaneInputController::recordConversionFinished(const ActionRun &run, const QString &outcome,
                                                        const QString &errorCategory, bool measured) const
{
    std::optional<std::chrono::nanoseconds> elapsed;
    if (measured && run.startTime)
        elapsed = m_services.clock.uptime() - *run.startTime;
    ConversionFinished{run.action, outcome, errorCategory, elapsed}.record(m_services.analytics, run.settings.settings);
}

void QuillvaneInputController::showActionStart()
{
    ActionRun *run = std::exchange(m_startToShow, nullptr);
    if (!run)
        return;
    // The client reports one caret rectangle whatever the range: resolved
    // once, for the badges of the whole action.
    run->startCaret = resolveCaretRect(std::nullopt);
    showActionStatusAt(ActionStatus::started, run->startCaret);
}

void QuillvaneInputController::endTextAction(ActionRun &run)
{
    m_actionInFlight = false;
    m_startToShow = nullptr;
    m_alertFocusOut = LateFocusOut::none;
    run.finish();
}

} // namespace quill
