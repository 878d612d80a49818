#pragma once

#include "inputmethod/capture/CapturedText.h"
#include "inputmethod/capture/TextCapture.h"
#include "inputmethod/controller/InputContextState.h"
#include "inputmethod/controller/InputControllerServices.h"
#include "inputmethod/controller/TextAction.h"
#include "inputmethod/panels/ActionMenuController.h"
#include "inputmethod/panels/ExplanationPanelController.h"
#include "inputmethod/panels/StatusBadges.h"
#include "inputmethod/replacement/ReplacementEngine.h"
#include "platform/cancel/CancellationToken.h"
#include "platform/ime/InputController.h"
#include "platform/ime/TextClient.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quill {

// The status codes the controller raises itself (the replacement raises its
// own); what each does to the badge is the badge's to decide.
namespace ActionStatus {
inline constexpr quint8 started = 0;
inline constexpr quint8 delivered = 1;
inline constexpr quint8 nothingCaptured = 3;
inline constexpr quint8 busy = 4;
inline constexpr quint8 hostTextChanged = 5;
inline constexpr quint8 network = 9;
inline constexpr quint8 aiService = 10;
inline constexpr quint8 setup = 11;
inline constexpr quint8 updateRequired = 12;
inline constexpr quint8 consentDeclined = 13;
// Nothing was captured because no view showed the field (it reports no
// text, or not since a key it may have applied): unlike an empty field, the
// user is told, with what to do.
inline constexpr quint8 fieldUnreadable = 14;
} // namespace ActionStatus

