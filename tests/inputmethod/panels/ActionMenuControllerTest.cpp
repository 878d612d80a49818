/*
 * Drives the action menu's controller through fakes: a clock moved by hand, a text client whose
 * caret and focus the test sets, and a candidate window that records what it shows. A test
 * requests the menu, moves the clock past the show delay, then sends key events, pointer events or
 * window clicks. What the controller reports comes back through its two callbacks, which append to
 * one string list, so a test checks both the outcome and its order. Tests that loop over cases
 * reuse one menu and clear that list before each case.
 */
#include "inputmethod/panels/ActionMenuController.h"

#include "tests/inputmethod/InputMethodPrinters.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/ime/FakeTextClient.h"
#include "tests/support/inputmethod/FakePanelToolkit.h"
#include "tests/support/log/CapturingLogSink.h"

#include <gtest/gtest.h>

namespace quill::test {
namespace {

using namespace std::chrono_literals;
using Action = ActionMenuController::Action;

// Leaves the event's kind at its default; tests of other kinds set that field themselves.
InputEvent key(quint16 keyCode, QString characters = {}, quint32 flags = 0)
{
    InputEvent event;
    event.keyCode = keyCode;
    event.characters = std::move(characters);
    event.modifierFlags = flags;
    return event;
}

InputEvent pointerDown()
{
    InputEvent event;
    event.kind = InputEventKind::pointerDown;
    return event;
}

// Carries no key code, so the controller can recognise a digit only by its characters.
InputEvent character(const QString &characters, quint32 flags = 0)
{
    return key(VirtualKey::noKey, characters, flags);
}

// A menu over a client whose caret lies on the one 1920 by 1080 screen; the
// callbacks write "select <action>" and "dismiss" to one log.
class ActionMenuControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        client.setCaretRectangle(QRect(400, 300, 1, 18));
        menu = ActionMenuController::create(client, toolkit, clock);
        ASSERT_TRUE(menu);
        // Reads the menu while it is reporting the choice, so the expectation inside fails if the
        // controller stops tracking before it calls back.
        menu->onSelect = [this](Action action) {
            events.append(QStringLiteral("select %1").arg(int(action)));
            EXPECT_TRUE(menu->isTrackingMenu()) << "a choice is made while the menu is tracked";
        };
        menu->onDismiss = [this] { events.append(QStringLiteral("dismiss")); };
    }

    // Requests the menu and lets it appear.
    void open(bool hasSelection = false)
    {
        // Moves the clock by exactly the show delay, so the window must be visible at that moment
        // and not a tick later.
        ASSERT_TRUE(menu->show(hasSelection));
        clock.advance(ActionMenuController::kShowDelay);
        ASSERT_TRUE(window().isVisible());
    }
    // Reached through the client, not the menu, so a test can still look at the window after
    // destroying the menu.
    FakeCandidateWindow &window() { return *client.candidateWindow(); }

    // The clock comes first because the client is built from it. The menu is declared after the
    // client, the toolkit and the clock it was created with, so it is destroyed before them.
    ManualClock clock;
    FakeTextClient client{clock};
    FakePanelToolkit toolkit;
    std::unique_ptr<ActionMenuController> menu;
    QStringList events;
};

TEST_F(ActionMenuControllerTest, TitlesFollowWhetherTextIsSelected)
{
    using Entries = QList<ActionMenuController::Entry>;
    EXPECT_EQ(ActionMenuController::entries(true),
              (Entries{{Action::convert, "转换当前段落"}, {Action::polish, "润色选中文字"}, {Action::explain, "解释选中文字"}}));
    EXPECT_EQ(ActionMenuController::entries(false),
              (Entries{{Action::convert, "转换当前段落"}, {Action::polish, "润色当前句"}, {Action::explain, "解释当前句"}}));
    // Tags count from one: 1 to 3 name the actions, while 0 and 4, just outside on either side,
    // give no action.
    for (const auto &[tag, action] : {std::pair{0, std::optional<Action>()}, {1, Action::convert}, {2, Action::polish},
                                      {3, Action::explain}, {4, std::optional<Action>()}})
        EXPECT_EQ(ActionMenuController::actionForTag(tag), action) << tag;
}

