// The accessibility reader against an application on an accessibility bus of
// its own, and other processes on that bus: what it makes of each focus,
// what it reads of a text object and what it refuses to read, and what a
// flood of focus events costs.

#include "tests/platform/ime/desktop/AccessibleSender.h"
#include "tests/platform/ime/desktop/FakeAccessibleApplication.h"

#include "platform/ime/desktop/AtspiFocusListener.h"
#include "tests/support/clock/SpinUntil.h"
#include "tests/support/http/RunTask.h"

#include <gtest/gtest.h>

#include <tuple>

namespace quill::test {
namespace {

using namespace std::chrono_literals;
using TextObject = FakeAccessibleApplication::TextObject;

const QString kField = QStringLiteral("/org/a11y/atspi/accessible/7");

// "a quick brown fox" with "quick" selected, the caret after it.
TextObject selectedEntry()
{
    TextObject object;
    object.text = QStringLiteral("a quick brown fox");
    object.caret = 7;
    object.selectionStart = 2;
    object.selectionEnd = 7;
    return object;
}

class AtspiFocusListenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        ASSERT_TRUE(m_session.start());
        // The listener finds the accessibility bus through the session bus it is started on.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_session.address().toUtf8());
        ASSERT_TRUE(application.start(m_session.address()));
        listener.emplace();
        listener->setFocusHandler([this](const AccessibleFocus &focus) { focuses.append(focus); });
        ASSERT_TRUE(spinUntil([this] { return listener->isListening(); })) << "the accessibility bus never answered";
    }
    void TearDown() override { listener.reset(); }

    // The focus the listener passes on for `path`.
    std::optional<AccessibleFocus> focusOn(const QString &path)
    {
        const qsizetype before = focuses.size();
        application.focus(path);
        if (!spinUntil([&] { return focuses.size() > before; }))
            return std::nullopt;
        return focuses.last();
    }
    AccessibleFocus focusOf(const QString &path) const
    {
        return AccessibleFocus{AccessibleRole::other, true, application.processId(), QStringLiteral("fake-application"),
                               application.busName(), path};
    }
    // A reading of the selection (or of `range`) with its whole answer,
    // within `deadline` (by default one that only a hang misses).
    std::optional<AccessibleTextSelection> read(std::optional<std::pair<qint64, qint64>> range = std::nullopt,
                                                std::chrono::milliseconds deadline = 20s)
    {
        bool answered = false;
        std::optional<AccessibleTextSelection> result;
        const auto done = [&](std::optional<AccessibleTextSelection> selection) {
            result = std::move(selection);
            answered = true;
        };
        if (range)
            listener->readText(focusOf(kField), range->first, range->second, deadline, done);
        else
            listener->readSelection(focusOf(kField), {2000, 2000}, deadline, done);
        EXPECT_TRUE(spinUntil([&] { return answered; }, deadline + 20s)) << "the reading never ended";
        return result;
    }

    FakeAccessibleApplication application;
    std::optional<AtspiFocusListener> listener;
    QList<AccessibleFocus> focuses;

private:
    PrivateSessionBus m_session;
};

TEST_F(AtspiFocusListenerTest, AFocusSaysItsRoleAndWhetherItTakesTextOrThatItCannotTell)
{
    struct Case {
        const char *name;
        quint32 role;
        bool editable;
        // Of the role's answer and of the states'.
        std::optional<std::chrono::milliseconds> delay;
        AccessibleRole expected;
        std::optional<bool> expectedEditable;
    };
    const std::optional<std::chrono::milliseconds> never;
    const Case cases[] = {
        {"an entry", FakeAccessibleApplication::kEntryRole, true, 0ms, AccessibleRole::other, true},
        {"a password field", FakeAccessibleApplication::kPasswordTextRole, true, 0ms, AccessibleRole::passwordText, true},
        {"the application's frame", FakeAccessibleApplication::kFrameRole, false, 0ms, AccessibleRole::other, false},
        // The questions give up at 500 ms: a password field that answers
        // later is no entry for all that.
        {"a late answer", FakeAccessibleApplication::kPasswordTextRole, true, 700ms, AccessibleRole::unknown, std::nullopt},
        {"no answer", FakeAccessibleApplication::kEntryRole, true, never, AccessibleRole::unknown, std::nullopt},
    };
    int number = 0;
    for (const Case &c : cases) {
        application.setAnswerDelay(QStringLiteral("GetRole"), c.delay);
        application.setAnswerDelay(QStringLiteral("GetState"), c.delay);
        TextObject object = selectedEntry();
        object.role = c.role;
        object.editable = c.editable;
        const QString path = kField + QString::number(++number);
        application.setObject(path, object);
        const std::optional<AccessibleFocus> focus = focusOn(path);
        ASSERT_TRUE(focus) << c.name;
        EXPECT_EQ(*focus, (AccessibleFocus{c.expected, c.expectedEditable, application.processId(),
                                           QStringLiteral("fake-application"), application.busName(), path}))
            << c.name;
    }
}

