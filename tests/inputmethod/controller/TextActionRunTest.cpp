// The text action run over a scripted field and engine: the refusals, the
// gates, the engine's answers, the event of each action and its end.

#include "inputmethod/controller/ActionAnalytics.h"
#include "shared/settings/LastActionStatus.h"

#include "tests/inputmethod/controller/ControllerFixture.h"
#include "tests/support/http/RunTask.h"

namespace quill::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(ActionAnalyticsTest, LatencyBucketsCountWholeMilliseconds)
{
    const struct {
        std::optional<nanoseconds> elapsed;
        const char *bucket;
    } cases[] = {
        {std::nullopt, "unknown"},           {nanoseconds(-1'000'000), "unknown"},
        {nanoseconds(0), "under_500ms"},     {nanoseconds(499'900'000), "under_500ms"},
        {milliseconds(500), "500_1499ms"},   {nanoseconds(1'499'999'999), "500_1499ms"},
        {milliseconds(1500), "1500_2999ms"}, {milliseconds(3000), "3000ms_plus"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(latencyBucket(c.elapsed), QString::fromLatin1(c.bucket)) << c.bucket;
}

class TextActionRunTest : public ControllerFixture {
protected:
    // A renewal that stores `credential`.
    static QCoro::Task<bool> store(KeychainStore *keychain, ManagedInferenceCredential credential)
    {
        co_return saveKeychainCodable(*keychain, KeychainItems::managedInference, credential).has_value();
    }

    // Converts "ni hao" with the trigger and lets everything finish.
    int convertNiHao(QuillvaneInputController &controller)
    {
        show(field, QStringLiteral("ni hao"));
        int completions = 0;
        controller.performTextAction(TextAction::convert, std::nullopt, [&completions] { ++completions; });
        clock.advance(std::chrono::seconds(5));
        return completions;
    }
};

TEST_F(TextActionRunTest, EachWayAnActionEndsHasItsStatusItsOneEventAndOneCompletion)
{
    const struct Case {
        const char *name;
        std::function<void(TextActionRunTest &)> arrange;
        QList<int> statuses;
        QStringList events;
        int requests;
        QString fieldAfter;
    } cases[] = {
        {"converted", [](TextActionRunTest &) {}, {0, 1}, {"convert succeeded unknown under_500ms"}, 1, "你好"},
        {"slow answer",
         [](TextActionRunTest &t) { t.textActions.latency = milliseconds(3000); },
         {0, 1},
         {"convert succeeded unknown 3000ms_plus"},
         1,
         "你好"},
        {"update required and not configured",
         [](TextActionRunTest &t) {
             t.storeClientPolicy(QuillvaneClientPolicyStatus::updateRequired);
             AISettings unconfigured;
             unconfigured.serviceMode = ServiceMode::customKey;
             unconfigured.save({}, t.context);
         },
         {0, 12},
         {"convert blocked client_update unknown"},
         0,
         "ni hao"},
        {"update only available",
         [](TextActionRunTest &t) { t.storeClientPolicy(QuillvaneClientPolicyStatus::updateAvailable); },
         {0, 1},
         {"convert succeeded unknown under_500ms"},
         1,
         "你好"},
        {"not configured",
         [](TextActionRunTest &t) {
             AISettings managedWithoutCredential;
             managedWithoutCredential.save({}, t.context);
         },
         {0, 11},
         {"convert blocked configuration unknown"},
         0,
         "ni hao"},
        {"consent declined",
         [](TextActionRunTest &t) {
             AIDataConsent::revoke(t.context);
             t.consent.answer = false;
         },
         {0, 13},
         {"convert cancelled cancelled unknown"},
         0,
         "ni hao"},
        {"network failure",
         [](TextActionRunTest &t) {
             t.textActions.answer = std::unexpected(AIClientFailure(HttpError{HttpErrorKind::cannotConnect, {}}));
         },
         {0, 9},
         {"convert failed network under_500ms"},
         1,
         "ni hao"},
        {"service failure",
         [](TextActionRunTest &t) {
             t.textActions.answer = std::unexpected(AIClientFailure(OpenAIClientError::httpStatus(500, {})));
         },
         {0, 10},
         {"convert failed provider under_500ms"},
         1,
         "ni hao"},
        {"key missing",
         [](TextActionRunTest &t) {
             t.textActions.answer =
                 std::unexpected(AIClientFailure(OpenAIClientError::of(OpenAIClientError::Kind::missingAPIKey)));
         },
         {0, 11},
         {"convert failed configuration under_500ms"},
         1,
         "ni hao"},
        {"transfer cancelled",
         [](TextActionRunTest &t) {
             t.textActions.answer = std::unexpected(AIClientFailure(HttpError{HttpErrorKind::cancelled, {}}));
         },
         {0, 9},
         {"convert failed unknown under_500ms"},
         1,
         "ni hao"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextActionRunTest &t = *this;
        t.log->clear();
        t.analyticsClient.clearCalls();
        const int asked = t.consent.asked;
        c.arrange(t);
        auto controller = t.makeController(t.field);
        EXPECT_EQ(convertNiHao(*controller), 1);
        EXPECT_EQ(t.statuses(), c.statuses);
        EXPECT_EQ(t.events(), c.events);
        EXPECT_EQ(t.textActions.runs.size(), c.requests);
        EXPECT_EQ(t.field.document()->text(), c.fieldAfter);
        EXPECT_FALSE(controller->isTextActionInFlight());
        // Only a missing consent asks.
        EXPECT_EQ(t.consent.asked - asked, QString::fromLatin1(c.name) == "consent declined" ? 1 : 0);
        // Back to the configured defaults for the next case.
        t.SetUp();
        t.keychain.remove(KeychainItems::clientPolicy.query());
        t.textActions.reset();
        t.consent.answer = true;
    }
}

// Each status after an action's start is told to the session, its code
// stored, also one that equals the last and one no badge shows for: the
// settings application's practice field follows each.
TEST_F(TextActionRunTest, EachStatusAfterTheStartIsToldToTheSessionAlsoARepeat)
{
    auto controller = makeController(field);
    const auto told = [this] { return notifications.posted().count(LastActionStatus::kNotificationName); };
    textActions.answer = std::unexpected(AIClientFailure(HttpError{HttpErrorKind::cannotConnect, {}}));
    EXPECT_EQ(convertNiHao(*controller), 1);
    EXPECT_EQ(told(), 1);
    EXPECT_EQ(LastActionStatus::get(context), 9);
    EXPECT_EQ(convertNiHao(*controller), 1);
    EXPECT_EQ(told(), 2) << "the same failure again";
    EXPECT_EQ(LastActionStatus::get(context), 9);
    textActions.reset();
    EXPECT_EQ(convertNiHao(*controller), 1);
    EXPECT_EQ(told(), 3);
    EXPECT_EQ(LastActionStatus::get(context), 1);
    // Nothing to convert keeps the badge as it is, and is told all the same.
    show(field, QString());
    controller->performTextAction(TextAction::convert, std::nullopt);
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(told(), 4);
    EXPECT_EQ(LastActionStatus::get(context), 3);
}

// A trigger in a field nothing could be read from (it reports no text, as
// Chromium's or Firefox's after a write, and nothing was typed) is told,
// with what to do; in a field that is simply empty, or a terminal's, it
// stays silent.
TEST_F(TextActionRunTest, AFieldThatCouldNotBeReadIsToldAnEmptyOneIsNot)
{
    // Among the badges of this case's controller (those of the cases before
    // went with theirs).
    const auto badgeCaption = [this](qsizetype from) -> QString {
        for (qsizetype i = from; i < panels.badgeWindows.size(); ++i) {
            if (panels.badgeWindows[i]->isVisible())
                return panels.badgeWindows[i]->image().caption;
        }
        return {};
    };
    const struct {
        const char *name;
        QString text;
        bool reportsText;
        std::optional<InputPurpose> purpose;
        quint8 status;
        bool told;
    } cases[] = {
        {"a field that reports no text", QStringLiteral("ni hao"), false, std::nullopt, ActionStatus::fieldUnreadable, true},
        {"an empty field", QString(), true, std::nullopt, ActionStatus::nothingCaptured, false},
        {"a terminal's empty line", QString(), false, InputPurpose::terminal, ActionStatus::nothingCaptured, false},
    };
    for (const auto &c : cases) {
        FakeTextClient into(clock, QStringLiteral("/ic/unread"));
        const qsizetype badges = panels.badgeWindows.size();
        auto controller = makeController(into);
        show(into, c.text);
        into.setInputPurpose(c.purpose);
        if (!c.reportsText)
            into.clearDocument();
        EXPECT_TRUE(controller->handleEvent(caps())) << c.name;
        clock.advance(std::chrono::seconds(2));
        EXPECT_TRUE(textActions.runs.isEmpty()) << c.name;
        ASSERT_FALSE(statuses().isEmpty()) << c.name;
        EXPECT_EQ(statuses().last(), c.status) << c.name;
        EXPECT_EQ(badgeCaption(badges).contains(QStringLiteral("select it first")), c.told) << c.name;
        controller.reset();
        clock.advance(std::chrono::seconds(5));
    }
}

// The key is answered right after the capture; the rest of the action
// waits a moment while the daemon and the application pass that answer on,
// and only then asks whether the answer has left the process (the flush
// that tells costs the CPU they need), going on once it has.
TEST_F(TextActionRunTest, TheActionWaitsAMomentAfterTheTriggerThenUntilItsAnswerHasLeft)
{
    auto controller = makeController(field);
    clock.runDue();
    show(field, QStringLiteral("ni hao"));
    field.holdAnswers();
    log->clear();
    EXPECT_TRUE(controller->handleEvent(caps()));
    EXPECT_TRUE(controller->isTextActionInFlight());
    clock.advance(QuillvaneInputController::kAnswerPassedOn - nanoseconds(1));
    EXPECT_FALSE(field.calls().contains(QStringLiteral("answersSent"))) << "asked while the answer is passed on";
    clock.advance(nanoseconds(1));
    EXPECT_TRUE(field.calls().contains(QStringLiteral("answersSent")));
    clock.advance(QuillvaneInputController::kAnswerSentDeadline / 2);
    EXPECT_TRUE(statuses().isEmpty());
    EXPECT_TRUE(textActions.runs.isEmpty()) << "no request before the answer has left";
    field.releaseAnswers();
    clock.runDue();
    EXPECT_EQ(statuses(), QList<int>{0});
    ASSERT_EQ(textActions.runs.size(), 1);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(field.document()->text(), QStringLiteral("你好"));

    // A framework that never tells goes on at the deadline.
    show(field, QStringLiteral("xie xie"));
    field.holdAnswers();
    EXPECT_TRUE(controller->handleEvent(caps()));
    clock.advance(QuillvaneInputController::kAnswerPassedOn + QuillvaneInputController::kAnswerSentDeadline);
    ASSERT_EQ(textActions.runs.size(), 2);
    EXPECT_EQ(textActions.runs.last().text, QStringLiteral("xie xie"));
}

// What comes right behind the trigger, before the action goes on (a key of
// the user's, a report of the field), does not change what was captured at
// the key: that text is what is sent, if anything, and a field that changed
// meanwhile is not written over.
TEST_F(TextActionRunTest, AKeyOrReportRightBehindTheTriggerLeavesTheCaptureAsAtTheKey)
{
    enum class Behind { typedKey, reportOfOtherText, reportOfSameText };
    const struct {
        const char *name;
        Behind behind;
        std::optional<QString> sent; // nothing: refused before sending
        QString field;
    } cases[] = {
        {"a key typed", Behind::typedKey, std::nullopt, QStringLiteral("ni haox")},
        {"a report of other text", Behind::reportOfOtherText, std::nullopt, QStringLiteral("ni")},
        {"a report of the same text", Behind::reportOfSameText, QStringLiteral("ni hao"), QStringLiteral("你好")},
    };
    for (const auto &c : cases) {
        FakeTextClient behind(clock, QStringLiteral("/ic/behind"));
        auto controller = makeController(behind);
        clock.runDue();
        show(behind, QStringLiteral("ni hao"));
        behind.holdAnswers();
        textActions.reset();
        EXPECT_TRUE(controller->handleEvent(caps())) << c.name;
        switch (c.behind) {
        case Behind::typedKey: type(*controller, behind, QStringLiteral("x")); break;
        case Behind::reportOfOtherText: behind.setDocument(QStringLiteral("ni"), 2); break;
        case Behind::reportOfSameText: behind.setDocument(QStringLiteral("ni hao"), 6); break;
        }
        behind.releaseAnswers();
        clock.advance(std::chrono::seconds(2));
        QStringList sent;
        for (const ScriptedTextActions::Run &run : textActions.runs)
            sent.append(run.text);
        EXPECT_EQ(sent, c.sent ? QStringList{*c.sent} : QStringList{}) << c.name;
        EXPECT_EQ(behind.document()->text(), c.field) << c.name;
        EXPECT_FALSE(controller->isTextActionInFlight()) << c.name;
    }
}

// The application changes the field's text itself, with no key (it sets,
// replaces or clears it), and the user types one more letter and presses the
// trigger before the field reports that letter: what was typed before the
// change is in the field no more, and no request carries it.
TEST_F(TextActionRunTest, TextTheApplicationReplacedIsNotSentFromTheTypingMirror)
{
    const struct {
        const char *name;
        std::optional<std::pair<QString, qint64>> changedTo;
        QString sent;
    } cases[] = {
        {"nothing changed", std::nullopt, QStringLiteral("ni hao")},
        {"the same length, caret at the end", std::pair{QStringLiteral("ab cd"), 5}, QStringLiteral("o")},
        {"the same length, caret at the start", std::pair{QStringLiteral("ab cd"), 0}, QStringLiteral("o")},
        {"another length", std::pair{QStringLiteral("abc"), 3}, QStringLiteral("o")},
        {"cleared", std::pair{QString(), 0}, QStringLiteral("o")},
    };
    for (const auto &c : cases) {
        FakeTextClient field(clock, QStringLiteral("/ic/changed"));
        auto controller = makeController(field);
        clock.runDue();
        show(field, QString());
        type(*controller, field, QStringLiteral("ni ha"));
        if (c.changedTo)
            field.setDocument(c.changedTo->first, c.changedTo->second);
        // The letter goes on to the field, which has not reported it when
        // the trigger comes.
        EXPECT_FALSE(controller->handleEvent(letter(u'o'))) << c.name;
        field.keyPassed(letter(u'o'));
        textActions.reset();
        EXPECT_TRUE(controller->handleEvent(caps())) << c.name;
        clock.advance(std::chrono::seconds(2));
        QStringList sent;
        for (const ScriptedTextActions::Run &run : textActions.runs)
            sent.append(run.text);
        EXPECT_EQ(sent, QStringList{c.sent}) << c.name;
    }
}

// A field that reports the caret alone (a GTK entry): the selection the
// accessibility bus tells after the key is what goes and what is replaced,
// only while the field still shows what the key saw.
TEST_F(TextActionRunTest, ASelectionTheFieldDoesNotReportIsSentAndReplacedAloneOnceTold)
{
    const QString whole = QStringLiteral("abc ni hao xyz");
    using namespace std::chrono_literals;
    const std::chrono::milliseconds late = QuillvaneInputController::kUnreportedSelectionDeadline + 1ms;
    const struct {
        const char *name;
        bool selected;
        QString typedMeanwhile;
        std::optional<QString> sent; // nothing: no request
        QString field;
        std::chrono::milliseconds answerDelay = 1ms;
        // The field applies a caret move after the report the key captured
        // from (keys it had queued): the report is older than the field.
        std::optional<qint64> caretMovedUnreported = std::nullopt;
    } cases[] = {
        {"a selection", true, {}, QStringLiteral("ni hao"), QStringLiteral("abc 你好 xyz")},
        {"a selection told just in time", true, {}, QStringLiteral("ni hao"), QStringLiteral("abc 你好 xyz"),
         QuillvaneInputController::kUnreportedSelectionDeadline - 1ms},
        {"no selection", false, {}, whole, QStringLiteral("你好")},
        // Typed over the selection before the answer: the key's capture
        // stands, and the field no longer shows it (refused before sending).
        {"typed over it meanwhile", true, QStringLiteral("x"), std::nullopt, QStringLiteral("abc x xyz")},
        // No answer in time, on a busy machine: the field may hold a
        // selection, so the whole field is not what the user chose.
        {"a selection told too late", true, {}, std::nullopt, whole, late},
        {"no selection told too late", false, {}, std::nullopt, whole, late},
        // Its answer when asked afresh is what goes.
        {"a report older than the field", false, {}, whole, QStringLiteral("你好"), 1ms, 7},
    };
    for (const auto &c : cases) {
        FakeTextClient hiding(clock, QStringLiteral("/ic/hiding"));
        hiding.setHidesSelection(true, c.answerDelay);
        auto controller = makeController(hiding);
        clock.runDue();
        hiding.setDocument(whole, 10, c.selected ? 4 : 10);
        hiding.setCaretRectangle(QRect(300, 200, 2, 18));
        ASSERT_EQ(hiding.selectedRange(), (TextRange{10, 0})) << c.name << ": the report shows the caret alone";
        if (c.caretMovedUnreported)
            hiding.moveCaretUnreported(*c.caretMovedUnreported);
        textActions.reset();
        EXPECT_TRUE(controller->handleEvent(caps())) << c.name;
        hiding.typeByUser(c.typedMeanwhile);
        clock.advance(std::chrono::seconds(2));
        ASSERT_EQ(textActions.runs.size(), c.sent ? 1 : 0) << c.name;
        if (c.sent) {
            EXPECT_EQ(textActions.runs[0].text, *c.sent) << c.name;
        } else {
            EXPECT_EQ(statuses().constLast(), ReplacementStatus::evidenceMissing) << c.name << ": the user is told";
        }
        EXPECT_EQ(hiding.document()->text(), c.field) << c.name;
    }

    // Typed right before the caret with nothing selected since: nothing to ask.
    FakeTextClient typedInto(clock, QStringLiteral("/ic/typed"));
    typedInto.setHidesSelection(true);
    auto controller = makeController(typedInto);
    clock.runDue();
    show(typedInto, QStringLiteral("abc "));
    type(*controller, typedInto, QStringLiteral("ni hao"));
    textActions.reset();
    EXPECT_TRUE(controller->handleEvent(caps()));
    clock.advance(std::chrono::seconds(2));
    EXPECT_FALSE(typedInto.calls().contains(QStringLiteral("revealUnreportedSelection")));
    EXPECT_EQ(textActions.runs.size(), 1);
}

// The accessibility bus answers after the field applied what it had queued:
// the caret keys passed before the trigger, each followed by a reset, move
// the caret the report showed, and the conversion acts where they left it.
// A reset beyond those keys is a click after the trigger: nothing is
// written, wherever it put the caret.
TEST_F(TextActionRunTest, AClickWhileTheAccessibilityBusIsAskedCancelsTheConversion)
{
    using namespace std::chrono_literals;
    const QString whole = QStringLiteral("abc ni hao xyz");
    const struct {
        const char *name;
        int caretKeysQueued;
        int resetsAfterTrigger;
        bool written;
    } cases[] = {
        {"the field catching up with three Lefts", 3, 3, true},
        {"a click, no caret keys queued", 0, 1, false},
        {"a Left caught up, and a click", 1, 2, false},
    };
    for (const auto &c : cases) {
        FakeTextClient field(clock, QStringLiteral("/ic/clicked"));
        field.setHidesSelection(true, 50ms);
        auto controller = makeController(field);
        clock.runDue();
        field.setDocument(whole, 10);
        field.setCaretRectangle(QRect(300, 200, 2, 18));
        for (int i = 0; i < c.caretKeysQueued; ++i)
            EXPECT_FALSE(chord(*controller, key(VirtualKey::leftArrow), field)) << c.name;
        textActions.reset();
        EXPECT_TRUE(controller->handleEvent(caps())) << c.name;
        clock.advance(10ms);
        field.moveCaretUnreported(10 - std::max(c.caretKeysQueued, 3));
        for (int i = 0; i < c.resetsAfterTrigger; ++i)
            controller->handleEvent(pointerDown());
        clock.advance(std::chrono::seconds(2));
        EXPECT_EQ(field.document()->text(), c.written ? QStringLiteral("你好") : whole) << c.name;
        if (!c.written) {
            ASSERT_FALSE(statuses().isEmpty()) << c.name;
            EXPECT_EQ(statuses().constLast(), ActionStatus::hostTextChanged) << c.name;
        }
    }
}

// A field that reports no text at all (Chromium; Firefox after a write):
// the selection its accessible text shows is the whole capture, sent and
// replaced alone, and read back; nothing else is sent.
TEST_F(TextActionRunTest, ASelectionOnlyTheAccessibilityBusShowsIsSentAndReplacedAlone)
{
    const QString whole = QStringLiteral("abc ni hao xyz");
    const struct {
        const char *name;
        bool selected;
        QString typedBeforeAnswer;
        // The field's own text changes while the request is out.
        std::optional<QString> changedTo;
        std::optional<QString> sent; // nothing: no request
        QString field;
        int lastStatus;
    } cases[] = {
        {"a selection", true, {}, std::nullopt, QStringLiteral("ni hao"), QStringLiteral("abc 你好 xyz"), ActionStatus::delivered},
        // The text at the caret, where the host is not known to take a
        // deletion around it (a browser may drop it and keep the source).
        {"the caret alone", false, {}, std::nullopt, std::nullopt, whole, ReplacementStatus::notReplaced},
        // The field could not be read: told, with what to do.
        {"a key typed before the answer", true, QStringLiteral("x"), std::nullopt, std::nullopt,
         QStringLiteral("abc x xyz"), ActionStatus::fieldUnreadable},
        {"the field changed before the write", true, {}, QStringLiteral("abc ni hau xyz"), QStringLiteral("ni hao"),
         QStringLiteral("abc ni hau xyz"), ActionStatus::hostTextChanged},
    };
    for (const auto &c : cases) {
        FakeTextClient browser(clock, QStringLiteral("/ic/browser"));
        auto controller = makeController(browser);
        clock.runDue();
        browser.setDocument(whole, 10, c.selected ? 4 : 10);
        browser.setCaretRectangle(QRect(300, 200, 2, 18));
        browser.clearDocument();
        browser.setAccessibleText(true);
        ASSERT_FALSE(browser.selectedRange()) << c.name << ": the field reports nothing";
        textActions.reset();
        if (c.changedTo)
            textActions.latency = milliseconds(200);
        log->clear();
        EXPECT_TRUE(controller->handleEvent(caps())) << c.name;
        browser.typeByUser(c.typedBeforeAnswer);
        if (c.changedTo) {
            clock.advance(milliseconds(100));
            browser.setDocument(*c.changedTo, 10, 4);
            browser.clearDocument();
        }
        clock.advance(std::chrono::seconds(2));
        ASSERT_EQ(textActions.runs.size(), c.sent ? 1 : 0) << c.name;
        if (c.sent) {
            EXPECT_EQ(textActions.runs[0].text, *c.sent) << c.name;
        }
        EXPECT_EQ(browser.document()->text(), c.field) << c.name;
        ASSERT_FALSE(statuses().isEmpty()) << c.name;
        EXPECT_EQ(statuses().last(), c.lastStatus) << c.name;
    }
}

TEST_F(TextActionRunTest, ASecondTriggerWhileTheRequestIsOutIsRefusedAndStillCompleted)
{
    auto controller = makeController(field);
    show(field, QStringLiteral("ni hao"));
    EXPECT_TRUE(controller->handleEvent(caps()));
    clock.advance(milliseconds(10));
    ASSERT_EQ(textActions.runs.size(), 1);

    int completions = 0;
    controller->performTextAction(TextAction::convert, std::nullopt, [&completions] { ++completions; });
    EXPECT_EQ(completions, 1) << "refused at once";
    EXPECT_TRUE(controller->handleEvent(caps()));
    EXPECT_EQ(statuses(), (QList<int>{0, 4, 4}));
    EXPECT_EQ(log->withEvent(QStringLiteral("actionIgnored")).size(), 2);

    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(textActions.runs.size(), 1);
    EXPECT_EQ(field.document()->text(), QStringLiteral("你好"));
    EXPECT_EQ(events(), QStringList{"convert succeeded unknown under_500ms"}) << "no event for a refusal";
}

TEST_F(TextActionRunTest, AnActionStartsFromTheSettingsTheFocusReadWithoutTouchingTheKeychain)
{
    auto controller = makeController(field);
    clock.runDue();
    show(field, QStringLiteral("ni hao"));
    keychain.clearCalls();
    EXPECT_TRUE(controller->handleEvent(caps()));
    clock.advance(std::chrono::seconds(1));
    ASSERT_EQ(field.document()->text(), QStringLiteral("你好"));
    ASSERT_EQ(textActions.runs.size(), 1);
    EXPECT_EQ(textActions.runs[0].settings.settings.apiKey, QStringLiteral("sk-test-key"));
    // So do the actions after it: handing the settings to one action leaves
    // them kept for the next.
    for (const QString &typed : {QStringLiteral("xie xie"), QStringLiteral("zai jian")}) {
        show(field, typed);
        EXPECT_TRUE(controller->handleEvent(caps()));
        clock.advance(std::chrono::seconds(1));
    }
    EXPECT_EQ(keychain.calls().size(), 0);
    ASSERT_EQ(textActions.runs.size(), 3);
    EXPECT_EQ(textActions.runs[2].settings.settings.apiKey, QStringLiteral("sk-test-key"));

    // The next focus reads again, once, without blocking.
    controller->deactivate();
    controller->activate();
    clock.runDue();
    EXPECT_EQ(keychain.asyncBatchCount(), 1);
    EXPECT_EQ(keychain.blockingReadCount(), 0);
}

// The application saves, then posts the settings-changed notification: the
// next trigger works with what it saved, however soon it comes, and a burst
// of notifications costs one read.
TEST_F(TextActionRunTest, SettingsChangedInTheApplicationReachTheNextTrigger)
{
    auto controller = makeController(field);
    clock.runDue();
    const auto convert = [&](const QString &typed) {
        show(field, typed);
        EXPECT_TRUE(controller->handleEvent(caps()));
        clock.advance(std::chrono::seconds(1));
    };
    convert(QStringLiteral("ni hao"));

    AISettings changed = AISettings::load(context);
    changed.apiKey = QStringLiteral("sk-changed-key");
    changed.model = QStringLiteral("changed-model");
    changed.save({}, context);
    notifications.deliver(kSettingsDidChangeNotificationName);
    convert(QStringLiteral("xie xie"));

    changed.serviceMode = ServiceMode::quillCard;
    changed.save({}, context);
    keychain.clearCalls();
    for (int i = 0; i < 1000; ++i)
        notifications.deliver(kSettingsDidChangeNotificationName);
    clock.advance(ActionSettingsCache::kQuietPeriod);
    EXPECT_EQ(keychain.asyncBatchCount(), 1);
    convert(QStringLiteral("zai jian"));

    ASSERT_EQ(textActions.runs.size(), 2);
    EXPECT_EQ(textActions.runs[0].settings.settings.apiKey, QStringLiteral("sk-test-key"));
    EXPECT_EQ(textActions.runs[1].settings.settings.apiKey, QStringLiteral("sk-changed-key"));
    EXPECT_EQ(textActions.runs[1].settings.settings.model, QStringLiteral("changed-model"));
    // Managed without a credential: refused, from the settings saved last.
    EXPECT_EQ(statuses().constLast(), ActionStatus::setup);
}

// Another program changed the stored settings and posted no notification (a
// sign-in or sign-out made elsewhere): the read at the next focus finds it.
TEST_F(TextActionRunTest, AChangeWithoutANotificationReachesTheNextFocus)
{
    auto controller = makeController(field);
    clock.runDue();
    const auto convertAfterFocus = [&](const QString &typed) {
        controller->deactivate();
        controller->activate();
        clock.runDue();
        show(field, typed);
        EXPECT_TRUE(controller->handleEvent(caps()));
        clock.advance(std::chrono::seconds(1));
    };
    AISettings changed = AISettings::load(context);
    changed.apiKey = QStringLiteral("sk-other-key");
    changed.save({}, context);
    convertAfterFocus(QStringLiteral("ni hao"));
    changed.apiKey.clear();
    changed.save({}, context);
    convertAfterFocus(QStringLiteral("xie xie"));

    ASSERT_EQ(textActions.runs.size(), 1);
    EXPECT_EQ(textActions.runs[0].settings.settings.apiKey, QStringLiteral("sk-other-key"));
    EXPECT_EQ(statuses().constLast(), ActionStatus::setup) << "the key is gone";
}

// A renewal in this process stored a new managed credential: the next action
// carries it, and the client policy the application stored counts too.
TEST_F(TextActionRunTest, ARenewedCredentialIsUsedFromTheNextActionOn)
{
    AISettings managed = AISettings::load(context);
    managed.serviceMode = ServiceMode::quillCard;
    managed.save({}, context);
    const auto credential = [this](const QString &key) {
        return ManagedInferenceCredential{QStringLiteral("https://gw.example.test/v1"), key, QStringLiteral("m"),
                                          clock.now().addDays(1), clock.now().addDays(1), QStringLiteral("c")};
    };
    ASSERT_TRUE(saveKeychainCodable(keychain, KeychainItems::managedInference, credential(QStringLiteral("gw-old"))));
    auto controller = makeController(field);
    clock.runDue();
    const auto convert = [&] {
        show(field, QStringLiteral("ni hao"));
        EXPECT_TRUE(controller->handleEvent(caps()));
        clock.advance(std::chrono::seconds(1));
    };
    convert();

    const QString renewedKey = QStringLiteral("gw-renewed");
    RefreshGate::Operation renewal = [this, renewed = credential(renewedKey)] { return store(&keychain, renewed); };
    ASSERT_TRUE(runTask(refreshGate.run(renewal)));
    convert();
    convert();

    ASSERT_EQ(textActions.runs.size(), 3);
    EXPECT_EQ(textActions.runs[0].settings.managedCredential->apiKey, QStringLiteral("gw-old"));
    EXPECT_EQ(textActions.runs[1].settings.managedCredential->apiKey, renewedKey);
    EXPECT_EQ(textActions.runs[2].settings.managedCredential->apiKey, renewedKey);
}

TEST_F(TextActionRunTest, AControllerThatGoesMidActionOnlyCompletes)
{
    auto controller = makeController(field);
    show(field, QStringLiteral("ni hao"));
    int completions = 0;
    controller->performTextAction(TextAction::convert, std::nullopt, [&completions] { ++completions; });
    clock.advance(milliseconds(10));
    controller.reset();
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(field.document()->text(), QStringLiteral("ni hao"));
    EXPECT_TRUE(events().isEmpty());
}

TEST_F(TextActionRunTest, FocusOnAnotherFieldWhenTheAnswerComesWritesNothingAnywhere)
{
    FakeTextClient other{clock, QStringLiteral("/ic/2")};
    auto controller = makeController(field);
    auto otherController = makeController(other);
    show(field, QStringLiteral("ni hao"));
    show(other, QStringLiteral("draft"));
    controller->activate();
    EXPECT_TRUE(controller->handleEvent(caps()));
    clock.advance(milliseconds(10));

    controller->deactivate();
    field.setFocused(false);
    otherController->activate();
    clock.advance(std::chrono::seconds(1));

    EXPECT_EQ(field.document()->text(), QStringLiteral("ni hao"));
    EXPECT_EQ(other.document()->text(), QStringLiteral("draft"));
    EXPECT_TRUE(other.calls().filter(QStringLiteral("insertText")).isEmpty());
    EXPECT_EQ(statuses().last(), 5);
    EXPECT_EQ(events(), QStringList{"convert blocked unknown under_500ms"});
    EXPECT_FALSE(controller->isTextActionInFlight());
}

TEST_F(TextActionRunTest, ConsentGivenInTheAlertConvertsWhatWasCapturedOnceTheFieldShowsItAgain)
{
    // The alert takes the focus and gives it back once answered. Over IBus
    // a Qt field also resets its input context as it loses the focus, and a
    // field whose text is as it last reported says nothing when asked.
    using Step = std::function<void(TextActionRunTest &, QuillvaneInputController &)>;
    const Step loseFocus = [](TextActionRunTest &t, QuillvaneInputController &c) {
        t.field.setFocused(false);
        c.deactivate();
    };
    const Step loseFocusAfterReset = [loseFocus](TextActionRunTest &t, QuillvaneInputController &c) {
        c.handleEvent(pointerDown());
        loseFocus(t, c);
    };
    const Step regainFocus = [](TextActionRunTest &t, QuillvaneInputController &c) {
        t.field.setFocused(true);
        c.activate();
    };
    const struct Case {
        const char *name;
        Step onOpen;
        // What happens 300 ms into the alert.
        Step meanwhile;
        Step onClose;
        QString fieldAfter;
        QStringList events;
        // The field's focus-out reaches us only after the answer (it comes
        // through the daemon, the alert is ours): `late` steps 1 ms after it,
        // and the focus back once the service has answered.
        Step late = {};
    } cases[] = {
        {"GTK 3", loseFocus, {}, regainFocus, "你好", {"convert succeeded unknown under_500ms"}},
        {"Qt", loseFocusAfterReset, {}, regainFocus, "你好", {"convert succeeded unknown under_500ms"}},
        {"the focus-out once the alert is gone",
         {},
         {},
         [loseFocusAfterReset, regainFocus](TextActionRunTest &t, QuillvaneInputController &c) {
             loseFocusAfterReset(t, c);
             regainFocus(t, c);
         },
         "你好",
         {"convert succeeded unknown under_500ms"}},
        {"the focus-out while the text is out", {}, {}, {}, "你好", {"convert succeeded unknown under_500ms"},
         [loseFocusAfterReset, regainFocus](TextActionRunTest &t, QuillvaneInputController &c) {
             loseFocusAfterReset(t, c);
             t.clock.postAfter(milliseconds(150), [&t, &c, regainFocus] { regainFocus(t, c); });
         }},
        // Qt's window keeps the focus over an alert closed at once.
        {"no focus change at all", {}, {}, {}, "你好", {"convert succeeded unknown under_500ms"}},
        {"the user clicked into the field and typed meanwhile",
         loseFocusAfterReset,
         [regainFocus](TextActionRunTest &t, QuillvaneInputController &c) {
             regainFocus(t, c);
             c.handleEvent(pointerDown());
             t.type(c, t.field, QStringLiteral(" ma"));
         },
         {},
         "ni hao ma",
         {"convert blocked unknown unknown"}},
        {"the application changed the text meanwhile",
         loseFocus,
         {},
         [regainFocus](TextActionRunTest &t, QuillvaneInputController &c) {
             t.field.setDocument(QStringLiteral("wo hao"), 6);
             regainFocus(t, c);
         },
         "wo hao",
         {"convert blocked unknown unknown"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AIDataConsent::revoke(context);
        textActions.reset();
        analyticsClient.clearCalls();
        log->clear();
        FakeTextClient other{clock, QStringLiteral("/ic/2")};
        auto otherController = makeController(other);
        auto controller = makeController(field);
        field.setDocument(QString(), 0);
        field.setCaretRectangle(QRect(300, 200, 2, 18));
        type(*controller, field, QStringLiteral("ni hao"));
        consent.takesFocus = true;
        consent.onOpen = [&] {
            if (c.onOpen)
                c.onOpen(*this, *controller);
            if (c.meanwhile)
                clock.postAfter(milliseconds(300), [&] { c.meanwhile(*this, *controller); });
        };
        consent.onClose = [&] {
            if (c.onClose)
                c.onClose(*this, *controller);
            if (c.late)
                clock.postAfter(milliseconds(1), [&] { c.late(*this, *controller); });
        };

        EXPECT_TRUE(controller->handleEvent(caps()));
        clock.advance(milliseconds(10));
        ASSERT_TRUE(consent.isOpen());
        EXPECT_EQ(controller->state().typing.buffer(), QStringLiteral("ni hao")) << "the alert's focus change is ours";
        // Nowhere does an action start while the alert is open.
        EXPECT_TRUE(otherController->handleEvent(caps()));
        EXPECT_EQ(statuses().last(), 4);

        clock.advance(std::chrono::seconds(5));
        EXPECT_TRUE(AIDataConsent::isGranted(context));
        const bool converted = c.fieldAfter == QStringLiteral("你好");
        ASSERT_EQ(textActions.runs.size(), converted ? 1 : 0) << "a text the field no longer shows is not sent";
        if (converted)
            EXPECT_EQ(textActions.runs[0].text, QStringLiteral("ni hao"));
        else
            EXPECT_EQ(statuses().last(), 5);
        EXPECT_EQ(field.document()->text(), c.fieldAfter);
        EXPECT_TRUE(other.calls().filter(QStringLiteral("insertText")).isEmpty());
        EXPECT_EQ(events(), c.events);
        EXPECT_FALSE(controller->isTextActionInFlight());
        controller.reset();
        otherController.reset();
        field.setFocused(true);
        consent.onOpen = nullptr;
        consent.onClose = nullptr;
        consent.takesFocus = false;
    }
}

TEST_F(TextActionRunTest, ConsentGivenButTheFocusNeverComingBackSendsNothing)
{
    AIDataConsent::revoke(context);
    auto controller = makeController(field);
    show(field, QStringLiteral("ni hao"));
    consent.onOpen = [&] { controller->deactivate(); };
    int completions = 0;
    controller->performTextAction(TextAction::convert, std::nullopt, [&completions] { ++completions; });
    clock.advance(std::chrono::seconds(10));
    EXPECT_TRUE(textActions.runs.isEmpty());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(events(), QStringList{"convert blocked unknown unknown"});
}

TEST_F(TextActionRunTest, AnExplanationGoesToThePanelAtTheCaret)
{
    auto controller = makeController(field);
    show(field, QStringLiteral("ni hao ma"));
    textActions.answer = TextActionResult{QStringLiteral("A greeting."), TextActionRoute::modelAnswer, 1, 1, 1};
    controller->performTextAction(TextAction::explain, std::nullopt);
    clock.advance(std::chrono::seconds(1));
    ASSERT_EQ(textActions.runs.size(), 1);
    EXPECT_EQ(textActions.runs[0].text, QStringLiteral("ni hao ma"));
    EXPECT_FALSE(textActions.runs[0].context) << "only a conversion gets context";
    ASSERT_EQ(panels.explanationWindows.size(), 1);
    EXPECT_TRUE(panels.explanationWindows[0]->isVisible());
    EXPECT_EQ(panels.explanationWindows[0]->text(), QStringLiteral("A greeting."));
    EXPECT_EQ(field.document()->text(), QStringLiteral("ni hao ma"));
    EXPECT_EQ(statuses(), (QList<int>{0, 1}));
    EXPECT_EQ(events(), QStringList{"explain succeeded unknown under_500ms"});
}

// The request leaves first; the start of the action and the lock badge
// follow at the loop's next turn, and the lock stands while the text is out.
// A request that has already failed by then shows no lock.
TEST_F(TextActionRunTest, TheBadgesFollowTheRequestAndTheLockStandsWhileASecretLikeTextIsOut)
{
    const auto lockShown = [this] {
        return std::any_of(panels.badgeWindows.cbegin(), panels.badgeWindows.cend(), [](const FakeBadgeWindow *badge) {
            return badge->isVisible() && badge->image().symbol == QStringLiteral("lock.fill");
        });
    };
    auto controller = makeController(field);
    show(field, QStringLiteral("key sk-proj-abcdefghijklmnopqrstuvwxyz0123456789"));
    QList<int> statusesAtRequest{-1};
    bool lockAtRequest = true;
    textActions.onRun = [&] {
        statusesAtRequest = statuses();
        lockAtRequest = lockShown();
    };
    controller->performTextAction(TextAction::convert, std::nullopt);
    clock.advance(milliseconds(10));
    ASSERT_EQ(textActions.runs.size(), 1);
    EXPECT_TRUE(statusesAtRequest.isEmpty());
    EXPECT_FALSE(lockAtRequest);
    EXPECT_EQ(statuses(), QList<int>{0});
    EXPECT_TRUE(lockShown());
    clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(lockShown());
    EXPECT_EQ(statuses(), (QList<int>{0, 1}));

    // Failed at once: its lock badge would never be made.
    FakeTextClient other(clock, QStringLiteral("/ic/other"));
    auto failing = makeController(other);
    show(other, QStringLiteral("key sk-proj-abcdefghijklmnopqrstuvwxyz0123456789"));
    log->clear();
    const qsizetype windowsBefore = panels.badgeWindows.size();
    textActions.latency = milliseconds(0);
    textActions.answer = std::unexpected(AIClientFailure(HttpError{HttpErrorKind::cannotConnect, {}}));
    failing->performTextAction(TextAction::convert, std::nullopt);
    clock.advance(milliseconds(10));
    EXPECT_EQ(textActions.runs.size(), 2);
    for (qsizetype i = windowsBefore; i < panels.badgeWindows.size(); ++i)
        EXPECT_NE(panels.badgeWindows[i]->image().symbol, QStringLiteral("lock.fill"));
    EXPECT_EQ(statuses(), (QList<int>{0, 9}));
}

// The consent is kept between actions and read again once the shared suite
// changed: a revocation by another program is heeded at the next trigger.
TEST_F(TextActionRunTest, TheConsentIsReadAgainOnlyAfterTheSharedSuiteChanged)
{
    const auto consentReads = [this] {
        const QList<FakePreferenceCall> calls = suites.sharedSuite()->calls();
        return std::count_if(calls.cbegin(), calls.cend(),
                             [](const FakePreferenceCall &call) { return call.key == AIDataConsent::kVersionKey; });
    };
    auto controller = makeController(field);
    // Failed actions write nothing back, so nothing else moves the suite.
    textActions.answer = std::unexpected(AIClientFailure(HttpError{HttpErrorKind::cannotConnect, {}}));
    EXPECT_EQ(convertNiHao(*controller), 1);
    suites.sharedSuite()->clearCalls();
    EXPECT_EQ(convertNiHao(*controller), 1);
    EXPECT_EQ(consentReads(), 0) << "read again although nothing changed";
    EXPECT_EQ(textActions.runs.size(), 2);

    suites.sharedSuite()->remove(AIDataConsent::kVersionKey);
    consent.answer = false;
    log->clear();
    EXPECT_EQ(convertNiHao(*controller), 1);
    EXPECT_EQ(consent.asked, 1);
    EXPECT_EQ(textActions.runs.size(), 2) << "sent without consent";
    EXPECT_EQ(statuses(), (QList<int>{0, 13}));

    AIDataConsent::grant(context);
    EXPECT_EQ(convertNiHao(*controller), 1);
    EXPECT_EQ(consent.asked, 1);
    EXPECT_EQ(textActions.runs.size(), 3);
}

} // namespace
} // namespace quill::test
