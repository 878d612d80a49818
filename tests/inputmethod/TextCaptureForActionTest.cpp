/*
 * Checks what a capture takes for each text action from a fake client's document and from the
 * mirror, the text the user typed. A test sets up the document, the mirror and the client's
 * identifier, runs the capture, and compares the target, the range and the evidence, or reads the
 * source and the refusal reason from the log. The last test covers the caret rectangle, which
 * falls back to a remembered one while the selection stays the same.
 */
#include "tests/inputmethod/CaptureFixture.h"

namespace quill::test {
namespace {

using ReadMode = FakeTextClient::ReadMode;

class TextCaptureForActionTest : public CaptureFixture {
protected:
    // Asks the log anew on each call, so the list includes captures made since the previous call.
    QList<LogRecord> captureLines() { return log->withEvent(QStringLiteral("capture")); }
};

TEST_F(TextCaptureForActionTest, Chains)
{
    // In a window one bar marks the caret and two enclose the selection; bars are not counted in
    // offsets. In "ab| ni hao |cd" the selection is {2, 8}, and the range keeps all 8 units
    // although the target is trimmed to "ni hao". In "x\n> nihao|" the range {2, 7} likewise
    // includes the quote marker that the target leaves out.
    const struct {
        const char *name;
        TextAction action;
        std::optional<QString> window; // nothing: the client reports no window
        QString mirror;
        std::optional<QString> clientName;
        std::optional<QString> target; // nothing: no capture
        // Range and mode are compared only when a target is expected, so rows without a capture
        // leave them empty.
        TextRange range;
        HostCaptureMode mode;
    } cases[] = {
        {"polish keeps a selection of spaces", TextAction::polish, "ab|   |cd", "", {}, "   ", {2, 3}, HostCaptureMode::paragraph},
        {"convert stops at a selection of spaces", TextAction::convert, "ab|   |cd", "cd", {}, std::nullopt, {}, {}},
        {"convert takes a selection", TextAction::convert, "ab| ni hao |cd", "", {}, "ni hao", {2, 8}, HostCaptureMode::selection},
        {"explain takes the sentence", TextAction::explain, "甲。乙|丙", "", {}, "乙丙", {2, 2}, HostCaptureMode::paragraph},
        {"explain falls back to the typed text", TextAction::explain, std::nullopt, "nihao", {}, "nihao", {0, 5}, HostCaptureMode::typedBuffer},
        {"polish with nothing at all", TextAction::polish, std::nullopt, "", {}, std::nullopt, {}, {}},
        {"convert: caret inside the paragraph takes the typed text", TextAction::convert, "wo shuo nihao| ma", "nihao", {},
         "nihao", {8, 5}, HostCaptureMode::typedBuffer},
        {"convert: caret at the paragraph's end takes the paragraph", TextAction::convert, "wo shuo nihao|", "nihao", {},
         "wo shuo nihao", {0, 13}, HostCaptureMode::paragraph},
        {"convert: a quoted paragraph is peeled", TextAction::convert, "x\n> nihao|", "", {}, "nihao", {2, 7},
         HostCaptureMode::paragraph},
        {"convert without a window takes the mirror", TextAction::convert, std::nullopt, "nihao", {}, "nihao", {0, 5},
         HostCaptureMode::typedBuffer},
        {"convert with nothing to take", TextAction::convert, std::nullopt, "", {}, std::nullopt, {}, {}},
        {"convert in a browser: the paragraph, with the selection as evidence", TextAction::convert, "wo nihao|",
         "nihao", "gtk3-im:firefox", "wo nihao", {0, 8}, HostCaptureMode::paragraph},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one client, so identifier, document and mirror are set in every round; a
        // value left over from the row before would change the result.
        client.setBundleIdentifier(c.clientName);
        if (c.window)
            show(*c.window);
        else
            client.clearDocument();
        setMirror(c.mirror);
        const std::optional<CapturedText> captured = capture().captureText(c.action);
        // Stops the test on a mismatch, so the optionals read below are known to hold values.
        ASSERT_EQ(captured.has_value(), c.target.has_value());
        if (!captured)
            continue;
        EXPECT_EQ(captured->conversionTarget, *c.target);
        EXPECT_EQ(captured->replacementRange, c.range);
        EXPECT_EQ(captured->hostCaptureMode, c.mode);
    }
}

TEST_F(TextCaptureForActionTest, ConvertRecordsTheEvidenceItRestsOn)
{
    show("wo nihao|");
    setMirror("nihao");
    client.setBundleIdentifier(QStringLiteral("gtk3-im:firefox"));
    const std::optional<CapturedText> browser = capture().captureText(TextAction::convert);
    ASSERT_TRUE(browser);
    // The caret stands after the 8 units of "wo nihao" with nothing selected.
    EXPECT_EQ(browser->documentSnapshotSelection, (TextRange{8, 0}));
    EXPECT_EQ(browser->typedBufferGeneration, std::nullopt) << "nothing was repaired from the mirror";
    EXPECT_TRUE(browser->tracksAcceptedParagraph);

    client.setBundleIdentifier(QStringLiteral("gtk3-im:gedit"));
    // The mirror still holds "nihao" from above. It now equals the whole document, so the typed
    // text is the source and its generation is recorded.
    show("nihao|");
    const std::optional<CapturedText> field = capture().captureText(TextAction::convert);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->hostCaptureMode, HostCaptureMode::typedBuffer) << "the mirror is the whole source";
    EXPECT_EQ(field->typedBufferGeneration, state.typing.generation());
    EXPECT_EQ(log->withEvent(QStringLiteral("capture")).last().value(QStringLiteral("captureSource")),
              "typedBufferCaretAdjacent");
}

TEST_F(TextCaptureForActionTest, AReversedReadBackIsRepairedFromTheMirrorWhereRangeWritesWork)
{
    client.setBundleIdentifier(QStringLiteral("gtk3-im:firefox"));
    // Reading back in reverse, a reported length of 0 and a caret at 1 with nothing selected
    // together meet the conditions for the repair, which the policy test's table lists one by one.
    client.setReadMode(ReadMode::reversed);
    client.setReportedLength(0);
    show("n|i hao");
    setMirror("ni hao");
    const std::optional<CapturedText> captured = capture().captureText(TextAction::convert);
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->conversionTarget, "ni hao");
    EXPECT_EQ(captured->replacementRange, (TextRange{0, 6}));
    // The evidence keeps the text as the client returned it, while the target holds the repaired
    // order.
    EXPECT_EQ(captured->rangeEvidenceText, "oah in");
    EXPECT_EQ(captured->typedBufferGeneration, state.typing.generation());
    EXPECT_EQ(captured->typedBufferSelection, (TextRange{1, 0}));
}