TEST_F(ActionMenuControllerTest, AppearsAMomentAfterTheRequestAtTheCaret)
{
    ScopedLogCapture log;
    ASSERT_TRUE(menu->show(true));
    // Tracking starts with the request, 50 ms before there is a window to see.
    EXPECT_TRUE(menu->isTrackingMenu());
    clock.advance(49ms);
    EXPECT_FALSE(window().isVisible());
    // Refused without disturbing the pending request: the titles checked below are still those for
    // selected text, from show(true), not those of this show(false).
    EXPECT_FALSE(menu->show(false)) << "a second request while one is pending";

    // 49 ms and 1 ms make 50 ms, which pins the delay to the millisecond.
    clock.advance(1ms);
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().entries(), (QStringList{"转换当前段落", "润色选中文字", "解释选中文字"}));
    EXPECT_EQ(window().highlighted(), 0);
    EXPECT_EQ(log->withEvent(QStringLiteral("systemAnchor")).value(0).message(),
              QStringLiteral("systemAnchor x=400 y=300 width=1 height=18"));
    EXPECT_FALSE(menu->show(false)) << "a second request while one is open";
    EXPECT_EQ(window().showCount(), 1);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(ActionMenuControllerTest, DismissedBeforeItAppearsItNeverShows)
{
    ASSERT_TRUE(menu->show(false));
    clock.advance(30ms);
    menu->dismiss();
    // The second call must do nothing, as the log below holds a single "dismiss".
    menu->dismiss();
    // Far longer than the show delay, so a pop-up that was still pending would have fired.
    clock.advance(1s);
    EXPECT_EQ(window().showCount(), 0);
    EXPECT_FALSE(menu->isTrackingMenu());
    EXPECT_EQ(events, QStringList{"dismiss"});
    EXPECT_TRUE(menu->show(false)) << "the next request is taken";
}

TEST_F(ActionMenuControllerTest, WithoutAUsableCaretTheRequestEndsAsADismissal)
{
    ScopedLogCapture log;
    // In order: no caret at all, one without height, one far too tall at 400, and one whose x of
    // 5000 lies right of the 1920 wide screen.
    const std::optional<QRect> carets[] = {std::nullopt, QRect(400, 300, 1, 0), QRect(400, 300, 50, 400),
                                           QRect(5000, 300, 1, 18)};
    for (const std::optional<QRect> &caret : carets) {
        events.clear();
        client.setCaretRectangle(caret);
        // The request is still accepted. The caller learns that nothing could be shown from the
        // dismissal, not from this return value.
        ASSERT_TRUE(menu->show(false));
        clock.advance(ActionMenuController::kShowDelay);
        EXPECT_EQ(window().showCount(), 0);
        EXPECT_FALSE(menu->isTrackingMenu());
        EXPECT_EQ(events, QStringList{"dismiss"}) << (caret ? caret->y() : -1);
    }
    // Each of the four carets is tried under the same log capture; only the first record is
    // compared.
    EXPECT_EQ(log->withEvent(QStringLiteral("actionMenu")).value(0).message(),
              QStringLiteral("actionMenu status=notShown reason=systemAnchorUnavailable"));
}

TEST_F(ActionMenuControllerTest, EveryWayOfChoosingSelectsThenDismissesOnce)
{
    const struct {
        const char *name;
        std::function<void(ActionMenuController &, FakeCandidateWindow &)> choose;
        QString selected;
    } cases[] = {
        {"digit", [](auto &m, auto &) { EXPECT_TRUE(m.handleEvent(character("2"))); }, "select 2"},
        {"keypad digit with Shift", [](auto &m, auto &) { EXPECT_TRUE(m.handleEvent(character("3", ModifierFlag::shift))); }, "select 3"},
        {"Return on the first entry", [](auto &m, auto &) { EXPECT_TRUE(m.handleEvent(key(VirtualKey::returnKey))); }, "select 1"},
        {"arrows and keypad Enter",
         [](auto &m, auto &w) {
             // Starting at index 0, three downs give 1, 2 and 2 again, and the up gives 1. A
             // highlight that wrapped round would go 1, 2, 0 and end at 2, so the result tells the
             // two apart. Index 1 is the second entry, hence "select 2".
             for (quint16 arrow : {VirtualKey::downArrow, VirtualKey::downArrow, VirtualKey::downArrow, VirtualKey::upArrow})
                 EXPECT_TRUE(m.handleEvent(key(arrow)));
             EXPECT_EQ(w.highlighted(), 1) << "the highlight stops at the last entry";
             EXPECT_TRUE(m.handleEvent(key(VirtualKey::keypadEnter)));
         },
         "select 2"},
        {"click", [](auto &, auto &w) { w.click(2); }, "select 3"},
    };
    // One menu serves all the cases, so each case also shows that the menu can be opened again
    // after the previous choice.
    for (const auto &c : cases) {
        events.clear();
        open();
        c.choose(*menu, window());
        EXPECT_EQ(events, (QStringList{c.selected, "dismiss"})) << c.name;
        EXPECT_FALSE(window().isVisible()) << c.name;
        EXPECT_FALSE(menu->isTrackingMenu()) << c.name;
    }
}