// A password field's focus followed at once by its application's frame or
// by another process's field, or amid the focuses a hung process sends five
// times a second: each sender's focus is passed on, its own in the order it
// sent them.
TEST_F(AtspiFocusListenerTest, EverySendersFocusIsPassedOnWhateverOtherSendersDo)
{
    TextObject password = selectedEntry();
    password.role = FakeAccessibleApplication::kPasswordTextRole;
    application.setObject(kField, password);
    const QString frame = QStringLiteral("/org/a11y/atspi/accessible/1");
    application.setObject(frame, TextObject::ofRole(FakeAccessibleApplication::kFrameRole, false));
    AccessibleSender other(application.accessibilityBusAddress());
    AccessibleSender hung(application.accessibilityBusAddress());
    ASSERT_TRUE(other.isReady() && hung.isReady()) << "a sender did not join the bus";
    const QString itsField = QStringLiteral("/org/a11y/atspi/accessible/3");
    ASSERT_TRUE(other.setObject(itsField, FakeAccessibleApplication::kEntryRole, true));
    ASSERT_TRUE(hung.setObject(itsField, FakeAccessibleApplication::kEntryRole, true));
    ASSERT_TRUE(hung.setSilent());

    const auto passedOn = [&](qsizetype from, const QString &path, qint64 process) {
        return std::any_of(focuses.begin() + from, focuses.end(), [&](const AccessibleFocus &focus) {
            return focus.objectPath == path && focus.processId == process;
        });
    };
    const struct {
        const char *name;
        std::function<void()> before;
        std::function<void()> after;
        // The focus the other sender passes on, where it answers.
        std::optional<std::pair<QString, qint64>> others;
    } cases[] = {
        {"its frame", {}, [&] { application.focus(frame); }, std::pair{frame, application.processId()}},
        {"another process's field", {}, [&] { EXPECT_TRUE(other.focus(itsField)); },
         std::pair{itsField, other.processId()}},
        // Its focuses go on to the end of the test.
        {"a hung process's focuses",
         [&] {
             EXPECT_TRUE(hung.focusEvery(itsField, 200ms));
             // One of its rounds of questions is out.
             EXPECT_TRUE(spinUntil([&] { return hung.questions() > 0; })) << "the hung process was never asked";
         },
         {}, std::nullopt},
    };
    for (const auto &c : cases) {
        if (c.before)
            c.before();
        const qsizetype before = focuses.size();
        application.focus(kField);
        if (c.after)
            c.after();
        EXPECT_TRUE(spinUntil([&] { return passedOn(before, kField, application.processId()); })) << c.name;
        if (c.others) {
            EXPECT_TRUE(spinUntil([&] { return passedOn(before, c.others->first, c.others->second); })) << c.name;
        }
        const auto password = std::find_if(focuses.begin() + before, focuses.end(),
                                           [&](const AccessibleFocus &focus) { return focus.objectPath == kField; });
        if (password != focuses.end()) {
            EXPECT_EQ(password->role, AccessibleRole::passwordText) << c.name;
        }
        if (c.others && c.others->first == frame) {
            EXPECT_EQ(focuses.last().objectPath, frame) << "its own in the order it sent them";
        }
    }
    EXPECT_TRUE(hung.focusEvery(itsField, 0ms));
}

TEST_F(AtspiFocusListenerTest, NothingOfAnObjectIsReadUnlessItSaysAgainThatItIsNoPasswordField)
{
    struct Case {
        const char *name;
        quint32 role;
        std::optional<std::optional<std::chrono::milliseconds>> roleDelay;
        bool read;
    };
    // Each reading asks the role anew: the focus said "entry" of every one.
    const Case cases[] = {
        {"an entry", FakeAccessibleApplication::kEntryRole, std::nullopt, true},
        {"a password field now", FakeAccessibleApplication::kPasswordTextRole, std::nullopt, false},
        {"a role later than the reading's deadline", FakeAccessibleApplication::kEntryRole, 700ms, false},
        {"no role at all", FakeAccessibleApplication::kEntryRole, std::optional<std::chrono::milliseconds>(), false},
    };
    for (const Case &c : cases) {
        application.setAnswerDelay(QStringLiteral("GetRole"), c.roleDelay.value_or(0ms));
        TextObject object = selectedEntry();
        object.role = c.role;
        application.setObject(kField, object);
        const int texts = application.questions(QStringLiteral("GetText"));
        const int selections = application.questions(QStringLiteral("GetSelection"));
        const int lengths = application.questions(QStringLiteral("CharacterCount"));
        // A role that comes late or never meets a reading that gives up soon.
        const std::chrono::milliseconds deadline = c.roleDelay ? 200ms : 20s;
        for (const bool selection : {true, false}) {
            const std::optional<AccessibleTextSelection> answer =
                selection ? read(std::nullopt, deadline) : read(std::pair<qint64, qint64>{0, 17}, deadline);
            if (c.read) {
                ASSERT_TRUE(answer) << c.name;
                EXPECT_EQ(answer->text, selectedEntry().text) << c.name;
                EXPECT_EQ(std::pair(answer->selectionStart, answer->selectionEnd), (std::pair<qint64, qint64>(2, 7))) << c.name;
                EXPECT_TRUE(answer->editableFocused) << c.name;
            } else {
                EXPECT_EQ(answer, std::nullopt) << c.name;
            }
        }
        if (!c.read) {
            EXPECT_EQ(application.questions(QStringLiteral("GetText")), texts) << c.name;
            EXPECT_EQ(application.questions(QStringLiteral("GetSelection")), selections) << c.name;
            EXPECT_EQ(application.questions(QStringLiteral("CharacterCount")), lengths) << c.name;
        }
    }
}

