// Which write a result gets: the checks that the host still shows the
// capture, the unchanged output, the learned decision and its evidence.

#include "tests/inputmethod/replacement/ReplacementFixture.h"

namespace quill::test {
namespace {

class ReplacementDispatchTest : public ReplacementFixture {
protected:
    void learn(const std::function<void(HostPolicyRecord &)> &change)
    {
        HostPolicyRecord learned = record();
        learned.surfaceKey = client.hostIdentifier().surfaceKey();
        change(learned);
        policies.save(learned);
    }
};

CapturedText paragraph(const QString &source, TextRange range)
{
    return CapturedText::plain(source, range, HostCaptureMode::paragraph);
}

TEST_F(ReplacementDispatchTest, AnUnchangedOutputWritesNothing)
{
    show("say 你好|");
    EXPECT_EQ(replace(request(paragraph("你好", {4, 2}), QStringLiteral("你好"))), ReplacementOutcome::succeeded);
    const CapturedText typed = typedCapture(QStringLiteral("wo "), QStringLiteral("nihao"));
    EXPECT_EQ(replace(request(typed, QStringLiteral("nihao"))), ReplacementOutcome::succeeded);

    EXPECT_EQ(observer.statuses, (QList<quint8>{2, 2}));
    EXPECT_TRUE(commits().isEmpty());
    EXPECT_EQ(keysPosted(), 0);
    EXPECT_EQ(state.typing.buffer(), QString()) << "cleared with unchangedAction";
    EXPECT_EQ(record().notWritten, 3) << "one record for the range capture, two for the typed one";
    EXPECT_EQ(record().lastReason, QStringLiteral("unchanged_output"));
}

TEST_F(ReplacementDispatchTest, TheHostNoLongerShowingTheCaptureBlocksTheWrite)
{
    enum Change { textChanged, clicked, focusLeftAndCameBack };
    const struct {
        const char *name;
        Change change;
    } cases[] = {
        {"the text changed", textChanged},
        {"the user clicked in the field", clicked},
        {"the focus left and came back", focusLeftAndCameBack},
    };
    for (const auto &c : cases) {
        show("say ni hao|");
        const ReplacementRequest captured = request(paragraph("ni hao", {4, 6}), QStringLiteral("你好"));
        switch (c.change) {
        case textChanged: show("say ni hau|"); break;
        case clicked: engine.noteHostInterruption(); break;
        case focusLeftAndCameBack:
            client.setFocused(false);
            engine.noteHostInterruption();
            client.setFocused(true);
            break;
        }
        const int writes = commits().size();
        EXPECT_EQ(replace(captured), ReplacementOutcome::blocked) << c.name;
        EXPECT_EQ(observer.statuses.last(), 5) << c.name;
        EXPECT_EQ(commits().size(), writes) << c.name;
        EXPECT_EQ(keysPosted(), 0) << "no BackSpaces instead: " << c.name;
    }
}

TEST_F(ReplacementDispatchTest, TypedTextThatDriftedGoesByRangeWhereTheRangeStillShowsIt)
{
    client.setBundleIdentifier(QStringLiteral("gtk3-im:firefox"));
    show("wo nihao|");
    setMirror(QStringLiteral("nihao"));
    const std::optional<CapturedText> typed = captureForConvert();
    ASSERT_TRUE(typed);
    ASSERT_EQ(typed->hostCaptureMode, HostCaptureMode::paragraph) << "a browser's capture rests on the field";

    // A capture that rests on the mirror, after a key typed and taken back.
    CapturedText captured = *typed;
    captured.sourceText = captured.conversionTarget = QStringLiteral("nihao");
    captured.replacementRange = {3, 5};
    captured.preservedPrefix.clear();
    captured.hostCaptureMode = HostCaptureMode::typedBuffer;
    captured.typedBufferGeneration = state.typing.generation();
    captured.typedBufferSelection = TextRange{8, 0};
    state.typing.track(InputEvent{InputEventKind::keyDown, VirtualKey::noKey, 0, QStringLiteral("x")}, false);
    state.typing.removeLastTypedCharacter();
    EXPECT_EQ(replace(request(captured, QStringLiteral("你好"))), ReplacementOutcome::succeeded);
    EXPECT_EQ(field(), QStringLiteral("wo 你好"));
    EXPECT_EQ(events(QStringLiteral("replacementStrategy"), QStringLiteral("capture")),
              QStringList{QStringLiteral("paragraph")})
        << "the derived capture";

    // Where the range shows something else, the drift refuses the write.
    client.setBundleIdentifier(QStringLiteral("gtk3-im:gedit"));
    show("wo nihau|");
    captured.typedBufferGeneration = state.typing.generation() - 1;
    EXPECT_EQ(replace(request(captured, QStringLiteral("你好"))), ReplacementOutcome::blocked);
    EXPECT_EQ(observer.statuses.last(), 5);
    EXPECT_EQ(record().lastReason, QStringLiteral("typed_buffer_changed"));
}

TEST_F(ReplacementDispatchTest, CaretDeletesAndSelectionReplacesNeedTheirEvidence)
{
    // Learned: this host takes BackSpaces. It reports its text, so it is
    // written around its caret instead, and never sent a key.
    learn([](HostPolicyRecord &learned) {
        learned.preferredReplace = HostReplaceMode::caretDelete;
        learned.confidence = 0.75;
    });
    show("say ni hao| ok");
    EXPECT_EQ(replace(request(paragraph("ni hao", {4, 6}), QStringLiteral("你好"))), ReplacementOutcome::succeeded);
    EXPECT_EQ(field(), QStringLiteral("say 你好 ok"));
    EXPECT_EQ(keysPosted(), 0);
    EXPECT_EQ(events(QStringLiteral("replacementStrategy"), QStringLiteral("reason")).last(),
              QStringLiteral("surroundingTextReported"));

    // The caret elsewhere and no recorded selection: nothing goes out.
    show("say ni hao ok|");
    const int keys = keysPosted();
    EXPECT_EQ(replace(request(paragraph("ni hao", {4, 6}), QStringLiteral("你好"))), ReplacementOutcome::blocked);
    EXPECT_EQ(observer.statuses.last(), 6);
    EXPECT_EQ(keysPosted(), keys);
    // A recorded selection that still stands but is not at the capture's end
    // is no evidence for deleting backwards either.
    CapturedText snapshot = paragraph("ni hao", {4, 6});
    snapshot.documentSnapshotSelection = TextRange{13, 0};
    EXPECT_EQ(replace(request(snapshot, QStringLiteral("你好"))), ReplacementOutcome::blocked);
    EXPECT_EQ(observer.statuses.last(), 6);
    EXPECT_EQ(keysPosted(), keys);

    // A selection replace needs the host's selection to be the capture.
    learn([](HostPolicyRecord &learned) { learned.preferredReplace = HostReplaceMode::selectionReplace; });
    show("say |ni ha|o ok");
    const int writes = commits().size();
    EXPECT_EQ(replace(request(CapturedText::plain(QStringLiteral("ni hao"), {4, 6}, HostCaptureMode::selection),
                              QStringLiteral("你好"))),
              ReplacementOutcome::blocked);
    EXPECT_EQ(observer.statuses.last(), 6);
    EXPECT_EQ(commits().size(), writes);
    EXPECT_EQ(record().lastReason, QStringLiteral("client_requires_evidence"));
}

TEST_F(ReplacementDispatchTest, ADecisionToWriteNothingShowsItsReason)
{
    // No length to trust, no learned way, the caret elsewhere: the host
    // needs evidence the capture does not carry.
    client.setReportedLength(0);
    show("say ni hao ok|");
    EXPECT_EQ(replace(request(paragraph("ni hao", {4, 6}), QStringLiteral("你好"))), ReplacementOutcome::blocked);
    EXPECT_EQ(observer.statuses, QList<quint8>{6});
    EXPECT_EQ(record().lastReason, QStringLiteral("client_requires_evidence"));
    EXPECT_EQ(record().preferredCapture, HostCaptureMode::typedBuffer);
}

} // namespace
} // namespace quill::test