TEST_F(TextCaptureForActionTest, AWholeFieldIsCapturedAsTheField)
{
    show("nihao ma|");
    ASSERT_TRUE(capture().captureText(TextAction::convert));
    // The source is expected on the last capture line but one, so a change in how many lines a
    // capture logs would break this index.
    EXPECT_EQ(captureLines().value(captureLines().size() - 2).value(QStringLiteral("captureSource")), "field");
    // With a line above it, the same text is only one paragraph of the document and no longer the
    // whole field.
    show("x\nnihao ma|");
    ASSERT_TRUE(capture().captureText(TextAction::convert));
    EXPECT_EQ(captureLines().value(captureLines().size() - 2).value(QStringLiteral("captureSource")), "paragraph");
}

TEST_F(TextCaptureForActionTest, ASecureFieldIsRefusedBeforeAnyRead)
{
    for (const TextAction action : allCases<TextAction>()) {
        show("hunter|2");
        setMirror("hunter");
        client.setInputPurpose(InputPurpose::password);
        // Taken after the setup, so only calls made by the capture itself are searched for text
        // reads.
        const qsizetype callsBefore = client.calls().size();
        // The mirror holds typed text, yet a secure field must not fall back to it either.
        EXPECT_EQ(capture().captureText(action), std::nullopt) << rawValue(action).toStdString();
        EXPECT_TRUE(client.calls().mid(callsBefore).filter(QStringLiteral("substring")).isEmpty());
        EXPECT_EQ(captureLines().last().value(QStringLiteral("reason")), "secure_field");
    }
}

TEST_F(TextCaptureForActionTest, TheCaretRectangleFallsBackToTheCacheWhileTheSelectionStays)
{
    const QList<Screen> topDown{{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1040)}};
    const DesktopCoordinates desktop = DesktopCoordinates::forScreens(topDown);
    // The geometry uses the converted screens, and the same conversion is passed along with each
    // request, so carets and screens are compared in one coordinate system.
    const ScreenGeometry screens(desktop.screensFromTopDown(topDown));
    show("ab|c");

    // This usable rectangle is remembered together with the selection, and the rows below expect
    // it back.
    client.setCaretRectangle(QRect(100, 200, 2, 16));
    EXPECT_EQ(capture().resolveCaretRect(std::nullopt, screens, desktop), CaretRectangle::fromReported(QRect(100, 200, 2, 16)));
    EXPECT_EQ(client.calls().count(QStringLiteral("caretRectangle")), 1) << "one query for all candidates";

    // None of these rows reports a usable rectangle, so the remembered one is not replaced along
    // the way. The last row moves the caret from 2 to 1, and the remembered rectangle no longer
    // applies.
    const struct {
        const char *name;
        std::optional<QRect> reported;
        QString window;
        std::optional<QRect> resolved;
    } cases[] = {
        {"zero height: the cache", QRect(300, 200, 2, 0), "ab|c", QRect(100, 200, 2, 16)},
        {"none reported: the cache", std::nullopt, "ab|c", QRect(100, 200, 2, 16)},
        {"implausibly tall: the cache", QRect(300, 200, 50, 400), "ab|c", QRect(100, 200, 2, 16)},
        {"off every screen: the cache", QRect(5000, 200, 2, 16), "ab|c", QRect(100, 200, 2, 16)},
        {"the selection moved: nothing", QRect(300, 200, 2, 0), "a|bc", std::nullopt},
    };
    for (const auto &c : cases) {
        client.setCaretRectangle(c.reported);
        show(c.window);
        const std::optional<CaretRectangle> resolved = capture().resolveCaretRect(TextRange{0, 1}, screens, desktop);
        EXPECT_EQ(resolved ? std::optional<QRect>(resolved->rect) : std::nullopt, c.resolved) << c.name;
    }

    // Text and caret are the same as when the rectangle was remembered, so the empty result shows
    // that it belongs to one client and not just to a selection.
    FakeTextClient another(clock, QStringLiteral("/ic/2"));
    another.setDocument(QStringLiteral("abc"), 2);
    EXPECT_EQ(TextCapture(another, state, policies).resolveCaretRect(std::nullopt, screens, desktop), std::nullopt)
        << "another client's cache";
}

} // namespace
} // namespace quill::test
