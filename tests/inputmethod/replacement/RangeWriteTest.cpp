// Range writes and selection replaces: the check before the write, the
// read-back after it, and what the learned record takes from each.

#include "tests/inputmethod/replacement/ReplacementFixture.h"

#include <QRegularExpression>

#include <functional>
#include <optional>

namespace quill::test {
namespace {

using WriteMode = FakeTextClient::WriteMode;
using ReadMode = FakeTextClient::ReadMode;

// The range is a start and a length in the field: in "say ni hao ok", {4, 6} covers "ni hao",
// offsets 4 up to 10. The source is what the check before the write expects to find there.
CapturedText paragraph(const QString &source, TextRange range)
{
    return CapturedText::plain(source, range, HostCaptureMode::paragraph);
}

class RangeWriteTest : public ReplacementFixture { };

// Each row writes through its own host, context, observer and engine, so statuses and calls cannot
// leak between rows. The outcome says whether the write was sent; the status says what the
// read-back made of it. A host that ignores the write therefore still gives "succeeded", with
// status 8, while a mismatch before the write gives "blocked" and status 5.
TEST_F(RangeWriteTest, TheHostIsReadBackAfterTheWrite)
{
    const struct {
        const char *name;
        std::function<void(FakeTextClient &)> host;
        CapturedText captured;
        ReplacementOutcome outcome;
        // Compared inside the outcome callback. It differs from the final list for the stale
        // answer: the action gets its outcome before any status is shown, and 8 follows later.
        QList<quint8> statusesWhenDone; // when the action gets its outcome
        QList<quint8> statusesAtEnd;
        QString field;
        // Empty where the write was blocked, because then no verification line is logged at all.
        const char *verification; // the last verification line's status
    } cases[] = {
        {"a host that writes at once",
         {},
         paragraph("ni hao", {4, 6}),
         ReplacementOutcome::succeeded,
         {1},
         {1},
         QStringLiteral("say 你好 ok"),
         "passed"},
        {"a host that reports the deletion, then the commit",
         [](FakeTextClient &c) { c.setWriteMode(WriteMode::commitLater, 30ms); },
         paragraph("ni hao", {4, 6}),
         ReplacementOutcome::succeeded,
         {1},
         {1},
         QStringLiteral("say 你好 ok"),
         "passed"},
        {"a host that keeps the text decomposed",
         [](FakeTextClient &c) { c.setDecomposesCommits(true); },
         paragraph("ni hao", {4, 6}),
         ReplacementOutcome::succeeded,
         {1},
         {1},
         QStringLiteral("say 你好 ok"),
         "passed"},
        // Silence after a write proves nothing: the field may not report
        // after our writes at all.
        {"a host that never applies it and says nothing",
         [](FakeTextClient &c) { c.setWriteMode(WriteMode::ignore); },
         paragraph("ni hao", {4, 6}),
         ReplacementOutcome::succeeded,
         {8},
         {8},
         QStringLiteral("say ni hao ok"),
         "unavailable"},
        // Its answer shows the text from before the write, then it falls
        // silent: the write is not proven, nor shown as failed.
        {"a host that answers with its text from before the write",
         [](FakeTextClient &c) { c.setWriteMode(WriteMode::staleAnswer); },
         paragraph("ni hao", {4, 6}),
         ReplacementOutcome::succeeded,
         {},
         {8},
         QStringLiteral("say 你好 ok"),
         "unavailable"},
        // Its report after the write is awaited until the deadline.
        {"a host that applies it late",
         [](FakeTextClient &c) { c.setWriteMode(WriteMode::delay, 150ms); },
         paragraph("ni hao", {4, 6}),
         ReplacementOutcome::succeeded,
         {1},
         {1},
         QStringLiteral("say 你好 ok"),
         "passed"},
        {"a short read of the captured range",
         [](FakeTextClient &c) { c.setReadMode(ReadMode::shortByOne); },
         paragraph("ni hao", {4, 6}),
         ReplacementOutcome::blocked,
         {5},
         {5},
         QStringLiteral("say ni hao ok"),
         ""},
        {"other text at the captured range",
         {},
         paragraph("ni hau", {4, 6}),
         ReplacementOutcome::blocked,
         {5},
         {5},
         QStringLiteral("say ni hao ok"),
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeTextClient host(clock, QStringLiteral("/ic/2"));
        InputContextState context;
        RecordingObserver badges;
        // Declared after everything it is built from, so it is destroyed first.
        ReplacementEngine writer({host, context, policies, clock, clock, badges});
        // The policy store is shared by all rows. An identifier made from the row's name gives
        // each host its own record, so nothing learned in one row steers the next.
        host.setBundleIdentifier(QStringLiteral("gtk3-im:") + QString::fromLatin1(c.name).replace(u' ', u'-'));
        // The caret is at 10, the end of the captured range, because a range that does not touch
        // the caret would be blocked for that reason instead.
        host.setDocument(QStringLiteral("say ni hao ok"), 10);
        // Rows with the default host hold an empty function, and calling that would throw.
        if (c.host)
            c.host(host);
        log->clear();
        // Stays empty if the callback never runs, so the comparison below also catches an action
        // that got no outcome.
        std::optional<ReplacementOutcome> result;
        ReplacementRequest request;
        request.captured = c.captured;
        request.result = QStringLiteral("你好");
        writer.applyReplacement(request).then([&](ReplacementOutcome value) {
            result = value;
            EXPECT_EQ(badges.statuses, c.statusesWhenDone);
        });
        // Long enough for the slowest host here, which applies the write after 150 ms, and for the
        // silent ones to be given up on.
        clock.advance(1s);
        EXPECT_EQ(result, c.outcome);
        EXPECT_EQ(badges.statuses, c.statusesAtEnd);
        EXPECT_EQ(host.document()->text(), c.field);
        const QList<LogRecord> lines = log->withEvent(QStringLiteral("replacementVerification"));
        // Asking an empty list for its last line would assert, so a row without lines is turned
        // into an empty string.
        EXPECT_EQ(lines.isEmpty() ? QString() : lines.last().value(QStringLiteral("status")),
                  QString::fromLatin1(c.verification));
        EXPECT_LE(host.calls().filter(QStringLiteral("insertText")).size(), 1) << "written once at most";
        if (c.outcome == ReplacementOutcome::blocked) {
            EXPECT_TRUE(host.calls().filter(QStringLiteral("insertText")).isEmpty()) << "nothing written";
        }
    }
}

// A verified write does four things: it counts in the host's record, marks range writes as likely
// to work, leaves the typed-text buffer empty and orders the lock badge out once.
TEST_F(RangeWriteTest, TheLearnedRecordFollowsTheReadBack)
{
    show("say ni hao| ok");
    client.setBundleIdentifier(QStringLiteral("gtk3-im:gedit"));
    EXPECT_EQ(replace(request(paragraph("ni hao", {4, 6}), QStringLiteral("你好"))), ReplacementOutcome::succeeded);
    EXPECT_EQ(record().rangeVerified, 1);
    EXPECT_EQ(record().rangeWriteLikely, true);
    EXPECT_EQ(record().lastReason, QStringLiteral("document_relative")) << "readbackPassed";
    EXPECT_EQ(state.typing.buffer(), QString());
    EXPECT_EQ(observer.lockBadgeOrderedOut, 1);
}

// The evidence text takes the place of the source in the check. With "oah in" as evidence the
// write goes through over "oah in", and is blocked over "ni hao" although that is exactly the
// source.
TEST_F(RangeWriteTest, TheRangeIsComparedWithTheTextTheHostReadBackAtCapture)
{
    // The host read the range back reversed at capture; that is what must
    // still stand there.
    CapturedText captured = paragraph("ni hao", {4, 6});
    captured.rangeEvidenceText = QStringLiteral("oah in");
    show("say oah in| ok");
    EXPECT_EQ(replace(request(captured, QStringLiteral("你好"))), ReplacementOutcome::succeeded);
    EXPECT_EQ(field(), QStringLiteral("say 你好 ok"));

    show("say ni hao| ok");
    EXPECT_EQ(replace(request(captured, QStringLiteral("你好"))), ReplacementOutcome::blocked);
    EXPECT_EQ(observer.statuses.last(), 5);
}

// The host inserts the result but leaves the old text, so "say ni hao" becomes "say ni hao你好". The
// engine must not try to repair this with keys or a second commit, which could remove text it has
// not accounted for. The outcome is still "succeeded" because the write was sent; status 7 and the
// record carry the failure.
TEST_F(RangeWriteTest, AHostThatIgnoresTheDeletionKeepsBothTextsAndIsLearnedAtOnce)
{
    client.setBundleIdentifier(QStringLiteral("gtk3-im:chromium"));
    client.setWriteMode(WriteMode::commitOnly);
    show("say ni hao|");
    EXPECT_EQ(replace(request(paragraph("ni hao", {4, 6}), QStringLiteral("你好"))), ReplacementOutcome::succeeded);
    EXPECT_EQ(field(), QStringLiteral("say ni hao你好")) << "no deletes sent to mend it";
    EXPECT_EQ(commits().size(), 1);
    EXPECT_EQ(keysPosted(), 0);
    EXPECT_EQ(observer.statuses, QList<quint8>{7});
    EXPECT_EQ(record().rangeWriteLikely, false) << "after one such write";
    EXPECT_EQ(record().failed, 1);
}

// A field that takes the write in place but drops what it does not take
// (here line breaks) shows the result altered: a failure of what was
// written, which teaches its record nothing of how it takes writes.
TEST_F(RangeWriteTest, AWriteTheHostShowsAlteredTeachesItsRecordNothing)
{
    // One clean write first, so the record holds a real preference for range writes that the
    // altered ones could damage.
    client.setBundleIdentifier(QStringLiteral("gtk3-im:gedit"));
    show("say ni hao| ok");
    EXPECT_EQ(replace(request(paragraph("ni hao", {4, 6}), QStringLiteral("你好"))), ReplacementOutcome::succeeded);
    const HostPolicyRecord learned = record();
    ASSERT_EQ(learned.rangeWriteLikely, true);
    ASSERT_EQ(learned.preferredReplace, HostReplaceMode::range);

    // The result "你\n好" will stand in the field as "你好": in the right place, with the old text
    // gone, but not what was written.
    client.setAltersCommits([](const QString &text) { return QString(text).remove(u'\n'); });
    const struct {
        const char *name;
        const char *field;
        CapturedText captured;
    } cases[] = {
        {"a range write", "say ni hao| ok", paragraph("ni hao", {4, 6})},
        {"a selection replace", "say |ni hao| ok",
         CapturedText::plain(QStringLiteral("ni hao"), {4, 6}, HostCaptureMode::selection)},
    };
    for (const auto &c : cases) {
        // Done twice for each kind of write, so a failure that counted only on repetition would
        // show as well.
        for (int time = 1; time <= 2; ++time) {
            SCOPED_TRACE(c.name + std::string(" #") + std::to_string(time));
            show(QString::fromUtf8(c.field));
            observer.statuses.clear();
            log->clear();
            replace(request(c.captured, QStringLiteral("你\n好")));
            EXPECT_EQ(field(), QStringLiteral("say 你好 ok"));
            // value() gives 0 for an index outside the list, so if no status was shown this fails
            // as a comparison rather than asserting on an empty list.
            EXPECT_EQ(observer.statuses.value(observer.statuses.size() - 1), 7);
            EXPECT_TRUE(events(QStringLiteral("replacementVerification"), QStringLiteral("reason"))
                            .contains(QStringLiteral("outputAltered")));
        }
    }
    EXPECT_EQ(record().rangeWriteLikely, true);
    // No failure is counted and the preference stands. The last reason is the one thing checked
    // here that does change.
    EXPECT_EQ(record().failed, 0);
    EXPECT_EQ(record().preferredReplace, learned.preferredReplace);
    EXPECT_EQ(record().lastReason, QStringLiteral("output_altered"));

    // With the alteration switched off, the next write must again go by range and be verified with
    // status 1, as before the altered ones.
    client.setAltersCommits({});
    show("say ni hao| ok");
    observer.statuses.clear();
    EXPECT_EQ(replace(request(paragraph("ni hao", {4, 6}), QStringLiteral("你好"))), ReplacementOutcome::succeeded);
    EXPECT_EQ(field(), QStringLiteral("say 你好 ok"));
    EXPECT_EQ(observer.statuses, QList<quint8>{1});
}

// The range covers offsets 4 to 10. A caret at 0 is outside it and is refused; a caret at 6 lies
// within it and is accepted; a selection of 4 to 6 is only part of the range and is refused. These
// refusals show status 6, unlike the 5 shown when the text itself does not match.
TEST_F(RangeWriteTest, OnlyARangeTouchingTheCaretOrTheSelectionItselfIsWritten)
{
    const struct {
        const char *field;
        TextRange range;
        ReplacementOutcome outcome;
        QString after;
    } cases[] = {
        {"|say ni hao ok", {4, 6}, ReplacementOutcome::blocked, QStringLiteral("say ni hao ok")},
        {"say ni| hao ok", {4, 6}, ReplacementOutcome::succeeded, QStringLiteral("say 你好 ok")},
        {"say |ni| hao ok", {4, 6}, ReplacementOutcome::blocked, QStringLiteral("say ni hao ok")},
    };
    for (const auto &c : cases) {
        show(QString::fromUtf8(c.field));
        // The client keeps its commits over all rows, so a refused row is checked against the
        // count from just before it.
        const int writes = commits().size();
        EXPECT_EQ(replace(request(paragraph("ni hao", c.range), QStringLiteral("你好"))), c.outcome) << c.field;
        EXPECT_EQ(field(), c.after) << c.field;
        if (c.outcome == ReplacementOutcome::blocked) {
            EXPECT_EQ(commits().size(), writes) << "nothing sent: " << c.field;
            EXPECT_EQ(observer.statuses.last(), 6) << c.field;
        }
    }
}

// The host throws the caret to the end of the field, offset 9 in "say 你好 ok", while the written
// text ends at 6. The engine answers with two key pairs, in this order, and these must not disturb
// the verified text or add a second status.
TEST_F(RangeWriteTest, ASelectionReplaceIsReadBackAndACaretLeftBeyondItIsReanchored)
{
    client.setCaretToEndAfterCommit(true);
    show("say |ni hao| ok");
    CapturedText captured = CapturedText::plain(QStringLiteral("ni hao"), {4, 6}, HostCaptureMode::selection);
    EXPECT_EQ(replace(request(captured, QStringLiteral("你好"))), ReplacementOutcome::succeeded);
    EXPECT_EQ(field(), QStringLiteral("say 你好 ok"));
    EXPECT_EQ(client.calls().filter(QStringLiteral("postKeyPair")),
              (QStringList{QStringLiteral("postKeyPair(123,0x20000)"), QStringLiteral("postKeyPair(124,0x0)")}));
    EXPECT_EQ(observer.statuses, QList<quint8>{1});
    EXPECT_EQ(events(QStringLiteral("replacementVerification"), QStringLiteral("mode")),
              QStringList{QStringLiteral("committedParagraph")});
    // 80 ms after the keys the caret is looked at again, for the log.
    EXPECT_EQ(events(QStringLiteral("rangeWriteCaretReanchor"), QStringLiteral("status")),
              (QStringList{QStringLiteral("sent"), QStringLiteral("after")}));
}

// The old text in the answer is not taken as proof of failure, so the status is 8 and not 7. Nor
// is the write repeated: a second insert could put the result in twice, since the field already
// shows it.
TEST_F(RangeWriteTest, ASelectionReplaceAnsweredWithTheTextFromBeforeItIsUnverified)
{
    client.setWriteMode(WriteMode::staleAnswer);
    show("say |ni hao| ok");
    CapturedText captured = CapturedText::plain(QStringLiteral("ni hao"), {4, 6}, HostCaptureMode::selection);
    EXPECT_EQ(replace(request(captured, QStringLiteral("你好"))), ReplacementOutcome::succeeded);
    EXPECT_EQ(field(), QStringLiteral("say 你好 ok"));
    EXPECT_EQ(observer.statuses, QList<quint8>{8});
    EXPECT_EQ(client.calls().filter(QStringLiteral("insertText")).size(), 1);
    EXPECT_TRUE(client.calls().filter(QStringLiteral("postKeyPair")).isEmpty());
}

// The controller goes (its field with it) after the host's first answer to
// the write, the deletion, and before its commit shows: nothing is shown,
// learned or logged for the write.
TEST_F(RangeWriteTest, AWriteWhoseEngineIsGoneBeforeTheHostAnswersShowsAndReportsNothing)
{
    const struct {
        const char *name;
        CapturedText captured;
        // Where the selection starts, if there is one: 4 with the caret at 10 selects "ni hao".
        // The range write leaves it empty and has a bare caret.
        std::optional<qint64> anchor;
        // commitLater shows the deletion by itself and the commit 30 ms later. delay holds back
        // the whole write, so that row has to supply the report of the deletion.
        WriteMode writes;
        // The host's report of the deletion, where the write does not make it.
        std::function<void(FakeTextClient &)> deletionReported;
    } cases[] = {
        {"a range write", paragraph("ni hao", {4, 6}), std::nullopt, WriteMode::commitLater, {}},
        {"a selection replace", CapturedText::plain(QStringLiteral("ni hao"), {4, 6}, HostCaptureMode::selection), 4,
         WriteMode::delay, [](FakeTextClient &host) { host.setDocument(QStringLiteral("say  ok"), 4); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeTextClient host(clock, QStringLiteral("/ic/3"));
        InputContextState context;
        RecordingObserver badges;
        // Held in an optional so the test can destroy the engine in the middle of a write while
        // the host, context and observer live on.
        std::optional<ReplacementEngine> writer;
        writer.emplace(ReplacementEngine::Services{host, context, policies, clock, clock, badges});
        host.setBundleIdentifier(QStringLiteral("gtk3-im:") + QString::fromLatin1(c.name).replace(u' ', u'-'));
        host.setDocument(QStringLiteral("say ni hao ok"), 10, c.anchor);
        host.setWriteMode(c.writes, 30ms);
        log->clear();
        ReplacementRequest request;
        request.captured = c.captured;
        request.result = QStringLiteral("你好");
        writer->applyReplacement(request);
        // By now the write has gone out, which the check below confirms, but its 30 ms have not
        // passed, so the commit is still to come.
        clock.advance(ReplacementEngine::kGracePeriod + 5ms);
        ASSERT_EQ(host.calls().filter(QStringLiteral("insertText")).size(), 1);
        if (c.deletionReported)
            c.deletionReported(host);
        clock.advance(5ms);
        // Two spaces: the old word is gone and the new one is not there yet. This is the moment at
        // which the engine must disappear.
        ASSERT_EQ(host.document()->text(), QStringLiteral("say  ok"));
        // The read-back took that answer and waits for the next one.
        const QStringList calls = host.calls();
        const QStringList afterWrite = calls.mid(calls.indexOf(QRegularExpression(QStringLiteral("^insertText"))));
        ASSERT_GE(afterWrite.filter(QStringLiteral("textChanged")).size(), 2);
        // Read before the engine goes, to be compared with the record once the host has finished.
        const HostPolicyRecord learned = policies.lookup(host.hostIdentifier().surfaceKey());

        // From here on, any timer or host report still due must not reach the destroyed engine.
        writer.reset();
        clock.advance(1s);
        // The host completes the commit it already holds, since losing the engine does not call
        // the write back. The checks after this show that nobody reports on it: no status, no lock
        // badge change, no verification line and an unchanged record.
        EXPECT_EQ(host.document()->text(), QStringLiteral("say 你好 ok"));
        EXPECT_EQ(badges.statuses, QList<quint8>{});
        EXPECT_EQ(badges.lockBadgeOrderedOut, 0);
        EXPECT_TRUE(log->withEvent(QStringLiteral("replacementVerification")).isEmpty());
        EXPECT_EQ(policies.lookup(host.hostIdentifier().surfaceKey()), learned);
    }
}

} // namespace
} // namespace quill::test