TEST_F(ActionMenuControllerTest, EntriesBeyondTheThreeAreIgnored)
{
    open();
    window().click(3); // tag 4
    // Clicks count from zero and tags from one, so -1 becomes tag 0, which has no action either.
    window().click(-1);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(window().isVisible());
    // A digit that labels no entry is an ordinary key: it closes the menu and reaches the field.
    EXPECT_FALSE(menu->handleEvent(character("4")));
    EXPECT_EQ(events, QStringList{"dismiss"});
}

// The return value of handleEvent decides whether the field still gets the event. Escape is kept
// back; a letter, Tab or a pointer press closes the menu and goes on to the field. Control turns
// "2" into such an ordinary key, whereas Shift with a digit still chooses.
TEST_F(ActionMenuControllerTest, OtherEventsCloseTheMenuAndOnlyEscapeIsUsedUp)
{
    const struct {
        const char *name;
        InputEvent event;
        bool usedUp;
    } cases[] = {
        {"Escape", key(VirtualKey::escape), true},
        {"a letter", character("a"), false},
        {"Control+2", character("2", ModifierFlag::control), false},
        {"Tab", key(VirtualKey::tab, "\t"), false},
        {"pointer press in the field", pointerDown(), false},
    };
    for (const auto &c : cases) {
        events.clear();
        open();
        EXPECT_EQ(menu->handleEvent(c.event), c.usedUp) << c.name;
        EXPECT_EQ(events, QStringList{"dismiss"}) << c.name;
        EXPECT_FALSE(window().isVisible()) << c.name;
        // Once closed, even Escape is passed on, since the menu no longer has a use for it.
        EXPECT_FALSE(menu->handleEvent(c.event)) << "a closed menu takes nothing: " << c.name;
    }
}

TEST_F(ActionMenuControllerTest, HeldTriggerKeysAndLoneModifiersLeaveTheMenuOpen)
{
    open();
    InputEvent repeat = key(VirtualKey::f20);
    // A key still held down from opening the menu keeps sending repeats; treated as ordinary keys,
    // they would close it at once.
    repeat.isRepeat = true;
    EXPECT_TRUE(menu->handleEvent(repeat)) << "a repeat never reaches the field";
    InputEvent shift = key(VirtualKey::noKey);
    // A modifier on its own arrives as a change of flags, not as a key press. It must not close
    // the menu, or Shift with a digit could not choose an entry.
    shift.kind = InputEventKind::flagsChanged;
    EXPECT_FALSE(menu->handleEvent(shift)) << "Shift pressed on its own";
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(ActionMenuControllerTest, AFocusChangeClosesTheMenuOnce)
{
    open();
    // No event goes through handleEvent here; the controller hears of the lost focus from the
    // client.
    client.setFocused(false);
    EXPECT_EQ(events, QStringList{"dismiss"});
    EXPECT_FALSE(menu->isTrackingMenu());

    // Requested while the field has no focus: nothing can be shown.
    events.clear();
    ASSERT_TRUE(menu->show(false));
    clock.advance(ActionMenuController::kShowDelay);
    EXPECT_EQ(events, QStringList{"dismiss"});
}

TEST_F(ActionMenuControllerTest, AChoiceThatMovesTheFocusStillEndsWithOneDismissal)
{
    // The chosen action may open the consent alert, which takes the focus.
    menu->onSelect = [this](Action) {
        events.append(QStringLiteral("select"));
        client.setFocused(false);
    };
    open();
    EXPECT_TRUE(menu->handleEvent(character("1")));
    EXPECT_EQ(events, (QStringList{"select", "dismiss"}));
}

TEST_F(ActionMenuControllerTest, AMenuEndedByItsOwnerLeavesNothingBehind)
{
    // Destroys the controller from inside its own callback. handleEvent therefore may not touch
    // the object after the call, yet must still return true.
    menu->onSelect = [this](Action) { menu.reset(); };
    open();
    EXPECT_TRUE(menu->handleEvent(character("1")));
    EXPECT_FALSE(menu);
    EXPECT_FALSE(window().isVisible());
    window().setFocused(false); // no handler of the gone menu runs
    window().setFocused(true);

    menu = ActionMenuController::create(client, toolkit, clock);
    ASSERT_TRUE(menu->show(false));
    menu.reset();
    clock.advance(1s); // the pending pop-up of the gone menu does nothing
    // The one show counted is that of open(); the second menu was destroyed before its delay ran
    // out.
    EXPECT_EQ(window().showCount(), 1);
}

} // namespace
} // namespace quill::test
