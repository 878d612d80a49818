// Caret-delete replacements: the paced BackSpaces, the polls and their
// evidence, the commit, and every way a job ends.

#include "tests/inputmethod/replacement/ReplacementFixture.h"

namespace quill::test {
namespace {

using KeyMode = FakeTextClient::KeyMode;
using ReportMode = FakeTextClient::ReportMode;

class CaretDeleteTest : public ReplacementFixture { };

TEST_F(CaretDeleteTest, OneBackSpacePerCharacterFourMillisecondsApartThenTheFirstPoll)
{
    // Ten characters in sixteen UTF-16 units: a skin-toned emoji and a flag
    // are one BackSpace each.
    const QString typed = QStringLiteral("nihao\U0001F44D\U0001F3FD\U0001F1E8\U0001F1F3ok!");
    const CapturedText captured = typedCapture(QStringLiteral("say "), typed);
    start(request(captured, QStringLiteral("你好")));
    EXPECT_EQ(outcome, std::nullopt);
    clock.advance(ReplacementEngine::kGracePeriod);
    EXPECT_EQ(outcome, ReplacementOutcome::pending);
    EXPECT_EQ(keysPosted(), 1);
    clock.advance(35ms);
    EXPECT_EQ(keysPosted(), 9);
    clock.advance(1ms);
    EXPECT_EQ(keysPosted(), 10);
    EXPECT_EQ(field(), QStringLiteral("say "));
    clock.advance(19ms);
    EXPECT_TRUE(commits().isEmpty()) << "the first poll comes 20 ms after the last key";
    clock.advance(1ms);
    EXPECT_EQ(field(), QStringLiteral("say 你好"));
    EXPECT_EQ(keysPosted(), 10);
    // The host showed the deletes on the first poll: committed at once.
    EXPECT_TRUE(log->withEvent(QStringLiteral("replacementDeletionSettled")).isEmpty());
    EXPECT_EQ(events(QStringLiteral("replacement"), QStringLiteral("deleteCount")).first(), QStringLiteral("10"));
    clock.advance(1s);
    EXPECT_EQ(finished, QStringList{QStringLiteral("succeeded")});
    EXPECT_EQ(observer.statuses, QList<quint8>{1});
    EXPECT_EQ(record().caretDeleteSent, 1);
    EXPECT_EQ(engine.pendingTypedBufferReplacement(), std::nullopt);
}

TEST_F(CaretDeleteTest, AHostThatIgnoresTheKeysIsLeftAsItWas)
{
    const struct {
        int length;
        std::chrono::milliseconds endsBy;
        const char *reason;
    } cases[] = {
        // After the grace period: the keys, the first poll and a hundred more.
        {10, 50ms + 9 * 4ms + 20ms + 100 * 10ms, "caretWaitingSourceStillPresent"}, // the polls give up first
        {2000, 50ms + 9000ms, "finishEventTimeout"}, // the watchdog first
    };
    for (const auto &c : cases) {
        FakeTextClient host(clock, QStringLiteral("/ic/2"));
        InputContextState context;
        RecordingObserver badges;
        ReplacementEngine writer({host, context, policies, clock, clock, badges});
        host.setKeyMode(KeyMode::ignore);
        const QString typed(c.length, u'a');
        host.setDocument(typed, typed.size());
        context.typing.track(InputEvent{InputEventKind::keyDown, VirtualKey::noKey, 0, typed}, false);
        const std::optional<CapturedText> captured =
            TextCapture(host, context, policies).captureText(TextAction::convert);
        ASSERT_TRUE(captured);
        log->clear();
        ReplacementRequest request;
        request.captured = *captured;
        request.result = QStringLiteral("x");
        writer.applyReplacement(request);
        clock.advance(c.endsBy - 1ms);
        EXPECT_TRUE(writer.pendingTypedBufferReplacement()) << c.length;
        clock.advance(1ms);
        EXPECT_FALSE(writer.pendingTypedBufferReplacement()) << c.length;
        EXPECT_EQ(events(QStringLiteral("replacement"), QStringLiteral("reason")).last(),
                  QString::fromLatin1(c.reason));
        EXPECT_EQ(badges.statuses, QList<quint8>{7});
        EXPECT_EQ(host.document()->text(), typed) << "nothing deleted, nothing committed";
        EXPECT_TRUE(host.calls().filter(QStringLiteral("insertText")).isEmpty());
    }
}

TEST_F(CaretDeleteTest, ASecondJobIsRefusedAndTheFirstGoesOn)
{
    client.setKeyMode(KeyMode::queue, 500ms);
    const CapturedText captured = typedCapture(QStringLiteral("say "), QStringLiteral("nihao"));
    start(request(captured, QStringLiteral("你好")));
    clock.advance(ReplacementEngine::kGracePeriod);
    EXPECT_EQ(outcome, ReplacementOutcome::pending);

    // The field still shows the text: the keys wait in its queue.
    clock.advance(100ms);
    start(request(captured, QStringLiteral("你好")));
    clock.advance(ReplacementEngine::kGracePeriod);
    EXPECT_EQ(outcome, ReplacementOutcome::failed);
    EXPECT_EQ(observer.statuses, QList<quint8>{7});
    EXPECT_EQ(events(QStringLiteral("replacementCancelled"), QStringLiteral("reason")),
              QStringList{QStringLiteral("syntheticEventSourceUnavailable")});

    clock.advance(2s);
    EXPECT_EQ(field(), QStringLiteral("say 你好")) << "the first job, once its keys landed";
    EXPECT_EQ(finished, QStringList{QStringLiteral("succeeded")});
}

TEST_F(CaretDeleteTest, TypingDuringTheJobFailsItAndPutsTheSourceBack)
{
    const CapturedText captured = typedCapture(QStringLiteral("say "), QStringLiteral("nihao"));
    start(request(captured, QStringLiteral("你好")));
    clock.advance(ReplacementEngine::kGracePeriod + 5ms);
    // A key of the user's that reached the mirror while ours were on their way.
    state.typing.track(InputEvent{InputEventKind::keyDown, VirtualKey::noKey, 0, QStringLiteral("x")}, false);
    clock.advance(1s);
    EXPECT_TRUE(
        events(QStringLiteral("replacement"), QStringLiteral("reason")).contains(QStringLiteral("generationGuard")));
    EXPECT_EQ(finished, QStringList{QStringLiteral("blocked")});
    EXPECT_EQ(observer.statuses, QList<quint8>{7});
    EXPECT_EQ(field(), QStringLiteral("say nihao")) << "the deleted source went back in";
    EXPECT_EQ(events(QStringLiteral("replacement"), QStringLiteral("status")).last(), QStringLiteral("restored"));

    // Evidence from the field itself outweighs the mirror: a capture that
    // did not rest on it goes on.
    show("say nihao|");
    CapturedText snapshot = CapturedText::plain(QStringLiteral("nihao"), {4, 5}, HostCaptureMode::paragraph);
    snapshot.documentSnapshotSelection = TextRange{9, 0};
    HostPolicyRecord noRanges = record();
    noRanges.surfaceKey = client.hostIdentifier().surfaceKey();
    noRanges.rangeWriteLikely = false;
    policies.save(noRanges);
    finished.clear();
    start(request(snapshot, QStringLiteral("你好")));
    clock.advance(ReplacementEngine::kGracePeriod + 5ms);
    state.typing.track(InputEvent{InputEventKind::keyDown, VirtualKey::noKey, 0, QStringLiteral("x")}, false);
    clock.advance(1s);
    EXPECT_EQ(events(QStringLiteral("replacementGenerationRelaxed"), QStringLiteral("evidence")),
              QStringList{QStringLiteral("caretReady")});
    EXPECT_EQ(field(), QStringLiteral("say 你好"));
    EXPECT_EQ(finished, QStringList{QStringLiteral("succeeded")});
}

TEST_F(CaretDeleteTest, AJobThatFailsAfterItsDeletesPutsTheSourceBackOnlyWhereTheFieldCanBeRead)
{
    // Keys land, the commit cannot: the focus went away in between.
    const CapturedText captured = typedCapture(QStringLiteral("say "), QStringLiteral("nihao"), QStringLiteral(" ok"));
    start(request(captured, QStringLiteral("你好")));
    clock.advance(ReplacementEngine::kGracePeriod + 16ms);
    EXPECT_EQ(keysPosted(), 5);
    engine.cancelPendingTypedReplacement(QStringLiteral("finishEventTimeout"));
    clock.advance(1s);
    EXPECT_EQ(field(), QStringLiteral("say nihao ok"));
    EXPECT_EQ(finished, QStringList{QStringLiteral("failed")});

    // Without readable text the same failure leaves the field alone: putting
    // text back could double it.
    FakeTextClient terminal(clock, QStringLiteral("/ic/2"));
    InputContextState context;
    ReplacementEngine writer({terminal, context, policies, clock, clock, observer});
    terminal.setDocument(QStringLiteral("$ nihao"), 7);
    terminal.clearDocument();
    context.typing.track(InputEvent{InputEventKind::keyDown, VirtualKey::noKey, 0, QStringLiteral("nihao")}, false);
    const std::optional<CapturedText> typed = TextCapture(terminal, context, policies).captureText(TextAction::convert);
    ASSERT_TRUE(typed);
    ReplacementRequest terminalRequest;
    terminalRequest.captured = *typed;
    terminalRequest.result = QStringLiteral("你好");
    writer.applyReplacement(terminalRequest);
    clock.advance(40ms);
    writer.cancelPendingTypedReplacement(QStringLiteral("finishEventTimeout"));
    clock.advance(1s);
    EXPECT_EQ(terminal.document()->text(), QStringLiteral("$ "));
    EXPECT_TRUE(terminal.calls().filter(QStringLiteral("insertText")).isEmpty());
}

TEST_F(CaretDeleteTest, WithoutReadableTextTheCommitWaitsForTheKeysToSettle)
{
    client.setDocument(QStringLiteral("$ nihao"), 7);
    client.clearDocument();
    client.setCaretRectangle(QRect(40, 10, 2, 16));
    setMirror(QStringLiteral("nihao"));
    const std::optional<CapturedText> captured = captureForConvert();
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->replacementRange, (TextRange{0, 5})) << "a field that reports no text";
    start(request(*captured, QStringLiteral("你好")));
    clock.runDue();
    EXPECT_EQ(outcome, ReplacementOutcome::pending) << "no text to wait for";
    clock.advance(16ms);
    EXPECT_EQ(keysPosted(), 5);
    clock.advance(CaretDeletePolicy::kQuietPeriod - 1ms);
    EXPECT_TRUE(commits().isEmpty()) << "not while the keys may still be queued";
    clock.advance(10ms);
    EXPECT_EQ(client.document()->text(), QStringLiteral("$ 你好"));
    clock.advance(1s);
    EXPECT_EQ(observer.statuses, QList<quint8>{1});
    EXPECT_EQ(record().caretDeleteSent, 1);