// Where the object holds no selection, the answer has its caret as an empty
// selection and the text around it, which tells whether a report is as old.
TEST_F(AtspiFocusListenerTest, AnObjectWithoutASelectionAnswersItsCaretAndTheTextAroundIt)
{
    TextObject object = selectedEntry();
    object.selectionStart = object.selectionEnd = object.caret = 5;
    application.setObject(kField, object);
    const std::optional<AccessibleTextSelection> answer = read();
    ASSERT_TRUE(answer) << "an answer, not nothing";
    EXPECT_EQ(std::tuple(answer->caret, answer->selectionStart, answer->selectionEnd), std::tuple(5, 5, 5));
    EXPECT_EQ(answer->textStart, 0);
    EXPECT_EQ(answer->text, object.text);
}

TEST_F(AtspiFocusListenerTest, AnObjectThatBecomesAPasswordFieldBeforeItsTextComesIsNotRead)
{
    for (const bool selection : {true, false}) {
        // An entry when asked, a password field from the moment its text is asked for.
        application.setObject(kField, [this, asked = application.questions(QStringLiteral("GetText"))] {
            TextObject object = selectedEntry();
            if (application.questions(QStringLiteral("GetText")) > asked)
                object.role = FakeAccessibleApplication::kPasswordTextRole;
            return object;
        });
        EXPECT_EQ(selection ? read() : read(std::pair<qint64, qint64>{0, 17}), std::nullopt);
    }
    EXPECT_EQ(application.questions(QStringLiteral("GetText")), 2) << "each asked for its text";
}

TEST_F(AtspiFocusListenerTest, TextOfAnotherLengthThanTheRangeAskedIsNoReading)
{
    struct Case {
        const char *name;
        std::optional<QString> textAnswer;
        bool read;
    };
    const Case cases[] = {
        {"the range asked", std::nullopt, true},
        {"27 characters for 17", QStringLiteral("a quick brown fox jumps ove"), false},
        {"16 characters for 17", QStringLiteral("a quick brown fo"), false},
        // Counted in characters, as the bus counts: one emoji is one.
        {"17 characters of other text", QStringLiteral("a quick brown fo\U0001F98A"), true},
    };
    for (const Case &c : cases) {
        TextObject object = selectedEntry();
        object.textAnswer = c.textAnswer;
        application.setObject(kField, object);
        for (const bool selection : {true, false}) {
            const std::optional<AccessibleTextSelection> answer =
                selection ? read() : read(std::pair<qint64, qint64>{0, 17});
            EXPECT_EQ(answer.has_value(), c.read) << c.name << (selection ? " (selection)" : " (range)");
            if (answer) {
                EXPECT_EQ(answer->text, c.textAnswer.value_or(object.text)) << c.name;
            }
        }
    }
}

TEST_F(AtspiFocusListenerTest, ABurstOfFocusEventsCostsAFewQuestionsAndTheNewestFocusWins)
{
    application.setObject(kField, selectedEntry());
    const QString other = kField + QStringLiteral("0");
    application.setObject(other, selectedEntry());
    const int before = application.questions();
    application.focus(kField, 5000);
    application.focus(other);
    ASSERT_TRUE(spinUntil([&] { return !focuses.isEmpty() && focuses.last().objectPath == other; }, 60s))
        << "the newest focus was never passed on";
    // A later focus of the same sender is passed on after all of the burst.
    const QString marker = kField + QStringLiteral("1");
    application.setObject(marker, selectedEntry());
    application.focus(marker);
    ASSERT_TRUE(spinUntil([&] { return focuses.last().objectPath == marker; })) << "the later focus was never passed on";
    EXPECT_EQ(focuses[focuses.size() - 2].objectPath, other);
    EXPECT_LT(application.questions() - before, 500);
    EXPECT_LT(focuses.size(), 50);
}

} // namespace
} // namespace quill::test
