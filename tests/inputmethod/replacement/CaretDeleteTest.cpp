// Caret-delete replacements, which only fields that report no text get
// (terminals, XIM clients): the paced BackSpaces, the polls, the commit once
// the keys have settled, every way a job ends, and the put-back that needs
// no report. A field that reports its text never gets our keys.

#include "tests/inputmethod/replacement/ReplacementFixture.h"

namespace quill::test {
namespace {

using KeyMode = FakeTextClient::KeyMode;
using ReportMode = FakeTextClient::ReportMode;

// Runs caret-delete jobs through the engine and client that the base fixture supplies. Each test
// builds a capture with keysOnlyCapture(), starts a request and steps the clock, then compares the
// keys posted, the field's real text and the log.
class CaretDeleteTest : public ReplacementFixture {
protected:
    // A field that shows `before` + `typed` + `after` with the caret after
    // `typed` but reports none of it; the capture rests on the mirror.
    CapturedText keysOnlyCapture(const QString &before, const QString &typed, const QString &after = {})
    {
        // The order counts: the field gets its text and caret first, then stops reporting them,
        // and the mirror is set last, so the typed run is known from the mirror alone.
        show(before + typed + u'|' + after);
        client.clearDocument();
        setMirror(typed);
        const TextCapture reader = capture();
        const std::optional<CapturedText> captured = reader.captureTypedBuffer(reader.selection());
        EXPECT_TRUE(captured) << "a capture of the typed text";
        // A function that returns a value cannot use ASSERT, so a missing capture is recorded as a
        // failure and the test goes on with an empty one.
        return captured.value_or(CapturedText{});
    }
    // The status of every replacement line that contains "restored", one entry for each put-back
    // logged.
    QStringList putBack() { return events(QStringLiteral("replacement"), QStringLiteral("status")).filter(QStringLiteral("restored")); }
};

// Key n goes out at 4 × (n - 1) ms: the first at once, the ninth at 32 ms and the tenth at 36 ms.
// That is why 35 ms shows nine keys and one more millisecond shows ten.
TEST_F(CaretDeleteTest, OneBackSpacePerCharacterFourMillisecondsApartThenTheCommitOnceTheyHaveSettled)
{
    // Ten characters in sixteen UTF-16 units: a skin-toned emoji and a flag
    // are one BackSpace each.
    const QString typed = QStringLiteral("nihao\U0001F44D\U0001F3FD\U0001F1E8\U0001F1F3ok!");
    const CapturedText captured = keysOnlyCapture(QStringLiteral("say "), typed);
    start(request(captured, QStringLiteral("你好")));
    clock.runDue();
    EXPECT_EQ(outcome, ReplacementOutcome::pending) << "nothing to wait for in a field that reports no text";
    EXPECT_EQ(keysPosted(), 1);
    clock.advance(35ms);
    EXPECT_EQ(keysPosted(), 9);
    clock.advance(1ms);
    EXPECT_EQ(keysPosted(), 10);
    EXPECT_EQ(field(), QStringLiteral("say "));
    // The quiet period runs from the last key. One millisecond short of it nothing may be
    // committed, since a BackSpace the field applied after the commit would eat the new text.
    clock.advance(CaretDeletePolicy::kQuietPeriod - 1ms);
    EXPECT_TRUE(commits().isEmpty()) << "not while the keys may still be queued";
    clock.advance(1s);
    EXPECT_EQ(field(), QStringLiteral("say 你好"));
    EXPECT_EQ(keysPosted(), 10);
    EXPECT_EQ(events(QStringLiteral("replacement"), QStringLiteral("deleteCount")).first(), QStringLiteral("10"));
    EXPECT_EQ(events(QStringLiteral("replacementDeletionSettled"), QStringLiteral("evidence")),
              QStringList{QStringLiteral("queueSettledSelectionInvalid")});
    EXPECT_EQ(finished, QStringList{QStringLiteral("succeeded")});
    EXPECT_EQ(observer.statuses, QList<quint8>{1});
    EXPECT_EQ(record().caretDeleteSent, 1);
    EXPECT_EQ(engine.pendingTypedBufferReplacement(), std::nullopt);
}

// Sets up everything that might tempt the engine into sending keys, then expects a range write
// with none posted.
TEST_F(CaretDeleteTest, AFieldThatReportsItsTextNeverGetsKeys)
{
    // As GTK 3 was seen to: forwarded keys applied later without a report,
    // commits at once, reports only while it handles a key of its own. A
    // learned preference for keys changes nothing.
    client.setBundleIdentifier(QStringLiteral("gtk3-im:gedit"));
    client.setKeyMode(KeyMode::queue, 30ms);
    client.setReportMode(ReportMode::onOwnKey);
    HostPolicyRecord keys = record();
    // Taken after the bundle identifier is set, so the preference is saved under the key of the
    // field being tested.
    keys.surfaceKey = client.hostIdentifier().surfaceKey();
    keys.preferredReplace = HostReplaceMode::caretDelete;
    keys.caretDeleteLikely = true;
    keys.confidence = 1;
    policies.save(keys);
    show("say |");
    setMirror(QString());
    client.typeByUser(QStringLiteral("nihao"));
    state.typing.track(InputEvent{InputEventKind::keyDown, VirtualKey::noKey, 0, QStringLiteral("nihao")}, false);
    EXPECT_FALSE(client.selectedRange()) << "its last report came before the last key";
    client.handlesOwnKey(); // the trigger: its report shows the typed text
    const std::optional<CapturedText> captured = captureForConvert();
    ASSERT_TRUE(captured);
    // Swaps just the typed word inside the captured target, so the expected field is right whether
    // the capture took in "say " or not.
    const QString result = QString(captured->conversionTarget).replace(QStringLiteral("nihao"), QStringLiteral("你好"));
    EXPECT_EQ(replace(request(*captured, result)), ReplacementOutcome::succeeded);
    EXPECT_EQ(field(), QStringLiteral("say 你好"));
    EXPECT_EQ(keysPosted(), 0);
    EXPECT_EQ(observer.statuses.last(), 8) << "written by range; this field never reports after our writes";
}

// The five keys of the first job went out between 0 and 16 ms, so at 30 ms it is waiting to
// commit. The refusal must leave that wait alone: the second request fails with status 7, and the
// first still writes its text.
TEST_F(CaretDeleteTest, ASecondJobIsRefusedAndTheFirstGoesOn)
{
    const CapturedText captured = keysOnlyCapture(QStringLiteral("say "), QStringLiteral("nihao"));
    start(request(captured, QStringLiteral("你好")));
    clock.runDue();
    EXPECT_EQ(outcome, ReplacementOutcome::pending);

    clock.advance(30ms);
    start(request(captured, QStringLiteral("你好")));
    clock.runDue();
    EXPECT_EQ(outcome, ReplacementOutcome::failed);
    EXPECT_EQ(observer.statuses, QList<quint8>{7});
    EXPECT_EQ(events(QStringLiteral("replacementCancelled"), QStringLiteral("reason")),
              QStringList{QStringLiteral("syntheticEventSourceUnavailable")});

    clock.advance(2s);
    EXPECT_EQ(field(), QStringLiteral("say 你好")) << "the first job";
    EXPECT_EQ(finished, QStringList{QStringLiteral("succeeded")});
}

// Each case stops the job at 8 ms, when keys have gone out at 0, 4 and 8 ms. "nihao" has shrunk to
// "ni", and the engine must return "hao" without any report to tell it what was lost.
TEST_F(CaretDeleteTest, AJobThatEndsAfterItsKeysPutsWhatTheyDeletedBackWithoutAReport)
{
    const struct {
        const char *name;
        std::function<void()> end;
        std::chrono::milliseconds focusBackAfter;
        const char *shows;
    } cases[] = {
        // A click: the job ends with five of its keys out.
        {"a reset", [this] { state.typing.reset(QStringLiteral("pointer input")); }, 0ms,
         "say nihao ok"},
        // The focus went elsewhere: the deleted run goes back once it returns.
        {"the focus moving away",
         [this] {
             // Focus is dropped before the cancel, so the job ends while there is no focused field
             // to write into and the put-back has to wait.
             client.setFocused(false);
             engine.cancelPendingTypedReplacement(QStringLiteral("serverDeactivated"));
         },
         3s, "say nihao ok"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        finished.clear();
        log->clear();
        const CapturedText captured = keysOnlyCapture(QStringLiteral("say "), QStringLiteral("nihao"), QStringLiteral(" ok"));
        // The client counts keys over both cases, so each case measures from its own start.
        const int keysBefore = keysPosted();
        start(request(captured, QStringLiteral("你好")));
        clock.runDue();
        clock.advance(8ms);
        EXPECT_EQ(keysPosted() - keysBefore, 3) << "three keys of this job out";
        EXPECT_EQ(field(), QString::fromLatin1(c.shows).replace(QStringLiteral("nihao"), QStringLiteral("ni")));
        c.end();
        EXPECT_FALSE(engine.pendingTypedBufferReplacement());
        clock.advance(c.focusBackAfter);
        client.setFocused(true);
        // Keeps the field silent after focus returns, so the put-back cannot lean on a fresh
        // report.
        client.clearDocument();
        clock.advance(1s);
        EXPECT_EQ(field(), QString::fromLatin1(c.shows)) << "the run the keys deleted, back at the caret";
        EXPECT_EQ(putBack().size(), 1);
        // Putting the text back does not turn the job into a success.
        EXPECT_EQ(finished, QStringList{QStringLiteral("failed")});
    }
}

// With no text to compare, the caret's place on screen is the evidence left. The capture is made
// with the caret at (40, 10); once it stands at (90, 30) the request is blocked before any key.
TEST_F(CaretDeleteTest, WithoutReadableTextACaretThatMovedSinceTheCaptureStopsTheJob)
{
    client.setCaretRectangle(QRect(40, 10, 2, 16));
    const CapturedText captured = keysOnlyCapture(QStringLiteral("$ "), QStringLiteral("nihao"));
    // The range counts from the start of the typed text, not of the field, where "nihao" would
    // begin at 2.
    EXPECT_EQ(captured.replacementRange, (TextRange{0, 5})) << "a field that reports no text";
    const ReplacementRequest moved = request(captured, QStringLiteral("你好"));
    client.setCaretRectangle(QRect(90, 30, 2, 16));
    EXPECT_EQ(replace(moved), ReplacementOutcome::blocked);
    EXPECT_EQ(observer.statuses.last(), 5);
    EXPECT_EQ(keysPosted(), 0);
}

// An empty run posts no BackSpace, so no last key ever starts the settling. The 2 s limit is what
// ends the job: still pending at 1999 ms, gone at 2000 ms.
TEST_F(CaretDeleteTest, AJobWithNothingToDeleteEndsByItsWatchdog)
{
    client.clearDocument();
    CapturedText empty = CapturedText::plain(QString(), {0, 0}, HostCaptureMode::typedBuffer);
    empty.typedBufferGeneration = state.typing.generation();
    empty.typedBufferSelection = TextRange{0, 0};
    start(request(empty, QStringLiteral("你好")));
    clock.advance(2s - 1ms);
    EXPECT_TRUE(engine.pendingTypedBufferReplacement());
    clock.advance(1ms);
    EXPECT_FALSE(engine.pendingTypedBufferReplacement());
    EXPECT_EQ(keysPosted(), 0);
    EXPECT_EQ(events(QStringLiteral("replacement"), QStringLiteral("reason")).last(),
              QStringLiteral("finishEventTimeout"));
    EXPECT_EQ(events(QStringLiteral("replacement"), QStringLiteral("cancelling")).filter(QStringLiteral("true")).size(), 1)
        << "the watchdog says it cancels";
}

// The first key is tried while the job is being started, so its failure is logged ahead of the
// line that says the job was queued. No key went out, so no put-back line follows.
TEST_F(CaretDeleteTest, AKeyThatCannotBeMadeEndsTheJobBeforeItIsReportedQueued)
{
    client.setAcceptsKeys(false);
    const CapturedText captured = keysOnlyCapture(QStringLiteral("say "), QStringLiteral("nihao"));
    start(request(captured, QStringLiteral("你好")));
    clock.advance(1s);
    QStringList order;
    for (const LogRecord &line : log->withEvent(QStringLiteral("replacement")))
        order.append(line.value(QStringLiteral("status")));
    EXPECT_EQ(order, (QStringList{QStringLiteral("failed"), QStringLiteral("queued")})) << "nothing to put back";
    EXPECT_EQ(field(), QStringLiteral("say nihao"));
}

// The first job posts keys at 0 and 4 ms and is then stopped. The total of 2 + 3 shows that none
// of its remaining three steps ran later, neither in the idle second nor during the second job.
TEST_F(CaretDeleteTest, AnEndedJobsStepsDoNothing)
{
    const CapturedText first = keysOnlyCapture(QStringLiteral("say "), QStringLiteral("nihao"));
    start(request(first, QStringLiteral("你好")));
    clock.runDue();
    clock.advance(4ms);
    EXPECT_EQ(keysPosted(), 2);
    // The user clicked: the job ends, and its next BackSpace never goes out.
    state.typing.reset(QStringLiteral("pointer input"));
    EXPECT_FALSE(engine.pendingTypedBufferReplacement());
    clock.advance(1s);

    const CapturedText second = keysOnlyCapture(QStringLiteral("wo "), QStringLiteral("hao"));
    start(request(second, QStringLiteral("好")));
    clock.advance(5s);
    EXPECT_EQ(keysPosted(), 2 + 3);
    EXPECT_EQ(field(), QStringLiteral("wo 好"));
    EXPECT_EQ(finished, (QStringList{QStringLiteral("failed"), QStringLiteral("succeeded")}));
}

// At 5 ms two of five keys are out. The last goes at 16 ms, 11 ms later, and the quiet period
// counts from there: a reset one millisecond before its end is still absorbed, and at its end no
// longer.
TEST_F(CaretDeleteTest, ResetsWhileOurKeysAreInFlightOrSettlingAreTheirEcho)
{
    const CapturedText captured = keysOnlyCapture(QStringLiteral("say "), QStringLiteral("nihao"));
    // With no job running, a reset is the host's own and must be passed on.
    EXPECT_FALSE(engine.absorbsHostReset());
    start(request(captured, QStringLiteral("你好")));
    clock.runDue();
    clock.advance(5ms);
    EXPECT_TRUE(engine.absorbsHostReset()) << "keys still going out";
    clock.advance(11ms + CaretDeletePolicy::kQuietPeriod - 1ms);
    EXPECT_TRUE(engine.absorbsHostReset()) << "settling after the last key";
    clock.advance(1ms);
    EXPECT_FALSE(engine.absorbsHostReset());
}

TEST_F(CaretDeleteTest, ACommittedJobMarksTheParagraphWithTheTextItAccepted)
{
    // The mark keeps what went before the written text.
    std::optional<CapturedText> captured = keysOnlyCapture(QString(), QStringLiteral("shu ru ce shi"));
    captured->tracksAcceptedParagraph = true;
    captured->acceptancePrefix = QStringLiteral("Hi ");
    captured->acceptedParagraphRangeLocation = 0;
    // The action hears "pending" while the job's final result arrives separately in finished.
    EXPECT_EQ(replace(request(*captured, QStringLiteral("输入测试"))), ReplacementOutcome::pending);
    EXPECT_EQ(finished, QStringList{QStringLiteral("succeeded")});
    const std::optional<AcceptedParagraphMark> mark = state.acceptedParagraph(client.identity());
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->rangeLocation, 0);
    // The mark is the prefix carried by the capture followed by the written text. The prefix comes
    // from the capture, as this field reports nothing to read it from.
    EXPECT_EQ(mark->text, QStringLiteral("Hi 输入测试"));
}

} // namespace
} // namespace quill::test