// The input method's logic for one input context: it routes the field's
// events (the action menu first, then the trigger gestures, then the typing
// mirror), runs the text actions and shows what happened at the caret.
//
// Activation is the field gaining the focus with our input method enabled,
// deactivation the focus or the input method going elsewhere. Every event
// is answered at once; an action runs as a task on the main thread and
// writes its result only into this context's field, and only while the
// field has the focus. One action at a time per controller, and none while
// the consent alert is open: a trigger meanwhile is refused with status 4.
class QuillvaneInputController final : public InputController, private ReplacementObserver {
public:
    // After the consent alert, which takes the focus, the action waits this
    // long for its field to have the focus back, then this long for the
    // field's first report of its text before it checks that the field still
    // shows what was captured.
    static constexpr std::chrono::milliseconds kFocusReturnDeadline{2'000};
    static constexpr std::chrono::milliseconds kFirstReportDeadline{300};
    // How long a conversion waits for the desktop's accessibility bus to tell
    // a selection the field's report does not show (the key is answered
    // before; an application that answers that bus at all does so in a few
    // milliseconds, on a machine busy with other work in a few hundred). A
    // field that may hold a selection no answer told converts nothing.
    static constexpr std::chrono::milliseconds kUnreportedSelectionDeadline{600};
    // An action waits this long after the key's call, while the input-method
    // daemon and the application pass the answer on (about 0.4 ms here),
    // then until the answer has left this process (or the deadline). Work
    // begun meanwhile competes with them for the CPU, and the application's
    // thread was seen waiting behind ours for as long; so does the flush
    // that tells the answer has left (GDBus runs it on a thread of its own),
    // which is why it comes after the wait.
    static constexpr std::chrono::milliseconds kAnswerSentDeadline{20};
    static constexpr std::chrono::microseconds kAnswerPassedOn{500};

    // Nothing when the client's framework offers no candidate list for the
    // action menu. `client` and the services outlive the controller.
    static std::unique_ptr<QuillvaneInputController> create(TextClient &client, InputControllerServices services);
    // A running action ends without touching the field; its request stops.
    ~QuillvaneInputController() override;
    QuillvaneInputController(const QuillvaneInputController &) = delete;
    QuillvaneInputController &operator=(const QuillvaneInputController &) = delete;

    void activate() override;
    void deactivate() override;
    bool handleEvent(const InputEvent &event) override;

    // Starts convert, polish or explain on the field: on `capture` when
    // given (a snapshot the action menu took), else on a fresh capture.
    // `completion` runs exactly once, when the action has ended or was
    // refused.
    void performTextAction(TextAction action, std::optional<CapturedText> capture,
                           std::function<void()> completion = {});
    // Places the status badge for `status` at the caret of the selection,
    // else of `range`; nothing but a log line without a caret rectangle.
    void showActionStatus(quint8 status, std::optional<TextRange> range) override;

    // ---- state, for the log and the tests ----
    bool isActive() const { return m_active; }
    bool isTextActionInFlight() const { return m_actionInFlight; }
    const InputContextState &state() const { return m_state; }
    // The open action menu keeps its field for the action chosen in it.
    bool holdsMenuClient() const { return m_menuHoldsClient; }
    bool isTrackingMenu() const { return m_menu->isTrackingMenu(); }

private:
    // What the tasks of this controller hold: the controller while it lives.
    struct Liveness {
        QuillvaneInputController *controller = nullptr;
    };
    struct ActionRun;

    QuillvaneInputController(TextClient &client, InputControllerServices services,
                             std::unique_ptr<ActionMenuController> menu);

    // ---- life cycle and menu ----
    // The clean-up of a deactivation: nothing of this field stays ready for
    // the next focus.
    void forgetField(const QString &reason);
    void clearMenuState();
    void handleMenuSelection(ActionMenuController::Action action);
    void handleMenuDismiss();

    // ---- events and gestures ----
    bool handlePointerDown(bool menuWasTracking);
    bool handleKeyDown(const InputEvent &event);
    // The Caps key or Return, when a gesture of the switches; true when taken.
    bool handleGestureKey(const InputEvent &event);
    void handleF20Gesture(const InputEvent &event, const TriggerFlags &flags);
    void showActionMenu();

    // ---- the action ----
    static QCoro::Task<void> runTextAction(std::shared_ptr<Liveness> self, ActionRun run);
    static QCoro::Task<bool> awaitFieldAfterConsent(std::shared_ptr<Liveness> self, ActionRun *run);
    // A conversion takes what the accessibility bus revealed (the selection,
    // or the field newer than its report) in place of what it captured at
    // the key, where the reads now show it.
    bool takeRevealedField(ActionRun &run);
    // A click or a focus change of the user's came since the capture.
    bool clickedSinceCapture(const ActionRun &run) const;
    // A key of the user's went to the field since the capture.
    bool keyedSinceCapture(const ActionRun &run) const;
    // Nothing was captured at the key: what the field's answer, asked
    // afresh, shows now.
    bool takeAnsweredCapture(ActionRun &run);
    static QCoro::Task<bool> awaitCapture(std::shared_ptr<Liveness> self, ActionRun *run);
    static QCoro::Task<bool> awaitFieldAfterStaleReport(std::shared_ptr<Liveness> self, ActionRun *run);
    bool typedRightBeforeCaret();
    // What a capture that found nothing tells: the field could not be read,
    // or there was nothing to convert (an empty field, a terminal's empty
    // line, a secret).
    quint8 nothingCapturedStatus() const;
    // Whether the field may hold a selection that `captured` (a capture of
    // the key press) does not show.
    bool mayHideSelection(const CapturedText &captured);
    // The field shows what the action captured: no click or focus change of
    // the user's since, nothing typed into the mirror it rests on, and the
    // captured range reads as the captured text.
    bool stillShows(const ActionRun &run);
    static QCoro::Task<void> completeTextActionSuccess(std::shared_ptr<Liveness> self, ActionRun run, QString result);
    void completeTextActionFailure(ActionRun &run, const AIClientFailure &failure);
    void endTextAction(ActionRun &run);
    void recordConversionFinished(const ActionRun &run, const QString &outcome, const QString &errorCategory,
                                  bool measured) const;
    void showLockBadgeIfSensitive(const ActionRun &run);
    // Shows the start of the action in flight (the caret resolved once for
    // its badges, the started status) unless it was shown already.
    void showActionStart();

    // ---- reads ----
    TextCapture reader() { return TextCapture(m_client, m_state, m_services.hostPolicies); }
    std::optional<CaretRectangle> resolveCaretRect(std::optional<TextRange> range);
    // showActionStatus with a caret already resolved (none: not shown); the
    // start of the action in flight comes before anything else it shows.
    void showActionStatusAt(quint8 status, const std::optional<CaretRectangle> &caret);
    QString clientName() const { return m_client.surfaceKey(); }
    void orderLockBadgeOut() override { m_lockBadge.hide(); }

    TextClient &m_client;
    InputControllerServices m_services;
    InputContextState m_state;
    std::unique_ptr<ActionMenuController> m_menu;
    ExplanationPanelController m_explanationPanel;
    SensitiveContentIndicatorController m_lockBadge;
    ActionStatusIndicatorController m_statusBadge;
    // Declared after the state and this controller's observer role: its
    // waits stop once it is gone.
    std::unique_ptr<ReplacementEngine> m_replacement;

    // Asked at every action; read again only after the shared suite changed.
    AIDataConsentCache m_consent;
    bool m_active = false;
    bool m_actionInFlight = false;
    // The action in flight whose start is still to be shown: once its request
    // has left, or before anything else it shows, whichever comes first.
    ActionRun *m_startToShow = nullptr;
    bool m_menuHoldsClient = false;
    // The focus went away while the menu was open: the menu's clean-up
    // finishes the deactivation once it closes unused.
    bool m_forgetFieldWhenMenuCloses = false;
    // This controller's action asked for consent. While the alert is open
    // its focus change is ours, and so is the reset a field sends as it
    // loses the focus to it, until the field has the focus again.
    enum class ConsentPhase { none, asking, fieldRefocused };
    ConsentPhase m_consentPhase = ConsentPhase::none;
    // The alert had the focus, but the field's focus-out had not reached us
    // when the user allowed (it comes through the daemon): when it comes
    // during the action, it is the alert's, and the write waits for the
    // field to have the focus back.
    enum class LateFocusOut { none, due, arrived };
    LateFocusOut m_alertFocusOut = LateFocusOut::none;
    // Cancelled at each activation, so an action waiting for its field to
    // have the focus back resumes.
    CancellationToken m_focusReturned;
    // Stops the request of a running action when the controller goes.
    CancellationToken m_lifetime;
    std::shared_ptr<Liveness> m_self = std::make_shared<Liveness>();
};

} // namespace quill
