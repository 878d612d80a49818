#include "QuillvaneInputController.h"

#include "inputmethod/geometry/DesktopPlacement.h"
#include "platform/log/Loggers.h"
#include "shared/settings/LastActionStatus.h"

namespace quill {

namespace {

// The modifiers a Return gesture is told by; Caps Lock and the rest are ignored.
constexpr quint32 kGestureModifiers =
    ModifierFlag::shift | ModifierFlag::control | ModifierFlag::option | ModifierFlag::command;

std::optional<TextAction> textActionOf(ActionMenuController::Action action)
{
    switch (action) {
    case ActionMenuController::Action::convert: return TextAction::convert;
    case ActionMenuController::Action::polish: return TextAction::polish;
    case ActionMenuController::Action::explain: return TextAction::explain;
    }
    return std::nullopt;
}

QString number(qint64 value)
{
    return QString::number(value);
}

} // namespace

std::unique_ptr<QuillvaneInputController> QuillvaneInputController::create(TextClient &client,
                                                                           InputControllerServices services)
{
    std::unique_ptr<ActionMenuController> menu =
        ActionMenuController::create(client, services.panels, services.scheduler);
    if (!menu) {
        logs::input().error(QStringLiteral("controllerNotCreated"),
                            {{QStringLiteral("reason"), QStringLiteral("noCandidateWindow")}});
        return nullptr;
    }
    return std::unique_ptr<QuillvaneInputController>(
        new QuillvaneInputController(client, std::move(services), std::move(menu)));
}

QuillvaneInputController::QuillvaneInputController(TextClient &client, InputControllerServices services,
                                                   std::unique_ptr<ActionMenuController> menu)
    : m_client(client),
      m_services(std::move(services)),
      m_menu(std::move(menu)),
      m_explanationPanel(m_services.panels),
      m_lockBadge(m_services.panels, m_services.settings.texts()),
      m_statusBadge(m_services.panels, m_services.scheduler, m_services.settings.texts())
{
    m_self->controller = this;
    m_replacement = std::make_unique<ReplacementEngine>(ReplacementEngine::Services{
        m_client, m_state, m_services.hostPolicies, m_services.clock, m_services.scheduler, *this});
    m_services.analytics.startIfConsented();
    // The menu's callbacks may come after this controller is gone.
    const std::weak_ptr<Liveness> weak = m_self;
    m_menu->onSelect = [weak](ActionMenuController::Action action) {
        if (const std::shared_ptr<Liveness> self = weak.lock(); self && self->controller)
            self->controller->handleMenuSelection(action);
    };
    m_menu->onDismiss = [weak] {
        if (const std::shared_ptr<Liveness> self = weak.lock(); self && self->controller)
            self->controller->handleMenuDismiss();
    };
}

QuillvaneInputController::~QuillvaneInputController()
{
    m_self->controller = nullptr;
    m_lifetime.cancel();
}

// ---- Life cycle

void QuillvaneInputController::activate()
{
    m_active = true;
    m_forgetFieldWhenMenuCloses = false;
    if (m_consentPhase == ConsentPhase::asking)
        m_consentPhase = ConsentPhase::fieldRefocused;
    m_focusReturned.cancel();
    m_focusReturned = CancellationToken();
    m_state.synchronizeTypingClient(m_client.identity());
    // What the next action starts from is read again for this field: the
    // application may have signed in or out meanwhile.
    m_services.actionSettings.refresh();
    m_services.textActions.prepareForFocus();
    m_services.keyMapping.refresh(QStringLiteral("controller"));
}

void QuillvaneInputController::deactivate()
{
    m_active = false;
    if (m_state.typing.hasPendingReplacement())
        m_replacement->cancelPendingTypedReplacement(QStringLiteral("serverDeactivated"));
    // The consent alert takes the focus on purpose; the action that asked
    // goes on once the field has it back. The field's focus-out may reach us
    // after a quick answer closed the alert: until the field has the focus
    // again, it is the alert's.
    const bool alertFocusOut = m_alertFocusOut == LateFocusOut::due;
    if (alertFocusOut)
        m_alertFocusOut = LateFocusOut::arrived;
    if (m_consentPhase == ConsentPhase::asking || alertFocusOut
        || (m_consentPhase != ConsentPhase::none && m_services.consent.isOpen())) {
        logs::input().info(QStringLiteral("textClientPreserved"),
                           {{QStringLiteral("reason"), QStringLiteral("consentAlert")}});
        return;
    }
    m_replacement->noteHostInterruption();
    if (m_menu->isTrackingMenu()) {
        // A choice made in the menu still finds its field.
        logs::input().info(QStringLiteral("textClientPreserved"),
                           {{QStringLiteral("reason"), QStringLiteral("actionMenu")}});
        m_forgetFieldWhenMenuCloses = true;
        return;
    }
    forgetField(QStringLiteral("deactivate"));
}

void QuillvaneInputController::forgetField(const QString &reason)
{
    clearMenuState();
    m_state.focusLost();
    m_state.typing.reset(reason);
    m_lockBadge.hide();
    m_statusBadge.hide(true);
}

void QuillvaneInputController::clearMenuState()
{
    m_menuHoldsClient = false;
    m_state.clearMenuState();
}

// ---- The action menu

void QuillvaneInputController::showActionMenu()
{
    m_menuHoldsClient = true;
    m_state.clearMenuState();
    const TextRange selection = reader().selection();
    if (selection.length > 0) {
        const std::optional<QString> text = reader().readClientText(selection);
        if (text && !text->isEmpty()) {
            m_state.menuSelectionCapture = CapturedText::plain(*text, selection, HostCaptureMode::paragraph);
            logs::input().info(QStringLiteral("menuSnapshot"),
                               {{QStringLiteral("source"), QStringLiteral("selection")},
                                {QStringLiteral("length"), number(text->size())}});
        }
    }
    if (!m_state.menuSelectionCapture) {
        m_state.menuSentenceCapture = reader().captureText(TextAction::polish);
        if (m_state.menuSentenceCapture) {
            logs::input().info(
                QStringLiteral("menuSnapshot"),
                {{QStringLiteral("source"), QStringLiteral("sentence")},
                 {QStringLiteral("length"), number(m_state.menuSentenceCapture->conversionTarget.size())}});
        }
    }
    // The titles follow the selection as reported, even one that could not be read.
    if (!m_menu->show(selection.length > 0)) {
        logs::input().error(QStringLiteral("actionMenuNotShown"),
                            {{QStringLiteral("reason"), QStringLiteral("alreadyVisible")}});
        clearMenuState();
    }
}

void QuillvaneInputController::handleMenuSelection(ActionMenuController::Action choice)
{
    if (!m_menuHoldsClient && !m_active)
        return;
    const std::optional<TextAction> action = textActionOf(choice);
    if (!action)
        return;
    std::optional<CapturedText> selection = std::move(m_state.menuSelectionCapture);
    std::optional<CapturedText> sentence = std::move(m_state.menuSentenceCapture);
    clearMenuState();
    logs::input().info(QStringLiteral("actionMenuSelected"), {{QStringLiteral("action"), rawValue(*action)}});
    // Convert without a selection captures afresh, as its trigger would.
    if (*action == TextAction::convert)
        performTextAction(*action, std::move(selection));
    else
        performTextAction(*action, selection ? std::move(selection) : std::move(sentence));
}

void QuillvaneInputController::handleMenuDismiss()
{
    clearMenuState();
    if (std::exchange(m_forgetFieldWhenMenuCloses, false) && !m_active)
        forgetField(QStringLiteral("deactivate"));
}

// ---- Events

bool QuillvaneInputController::handleEvent(const InputEvent &event)
{
    // A user's key says whether the capitals latch is on; a pointer press
    // carries no modifier state.
    if (event.kind != InputEventKind::pointerDown && !event.isSynthetic)
        m_services.keyMapping.capsLatchSeen((event.modifierFlags & ModifierFlag::capsLock) != 0);
    // The open menu and the explanation panel take their keys before anything else.
    const bool menuWasTracking = m_menu->isTrackingMenu();
    if (menuWasTracking && m_menu->handleEvent(event))
        return true;
    if (m_explanationPanel.handleEvent(event))
        return true;
    // A modifier on its own begins a chord or ends one: the field gets it,
    // and neither the mirror nor a queued job hears of it.
    if (event.kind == InputEventKind::flagsChanged)
        return false;
    m_state.synchronizeTypingClient(m_client.identity());
    // A queued caret-delete replacement's BackSpaces, and every key we sent,
    // pass untouched and are not typing.
    if (event.kind == InputEventKind::keyDown && event.keyCode == VirtualKey::deleteBackward &&
        m_state.typing.hasPendingReplacement())
        return false;
    if (event.isSynthetic)
        return false;
    if (event.kind == InputEventKind::pointerDown)
        return handlePointerDown(menuWasTracking);
    return handleKeyDown(event);
}

bool QuillvaneInputController::handlePointerDown(bool menuWasTracking)
{
    if (menuWasTracking) {
        m_client.resetReceived();
        return false;
    }
    // The field resets itself after the keys we sent (its ledger awaits the
    // answer to our write anyway), and as it loses the focus to the consent
    // alert (a focus change, no change of the field): not the user's doing.
    if (m_replacement->absorbsHostReset())
        return false;
    if (m_consentPhase == ConsentPhase::asking || m_alertFocusOut == LateFocusOut::due) {
        logs::input().debug(QStringLiteral("hostResetIgnored"), {{QStringLiteral("reason"), QStringLiteral("consentAlert")}});
        return false;
    }
    // The reset that comes as the field applies a caret key passed on.
    if (m_client.resetReceived())
        return false;
    m_replacement->noteHostInterruption();
    m_lockBadge.hide();
    clearMenuState();
    m_state.caretCache.reset();
    m_state.typing.reset(QStringLiteral("pointer input"));
    return false;
}

bool QuillvaneInputController::handleKeyDown(const InputEvent &event)
{
    // A capture at a trigger rests on the mirror only while the field
    // showed nothing the keys do not explain.
    m_state.typing.followField(m_client.ledger().unexplainedChanges());
    const bool gestureKey = event.keyCode == VirtualKey::f20 || event.keyCode == VirtualKey::returnKey;
    if (gestureKey && handleGestureKey(event))
        return true;
    // The Caps key that is not our trigger is the desktop's Caps Lock: a
    // lock change, not typing.
    if (event.keyCode == VirtualKey::f20)
        return false;
    m_state.typing.track(event, m_client.isSecureField().value_or(false));
    return false;
}

bool QuillvaneInputController::handleGestureKey(const InputEvent &event)
{
    // Only the switches, which cost no keychain read; the full settings are
    // read once a gesture fired.
    const TriggerFlags flags = m_services.triggerFlags.current(m_services.settings);
    // With the latch on the Caps key is the user's way to turn it off, even
    // before our option is out of the keymap.
    if (event.keyCode == VirtualKey::f20 && flags.capsLockConversionEnabled
        && !(event.modifierFlags & ModifierFlag::capsLock) && m_services.keyMapping.isCapsTriggerArmed()) {
        handleF20Gesture(event, flags);
        return true;
    }
    if (event.keyCode == VirtualKey::returnKey && flags.optionReturnConversionEnabled &&
        m_services.keyMapping.isOptionReturnArmed()) {
        const quint32 modifiers = event.modifierFlags & kGestureModifiers;
        if (modifiers == ModifierFlag::option) {
            logs::input().info(QStringLiteral("returnGesture"),
                               {{QStringLiteral("action"), QStringLiteral("convert")},
                                {QStringLiteral("modifier"), QStringLiteral("option")}});
            performTextAction(TextAction::convert, std::nullopt);
            return true;
        }
        if (modifiers == (ModifierFlag::option | ModifierFlag::shift) && flags.capsLockActionMenuEnabled) {
            logs::input().info(QStringLiteral("returnGesture"),
                               {{QStringLiteral("action"), QStringLiteral("menu")},
                                {QStringLiteral("modifiers"), QStringLiteral("option+shift")}});
            showActionMenu();
            return true;
        }
    }
    return false;
}

void QuillvaneInputController::handleF20Gesture(const InputEvent &event, const TriggerFlags &flags)
{
    if (event.isRepeat) {
        logs::input().debug(QStringLiteral("f20Gesture"), {{QStringLiteral("ignored"), QStringLiteral("repeat")}});
        return;
    }
    if (m_state.typing.hasPendingReplacement()) {
        logs::input().info(QStringLiteral("f20Gesture"),
                           {{QStringLiteral("ignored"), QStringLiteral("typedReplacementPending")}});
        showActionStatus(ActionStatus::busy, std::nullopt);
        return;
    }
    if ((event.modifierFlags & ModifierFlag::option) && flags.capsLockActionMenuEnabled) {
        logs::input().info(QStringLiteral("f20Gesture"),
                           {{QStringLiteral("action"), QStringLiteral("menu")},
                            {QStringLiteral("modifier"), QStringLiteral("option")}});
        showActionMenu();
        return;
    }
    logs::input().info(QStringLiteral("f20Gesture"), {{QStringLiteral("action"), QStringLiteral("convert")}});
    performTextAction(TextAction::convert, std::nullopt);
}

// ---- The status badge

std::optional<CaretRectangle> QuillvaneInputController::resolveCaretRect(std::optional<TextRange> range)
{
    const DesktopPlacement placement(m_services.panels.screens());
    return reader().resolveCaretRect(range, placement.geometry(), placement.coordinates());
}

void QuillvaneInputController::showActionStatus(quint8 status, std::optional<TextRange> range)
{
    showActionStatusAt(status, resolveCaretRect(range));
}

void QuillvaneInputController::showActionStatusAt(quint8 status, const std::optional<CaretRectangle> &caret)
{
    if (status != ActionStatus::started)
        showActionStart();
    logs::input().debug(QStringLiteral("actionStatus"), {{QStringLiteral("status"), number(status)}});
    // Told whether or not a badge can show: the settings application's
    // practice field says how each action there ended.
    if (status != ActionStatus::started)
        LastActionStatus::publish(status, m_services.settings, m_services.notifications);
    if (!caret) {
        logs::input().error(QStringLiteral("actionStatusNotShown"),
                            {{QStringLiteral("status"), number(status)},
                             {QStringLiteral("reason"), QStringLiteral("caretRectUnavailable")}});
        return;
    }
    m_statusBadge.show(status, *caret);
}

} // namespace quill