    // A click moved the caret since the capture: nothing is deleted.
    client.setDocument(QStringLiteral("$ nihao"), 7);
    client.clearDocument();
    setMirror(QStringLiteral("nihao"));
    const std::optional<CapturedText> again = captureForConvert();
    ASSERT_TRUE(again);
    const ReplacementRequest moved = request(*again, QStringLiteral("你好"));
    client.setCaretRectangle(QRect(90, 30, 2, 16));
    const int keys = keysPosted();
    EXPECT_EQ(replace(moved), ReplacementOutcome::blocked);
    EXPECT_EQ(observer.statuses.last(), 5);
    EXPECT_EQ(keysPosted(), keys);
}

TEST_F(CaretDeleteTest, AJobWithNothingToDeleteEndsByItsWatchdog)
{
    show("say |");
    ReplacementRequest empty =
        request(CapturedText::plain(QString(), {4, 0}, HostCaptureMode::paragraph), QStringLiteral("你好"));
    empty.captured.documentSnapshotSelection = TextRange{4, 0};
    HostPolicyRecord noRanges = record();
    noRanges.surfaceKey = client.hostIdentifier().surfaceKey();
    noRanges.rangeWriteLikely = false;
    policies.save(noRanges);
    start(empty);
    clock.advance(ReplacementEngine::kGracePeriod + 2s - 1ms);
    EXPECT_TRUE(engine.pendingTypedBufferReplacement());
    clock.advance(1ms);
    EXPECT_FALSE(engine.pendingTypedBufferReplacement());
    EXPECT_EQ(keysPosted(), 0);
    EXPECT_TRUE(client.calls().filter(QStringLiteral("textChanged(10)")).isEmpty()) << "no poll";
    EXPECT_EQ(events(QStringLiteral("replacement"), QStringLiteral("reason")).last(),
              QStringLiteral("finishEventTimeout"));
}

TEST_F(CaretDeleteTest, ACaptureReadBackReversedIsTypedAtTheCaretWithoutReadBack)
{
    CapturedText captured = typedCapture(QStringLiteral("say "), QStringLiteral("nihao"));
    captured.rangeEvidenceText = QStringLiteral("oahin");
    show("say oahin|");
    EXPECT_EQ(replace(request(captured, QStringLiteral("你好"))), ReplacementOutcome::pending);
    EXPECT_EQ(field(), QStringLiteral("say 你好"));
    EXPECT_EQ(events(QStringLiteral("replacementStrategy"), QStringLiteral("reason")),
              QStringList{QStringLiteral("reversedRangeReadback")});
    EXPECT_TRUE(log->withEvent(QStringLiteral("replacementVerification")).isEmpty());
    EXPECT_EQ(record().lastReason, QStringLiteral("typed_buffer_default")) << "hostDoesNotExposeReadback";
    EXPECT_EQ(observer.statuses, QList<quint8>{1});
}

TEST_F(CaretDeleteTest, AnEndedJobsStepsDoNothing)
{
    const CapturedText first = typedCapture(QStringLiteral("say "), QStringLiteral("nihao"));
    start(request(first, QStringLiteral("你好")));
    clock.advance(ReplacementEngine::kGracePeriod + 5ms);
    EXPECT_EQ(keysPosted(), 2);
    // The user clicked: the job ends, and its next BackSpace never goes out.
    state.typing.reset(QStringLiteral("pointer input"));
    EXPECT_FALSE(engine.pendingTypedBufferReplacement());

    const CapturedText second = typedCapture(QStringLiteral("wo "), QStringLiteral("hao"));
    start(request(second, QStringLiteral("好")));
    clock.advance(5s);
    EXPECT_EQ(keysPosted(), 2 + 3);
    EXPECT_EQ(field(), QStringLiteral("wo 好"));
    EXPECT_EQ(finished, (QStringList{QStringLiteral("failed"), QStringLiteral("succeeded")}));
}

TEST_F(CaretDeleteTest, ResetsWhileOurKeysAreInFlightOrSettlingAreTheirEcho)
{
    const CapturedText captured = typedCapture(QStringLiteral("say "), QStringLiteral("nihao"));
    EXPECT_FALSE(engine.absorbsHostReset());
    start(request(captured, QStringLiteral("你好")));
    clock.advance(ReplacementEngine::kGracePeriod + 5ms);
    EXPECT_TRUE(engine.absorbsHostReset()) << "keys still going out";
    clock.advance(11ms + CaretDeletePolicy::kQuietPeriod - 1ms);
    EXPECT_TRUE(engine.absorbsHostReset()) << "settling after the last key";
    clock.advance(1ms);
    EXPECT_FALSE(engine.absorbsHostReset());
}

TEST_F(CaretDeleteTest, AHostThatQueuesKeysAndCommitsAtOnceGetsTheCommitAfterItsKeys)
{
    // As GTK 3 was seen to: forwarded keys applied later, commits at once,
    // a reset after each key, reports only when asked.
    client.setBundleIdentifier(QStringLiteral("gtk3-im:gedit"));
    client.setKeyMode(KeyMode::queue, 30ms);
    client.setReportMode(ReportMode::onRequest);
    int resets = 0;
    client.setOnKeyApplied([&] {
        if (engine.absorbsHostReset())
            return;
        ++resets;
        state.typing.reset(QStringLiteral("pointer input"));
    });
    const CapturedText captured = typedCapture(QStringLiteral("say "), QStringLiteral("nihao\U0001F44D\U0001F3FD"));
    EXPECT_EQ(replace(request(captured, QStringLiteral("你好"))), ReplacementOutcome::pending);
    EXPECT_EQ(field(), QStringLiteral("say 你好"));
    EXPECT_EQ(resets, 0) << "every reset was the echo of our keys";
    EXPECT_EQ(finished, QStringList{QStringLiteral("succeeded")});

    // The range path in the same host.
    show("wo ni hao|");
    EXPECT_EQ(replace(request(CapturedText::plain(QStringLiteral("ni hao"), {3, 6}, HostCaptureMode::paragraph),
                              QStringLiteral("你好"))),
              ReplacementOutcome::succeeded);
    EXPECT_EQ(field(), QStringLiteral("wo 你好"));
}

} // namespace
} // namespace quill::test
