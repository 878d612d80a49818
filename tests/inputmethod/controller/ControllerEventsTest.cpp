// The routing of a field's events and the controller's life cycle over
// scripted fields: gestures, the typing mirror, the action menu, the queued
// caret-delete job, activation and deactivation, one state per context.

#include "inputmethod/controller/SyncedCredentialMerge.h"
#include "shared/settings/SyncedCredentialKeychain.h"

#include "tests/inputmethod/controller/ControllerFixture.h"

namespace quill::test {
namespace {

using std::chrono::milliseconds;

// Keeps the entries' order, so the result can be compared as a whole with the list the candidate
// window shows.
QStringList titlesOf(const QList<ActionMenuController::Entry> &entries)
{
    QStringList titles;
    for (const ActionMenuController::Entry &entry : entries)
        titles.append(entry.title);
    return titles;
}

// GoogleTest builds a new fixture for each test, but the cases of a table inside one test share
// its field, log, clock and engine. That is why the loops below reset the engine and let pending
// work end between cases.
class ControllerEventsTest : public ControllerFixture {
protected:
    void setTriggers(bool capsConversion, bool optionReturn, bool menu)
    {
        // Loaded before it is changed: the save then writes back the service mode and API key that
        // SetUp stored, and only the three switches differ.
        AISettings settings = AISettings::load(context);
        settings.capsLockConversionEnabled = capsConversion;
        settings.optionReturnConversionEnabled = optionReturn;
        settings.capsLockActionMenuEnabled = menu;
        settings.save({}, context);
    }
    // "ni hao" typed into an empty field.
    std::unique_ptr<QuillvaneInputController> controllerWithTypedText()
    {
        auto controller = makeController(field);
        // Empties the field that an earlier case may have left filled. The text then comes letter
        // by letter through the controller, because a document set from outside is not typing and
        // would leave the mirror without "ni hao".
        show(field, QString());
        type(*controller, field, QStringLiteral("ni hao"));
        return controller;
    }
};

TEST_F(ControllerEventsTest, KeysAreGesturesOrTyping)
{
    constexpr quint32 option = ModifierFlag::option;
    constexpr quint32 shift = ModifierFlag::shift;
    constexpr quint32 control = ModifierFlag::control;
    InputEvent repeat = caps();
    repeat.isRepeat = true;
    InputEvent ours = letter(u'x');
    ours.isSynthetic = true;
    // The cases are filled by position: the event, the four switches, then what is expected.
    // mirrorAfter tells three outcomes apart: "ni hao" when the key leaves the mirror alone, ""
    // when a newline or command resets it, and "ni haoA" when the key counts as typing.
    const struct Case {
        const char *name;
        InputEvent event;
        bool capsConversion = true, optionReturn = true, menu = true, capsArmed = true;
        bool handled;
        int requests;
        bool menuOpens;
        QString mirrorAfter;
    } cases[] = {
        {"Caps converts", caps(), true, true, true, true, true, 1, false, "ni hao"},
        {"Alt+Caps opens the menu", caps(option), true, true, true, true, true, 0, true, "ni hao"},
        {"Alt+Caps with the menu off converts", caps(option), true, true, false, true, true, 1, false, "ni hao"},
        {"Caps with conversion off reaches the field", caps(), false, true, true, true, false, 0, false, "ni hao"},
        {"Caps not silenced by the desktop is its Caps Lock", caps(), true, true, true, false, false, 0, false, "ni hao"},
        {"Caps with the latch on is its Caps Lock", caps(ModifierFlag::capsLock), true, true, true, true, false, 0, false,
         "ni hao"},
        {"a lone modifier reaches the field", modifierKey(), true, true, true, true, false, 0, false, "ni hao"},
        {"a held Caps repeating does nothing", repeat, true, true, true, true, true, 0, false, "ni hao"},
        {"Alt+Return converts", key(VirtualKey::returnKey, option), true, true, true, true, true, 1, false, "ni hao"},
        {"Alt+Shift+Return opens the menu", key(VirtualKey::returnKey, option | shift), true, true, true, true, true, 0,
         true, "ni hao"},
        {"Alt+Shift+Return with the menu off is a newline", key(VirtualKey::returnKey, option | shift), true, true,
         false, true, false, 0, false, ""},
        {"Alt+Return with its switch off is a newline", key(VirtualKey::returnKey, option), true, false, true, true,
         false, 0, false, ""},
        {"Control+Alt+Return is a command", key(VirtualKey::returnKey, control | option), true, true, true, true, false,
         0, false, ""},
        {"Shift+A is typing", key(VirtualKey::noKey, shift, "A"), true, true, true, true, false, 0, false, "ni haoA"},
        {"a key we sent passes untouched", ours, true, true, true, true, false, 0, false, "ni hao"},
        {"keypad Enter is a newline", key(VirtualKey::keypadEnter), true, true, true, true, false, 0, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setTriggers(c.capsConversion, c.optionReturn, c.menu);
        keyMapping.capsArmed = c.capsArmed;
        // Clears the recorded runs, so that the size checked below counts this case's requests
        // alone.
        textActions.reset();
        auto controller = controllerWithTypedText();
        // chord sends each of Control, Alt and Shift as its own press first and expects those to
        // pass, so a case with modifiers also shows that they neither trigger anything nor disturb
        // the mirror.
        EXPECT_EQ(chord(*controller, c.event), c.handled);
        // Long enough for a request to leave, but well short of the engine's 100 ms answer. The
        // converting cases therefore still find "ni hao" in the mirror.
        clock.advance(milliseconds(10));
        EXPECT_EQ(textActions.runs.size(), c.requests);
        EXPECT_EQ(controller->isTrackingMenu(), c.menuOpens);
        EXPECT_EQ(controller->state().typing.buffer(), c.mirrorAfter);
        // The controller goes before the clock moves on: a request still out then ends with no
        // controller to write its answer, and the next case starts with nothing pending.
        controller.reset();
        clock.advance(std::chrono::seconds(1));
    }
}

TEST_F(ControllerEventsTest, TheUsersKeysTellWhetherTheLatchIsOn)
{
    auto controller = makeController(field);
    show(field, QString());
    InputEvent ours = letter(u'x');
    ours.isSynthetic = true;
    // Five events, three reports. The first and last carry the capsLock flag and give true; the
    // three between carry no flag and together add a single false.
    for (const InputEvent &event : {key(VirtualKey::noKey, ModifierFlag::capsLock, "A"), modifierKey(), ours,
                                    pointerDown(), caps(ModifierFlag::capsLock | ModifierFlag::option)})
        controller->handleEvent(event);
    EXPECT_EQ(keyMapping.latchesSeen, (QList<bool>{true, false, true}));
}

TEST_F(ControllerEventsTest, CommandsResetTheMirrorWithTheirReason)
{
    auto controller = controllerWithTypedText();
    EXPECT_FALSE(controller->handleEvent(key(VirtualKey::returnKey, ModifierFlag::control | ModifierFlag::option)));
    // The log has run since the test began, so a count of one also shows that activating and
    // typing log no reset. It makes index 0 the command's record.
    ASSERT_EQ(log->withEvent(QStringLiteral("committedTypingReset")).size(), 1);
    EXPECT_EQ(log->withEvent(QStringLiteral("committedTypingReset"))[0].value(QStringLiteral("reason")),
              QStringLiteral("modified command"));

    // Fills the mirror again after the command emptied it, so that the pointer press has text to
    // drop. Its record is the second of its kind, hence last() below.
    type(*controller, field, QStringLiteral("ab"));
    EXPECT_FALSE(controller->handleEvent(pointerDown()));
    EXPECT_TRUE(controller->state().typing.buffer().isEmpty());
    EXPECT_EQ(log->withEvent(QStringLiteral("committedTypingReset")).last().value(QStringLiteral("reason")),
              QStringLiteral("pointer input"));
}

TEST_F(ControllerEventsTest, ChordsActOnTheMirrorWhereTheFieldReportsNoText)
{
    // Chromium and terminals report no text: what was typed is all there is.
    field.setBundleIdentifier(QStringLiteral("gtk3-im:chromium"));
    const auto typeIntoSilentField = [this] {
        auto controller = makeController(field);
        // Cleared before the typing: type() sends each letter to the controller, then finds no
        // document and inserts nothing. "ni hao" therefore exists in the mirror alone, and a
        // request carrying it can have taken it only from there.
        field.clearDocument();
        field.setCaretRectangle(QRect(300, 200, 2, 18));
        type(*controller, field, QStringLiteral("ni hao"));
        return controller;
    };
    {
        auto controller = typeIntoSilentField();
        EXPECT_TRUE(chord(*controller, key(VirtualKey::returnKey, ModifierFlag::option)));
        clock.advance(milliseconds(10));
        ASSERT_EQ(textActions.runs.size(), 1);
        EXPECT_EQ(textActions.runs[0].text, QStringLiteral("ni hao"));
        // Lets the action finish while its controller still exists; the block's end destroys it.
        clock.advance(std::chrono::seconds(5));
    }
    // Without this, runs[0] in the next block would still be the conversion above and not the
    // action chosen from the menu.
    textActions.reset();
    {
        auto controller = typeIntoSilentField();
        EXPECT_TRUE(chord(*controller, key(VirtualKey::returnKey, ModifierFlag::option | ModifierFlag::shift)));
        clock.advance(milliseconds(60));
        ASSERT_TRUE(controller->isTrackingMenu());
        EXPECT_FALSE(controller->handleEvent(modifierKey())) << "the menu stays open for a modifier";
        // The digit picks the second entry, polish. It must be reported as handled, or the server
        // would pass the "2" on to the field as text.
        EXPECT_TRUE(controller->handleEvent(letter(u'2')));
        clock.advance(milliseconds(10));
        ASSERT_EQ(textActions.runs.size(), 1);
        EXPECT_EQ(textActions.runs[0].action, TextAction::polish);
        EXPECT_EQ(textActions.runs[0].text, QStringLiteral("ni hao"));
        clock.advance(std::chrono::seconds(5));
    }
    // 3 is the status of a conversion that found nothing to convert, as in an empty field.
    EXPECT_FALSE(statuses().contains(3)) << "something was captured every time";
}

TEST_F(ControllerEventsTest, TheMenuActsOnWhatItSawWhenItOpened)
{
    auto controller = makeController(field);
    show(field, QStringLiteral("first. ni hao ma"));
    EXPECT_TRUE(controller->handleEvent(caps(ModifierFlag::option)));
    clock.advance(milliseconds(60));
    ASSERT_TRUE(field.candidateWindow()->isVisible());
    // With nothing selected, the menu keeps the sentence before the caret: of "first. ni hao ma"
    // that is "ni hao ma", the text the run below must carry.
    ASSERT_TRUE(controller->state().menuSentenceCapture);
    EXPECT_FALSE(controller->state().menuSelectionCapture);

    // The held trigger repeating neither closes the menu nor reaches the field.
    InputEvent repeat = caps(ModifierFlag::option);
    repeat.isRepeat = true;
    EXPECT_TRUE(controller->handleEvent(repeat));
    EXPECT_TRUE(controller->isTrackingMenu());

    EXPECT_TRUE(controller->handleEvent(letter(u'2')));
    EXPECT_FALSE(controller->isTrackingMenu());
    EXPECT_FALSE(controller->state().menuSentenceCapture) << "taken by the action";
    clock.advance(std::chrono::seconds(1));
    ASSERT_EQ(textActions.runs.size(), 1);
    EXPECT_EQ(textActions.runs[0].action, TextAction::polish);
    EXPECT_EQ(textActions.runs[0].text, QStringLiteral("ni hao ma"));
}

TEST_F(ControllerEventsTest, ASelectionThatCannotBeReadStillGetsTheSelectionMenu)
{
    auto controller = makeController(field);
    // Caret at 7 and anchor at 4 select "two". The read mode set below then keeps the text itself
    // from being read, so the controller knows of a selection but not what it holds.
    field.setDocument(QStringLiteral("one two three"), 7, 4);
    field.setCaretRectangle(QRect(300, 200, 2, 18));
    field.setReadMode(FakeTextClient::ReadMode::nothing);
    EXPECT_TRUE(controller->handleEvent(caps(ModifierFlag::option)));
    clock.advance(milliseconds(60));
    EXPECT_FALSE(controller->state().menuSelectionCapture);
    // The choice of menu follows the selection and not the capture: although menuSelectionCapture
    // is empty, the entries are those for a selection.
    EXPECT_EQ(field.candidateWindow()->entries(), titlesOf(ActionMenuController::entries(true)));
}

TEST_F(ControllerEventsTest, DeactivationWhileTheMenuIsOpenKeepsTheFieldUntilTheMenuCloses)
{
    auto controller = controllerWithTypedText();
    field.setDocument(QStringLiteral("ni hao ma"), 9);
    controller->performTextAction(TextAction::convert, std::nullopt);
    clock.advance(std::chrono::seconds(1)); // fills the caret cache
    // Typed after the conversion, which used up the earlier "ni hao": the mirror now holds " ok"
    // alone. State, capture and caret cache are thus all filled before the deactivation, and a
    // loss of any would show.
    type(*controller, field, QStringLiteral(" ok"));
    ASSERT_TRUE(controller->handleEvent(caps(ModifierFlag::option)));
    // A copy, not a reference: the comparisons below need the values from before the deactivation.
    const InputContextState before = controller->state();
    ASSERT_TRUE(before.caretCache);

    // With the menu open, this only puts the clean-up off. The capture, caret cache and mirror
    // stay, so that a choice made from the menu would still find what it acts on.
    controller->deactivate();
    EXPECT_TRUE(controller->holdsMenuClient());
    EXPECT_EQ(controller->state().menuSentenceCapture, before.menuSentenceCapture);
    EXPECT_EQ(controller->state().caretCache, before.caretCache);
    EXPECT_EQ(controller->state().typing.buffer(), QStringLiteral(" ok"));
    EXPECT_EQ(log->withEvent(QStringLiteral("textClientPreserved")).size(), 1);

    // The framework takes the menu down with the focus: then the field goes.
    field.setFocused(false);
    // No second deactivate() is needed: closing the menu completes the one put off, and everything
    // checked as kept above is now gone.
    EXPECT_FALSE(controller->isTrackingMenu());
    EXPECT_FALSE(controller->holdsMenuClient());
    EXPECT_FALSE(controller->state().menuSentenceCapture);
    EXPECT_FALSE(controller->state().caretCache);
    EXPECT_TRUE(controller->state().typing.buffer().isEmpty());
}

TEST_F(ControllerEventsTest, AQueuedCaretDeleteJobLetsBackSpacePassAndEndsFirstAtDeactivation)
{
    // A field that reports no text: the mirror is all there is, and the
    // result goes in after BackSpaces.
    field.setBundleIdentifier(QStringLiteral("xim:xterm"));
    auto controller = makeController(field);
    show(field, QString());
    type(*controller, field, QStringLiteral("ni hao"));
    field.clearDocument();
    // The engine answers after 100 ms, and the 500 ms of the queued keys keep the job unfinished
    // at the 150 ms mark, where the checks below need it pending.
    field.setKeyMode(FakeTextClient::KeyMode::queue, milliseconds(500));
    EXPECT_TRUE(controller->handleEvent(caps()));
    clock.advance(milliseconds(150));
    ASSERT_TRUE(controller->state().typing.hasPendingReplacement());
    EXPECT_FALSE(controller->isTextActionInFlight()) << "the action ends when the job is queued";

    // The job deletes the source with BackSpaces, so the controller must let them through while it
    // is pending; swallowed ones would never reach the field, and the source would stay.
    EXPECT_FALSE(controller->handleEvent(key(VirtualKey::deleteBackward)));
    EXPECT_FALSE(controller->handleEvent(modifierKey())) << "Shift on its own";
    EXPECT_TRUE(controller->state().typing.hasPendingReplacement()) << "a modifier ends no job";
    EXPECT_TRUE(controller->handleEvent(caps())) << "swallowed, and refused";
    // 4 is the refusal given while something is still under way. The pending job counts as such
    // although no action is in flight any more, and the run count stays at one.
    EXPECT_EQ(statuses().last(), 4);
    EXPECT_TRUE(textActions.runs.size() == 1);

    // Leaves only what the deactivation logs, so that the first two records show the order in
    // which it ends things. More may follow, hence the check for at least two.
    log->clear();
    controller->deactivate();
    // The job ends first: the mirror it was typed from, then the job itself.
    const QList<LogRecord> records = log->records();
    ASSERT_GE(records.size(), 2);
    EXPECT_EQ(records[0].event + u' ' + records[0].value(QStringLiteral("reason")),
              QStringLiteral("committedTypingCleared caretReplacementCancelled"));
    EXPECT_EQ(records[1].event + u' ' + records[1].value(QStringLiteral("reason")),
              QStringLiteral("replacement serverDeactivated"));
    EXPECT_FALSE(controller->state().typing.hasPendingReplacement());
    // The action ended earlier, when its job was queued, without recording an event. The event
    // waits for the job's outcome, so the cancelled job gives one failure and no success before
    // it.
    EXPECT_EQ(events(), QStringList{"convert failed unknown under_500ms"}) << "the job's one event";
}

TEST_F(ControllerEventsTest, ActivationPreparesTheEngineAndAsksTheKeyMapping)
{
    auto controller = makeController(field);
    // makeController has already activated the controller, which accounts for the first
    // preparation. Deactivating adds none and activating again adds the second.
    EXPECT_EQ(textActions.preparations, 1);
    EXPECT_EQ(keyMapping.refreshes, QStringList{"controller"});
    controller->deactivate();
    controller->activate();
    EXPECT_EQ(textActions.preparations, 2);
}

// Sets `*done` once the read for the last focus has answered.
QCoro::Task<void> awaitFocusRead(ActionSettingsCache *settings, bool *done)
{
    // Both pointers must outlive the wait. The test sees to that by moving the clock past the read
    // before its locals go.
    co_await settings->focusRead();
    *done = true;
}

TEST_F(ControllerEventsTest, FocusChangesInABurstShareOneReadOfTheActionsSettings)
{
    keychain.clearCalls();
    auto controller = makeController(field);
    // Measured, not written as a number, so that the test holds however many batches a read takes.
    // The check that it is above zero keeps the later comparisons from passing with no read at
    // all.
    const int batchesOfOneRead = keychain.asyncBatchCount();
    ASSERT_GT(batchesOfOneRead, 0);
    // Ends the quiet period of the first focus, so that the burst below starts afresh and its
    // first change may read at once.
    clock.advance(ActionSettingsCache::kQuietPeriod);
    ASSERT_TRUE(actionSettings.kept().has_value());

    // An application moves the focus about, a thousand times in a moment:
    // the first reads at once, the others share one read a moment later,
    // which the focus-time preparation waits for.
    keychain.clearCalls();
    for (int i = 0; i < 1000; ++i) {
        controller->deactivate();
        controller->activate();
    }
    bool prepared = false;
    // The returned task is dropped on purpose: a QCoro task starts when called and runs on without
    // its Task object, so it is now waiting for the shared read.
    awaitFocusRead(&actionSettings, &prepared);
    EXPECT_EQ(keychain.asyncBatchCount(), batchesOfOneRead);
    EXPECT_FALSE(prepared);
    EXPECT_FALSE(actionSettings.kept().has_value()) << "nothing read before the last focus serves";
    clock.advance(ActionSettingsCache::kQuietPeriod);
    EXPECT_TRUE(prepared);
    // One read at the first change and one shared by the rest: a thousand focus changes cost two.
    EXPECT_EQ(keychain.asyncBatchCount(), 2 * batchesOfOneRead);
    ASSERT_TRUE(actionSettings.kept().has_value());
    EXPECT_EQ(actionSettings.kept()->settings.apiKey, QStringLiteral("sk-test-key"));
}

TEST_F(ControllerEventsTest, SyncedKeysAreMergedAtStartAndAfterTheNotificationNotForEachField)
{
    const QString openRouter = rawValue(BYOKProvider::openRouter);
    const auto readsOf = [this](const QString &service) {
        int count = 0;
        // The comparison adds 1 for a read of this service and 0 for any other call.
        for (const FakeKeychainStore::Call &call : keychain.calls())
            count += call.operation == FakeKeychainStore::Operation::copyData && call.query.service == service;
        return count;
    };
    const auto syncedReads = [&readsOf] { return readsOf(SyncedCredentialKeychain::kService); };
    const auto ownKeyReads = [&readsOf] { return readsOf(KeychainItems::kBYOKService); };
    SyncedCredentialMerge merge(context, actionSettings);
    // Nothing synchronised: nothing written.
    suites.sharedSuite()->clearCalls();
    keychain.clearCalls();
    EXPECT_FALSE(merge.merge());
    // The cost of one merge, used further down to tell one merge from two: a burst that merged
    // twice would show double this count.
    const int readsOfOneMerge = syncedReads();
    EXPECT_GT(readsOfOneMerge, 0);
    for (const FakePreferenceCall &call : suites.sharedSuite()->calls())
        EXPECT_NE(call.kind, FakePreferenceCall::Kind::setValue) << call.key.toStdString();

    // Another machine's own key arrives through the synchronised keychain;
    // the fields focused meanwhile neither read nor merge it.
    SyncedCredentialKeychain::write(keychain, {2, "https://openrouter.ai/api/v1", "openai/gpt-4o-mini", "sk-or-synced"},
                                    SyncedCredentialKeychain::accountFor(openRouter));
    keychain.clearCalls();
    // Declared before the controllers and so destroyed after them, since each controller refers to
    // its field. Holding the fields by pointer also keeps their addresses when the vector grows.
    std::vector<std::unique_ptr<FakeTextClient>> fields;
    std::vector<std::unique_ptr<QuillvaneInputController>> controllers;
    for (int i = 0; i < 5; ++i) {
        // The fixture's own field is /ic/1, so these five are /ic/2 to /ic/6.
        fields.push_back(std::make_unique<FakeTextClient>(clock, QStringLiteral("/ic/%1").arg(i + 2)));
        controllers.push_back(makeController(*fields.back()));
        clock.runDue();
    }
    EXPECT_EQ(syncedReads(), 0);
    EXPECT_FALSE(AISettings::load(context).byokAPIKeys.contains(openRouter));

    // A burst of the application's notifications: one merge writes the key,
    // and the next action's settings have it.
    notifications.deliver(kSettingsDidChangeNotificationName);
    notifications.deliver(kSettingsDidChangeNotificationName);
    clock.advance(ActionSettingsCache::kQuietPeriod);
    EXPECT_EQ(syncedReads(), readsOfOneMerge);
    EXPECT_EQ(log.sink().withEvent(QStringLiteral("syncedCredentialsMerged")).size(), 1);
    EXPECT_EQ(AISettings::load(context).byokAPIKeys.value(openRouter), QStringLiteral("sk-or-synced"));
    // The quiet period before this one ended in the merge; this one lets the cache take up the key
    // the merge wrote.
    clock.advance(ActionSettingsCache::kQuietPeriod);
    ASSERT_TRUE(actionSettings.kept().has_value());
    EXPECT_EQ(actionSettings.kept()->settings.byokAPIKeys.value(openRouter), QStringLiteral("sk-or-synced"));

    // Another burst with nothing new: the merge runs on the cache's read,
    // and the own keys are read once for both (once the reads for the focus
    // changes above are done).
    clock.advance(ActionSettingsCache::kQuietPeriod);
    keychain.clearCalls();
    // A refresh without a notification gives the cost of the cache's own read alone, against which
    // the burst below is compared.
    actionSettings.refresh();
    clock.runDue();
    const int ownKeysOfOneRead = ownKeyReads();
    ASSERT_GT(ownKeysOfOneRead, 0);
    keychain.clearCalls();
    notifications.deliver(kSettingsDidChangeNotificationName);
    notifications.deliver(kSettingsDidChangeNotificationName);
    clock.advance(ActionSettingsCache::kQuietPeriod);
    EXPECT_EQ(syncedReads(), readsOfOneMerge);
    // Equal to one read and not two: the merge takes the own keys from the cache's read. The log
    // was not cleared, so the single record below is still the first merge's, and this one merged
    // nothing.
    EXPECT_EQ(ownKeyReads(), ownKeysOfOneRead);
    EXPECT_EQ(log.sink().withEvent(QStringLiteral("syncedCredentialsMerged")).size(), 1);
}

TEST_F(ControllerEventsTest, EachInputContextKeepsItsOwnState)
{
    FakeTextClient other{clock, QStringLiteral("/ic/2")};
    auto first = makeController(field);
    auto second = makeController(other);
    show(field, QString());
    show(other, QString());
    type(*first, field, QStringLiteral("ni hao"));
    type(*second, other, QStringLiteral("xie xie"));
    EXPECT_EQ(first->state().typing.buffer(), QStringLiteral("ni hao"));
    EXPECT_EQ(second->state().typing.buffer(), QStringLiteral("xie xie"));

    // An action in one field neither blocks nor touches the other.
    textActions.latency = milliseconds(500);
    EXPECT_TRUE(first->handleEvent(caps()));
    clock.advance(milliseconds(10));
    second->handleEvent(caps(ModifierFlag::option));
    EXPECT_TRUE(second->isTrackingMenu());
    EXPECT_FALSE(first->isTrackingMenu());
    EXPECT_TRUE(first->isTextActionInFlight());
    EXPECT_FALSE(second->isTextActionInFlight());
    clock.advance(std::chrono::seconds(1));
    // The answer lands in the field it was asked for, although the other one has its menu open.
    EXPECT_EQ(field.document()->text(), QStringLiteral("你好"));
    EXPECT_EQ(other.document()->text(), QStringLiteral("xie xie"));
}

} // namespace
} // namespace quill::test
