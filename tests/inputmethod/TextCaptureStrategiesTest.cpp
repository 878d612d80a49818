/*
 * Checks how a capture is narrowed to the text that should be converted: a sentence, the keys just
 * typed, or what follows a paragraph accepted earlier. Text comes from the client's window, and
 * the mirror in the typing state tells which part of it was typed. Where the mirror accounts for
 * the text before the caret, the result is a typedBuffer capture tied to the mirror's generation;
 * otherwise it can stay a paragraph capture tied to a snapshot of the selection. Window, mirror
 * and accepted mark must therefore be in place before capture() is asked.
 */
#include "tests/inputmethod/CaptureFixture.h"

namespace quill::test {
namespace {

class TextCaptureStrategiesTest : public CaptureFixture {};

TEST_F(TextCaptureStrategiesTest, Sentences)
{
    const struct {
        const char *name;
        QString window;
        // No value where the caret's sentence is empty or blank, as after the last terminator or
        // in the spaces behind "Hi.".
        std::optional<QString> sentence;
        // Counted from the start of the window, not of the paragraph. In the first case "前文" and
        // its newline take 3 units and "甲句。" another 3, so the sentence starts at 6.
        qint64 start;
    } cases[] = {
        {"between 。 and ！", "前文\n甲句。乙句|很长！丙句", QStringLiteral("乙句很长！"), 6},
        {"the caret right before the terminator", "甲句。乙句|！丙句", QStringLiteral("乙句！"), 3},
        {"the caret after the last terminator", "甲句。乙句！|", std::nullopt, 0},
        {"no terminator: the whole paragraph", "ni |hao", QStringLiteral("ni hao"), 0},
        {"Latin terminators", "One. Two? Th|ree! Four", QStringLiteral(" Three!"), 9},
        {"a blank sentence", "Hi.   |", std::nullopt, 0},
    };
    for (const auto &c : cases) {
        show(c.window);
        const std::optional<CapturedText> sentence = capture().captureSentence();
        ASSERT_EQ(sentence.has_value(), c.sentence.has_value()) << c.name;
        if (!sentence)
            continue;
        // Target and source are the same, so blanks aren't split off here: " Three!" keeps its
        // leading space and starts at 9, right after the question mark.
        EXPECT_EQ(sentence->conversionTarget, *c.sentence) << c.name;
        EXPECT_EQ(sentence->sourceText, *c.sentence) << c.name;
        EXPECT_EQ(sentence->replacementRange, (TextRange{c.start, c.sentence->size()})) << c.name;
        EXPECT_EQ(sentence->hostCaptureMode, HostCaptureMode::paragraph) << c.name;
    }
}

TEST_F(TextCaptureStrategiesTest, TypedBuffers)
{
    // The field holds nothing but dots, so "nihao" in a result can only come from the mirror; the
    // range is worked out from the caret and isn't checked against the field's text.
    const QString forty(40, u'.');
    const struct {
        const char *name;
        std::optional<QString> window; // nothing: the client reports no window
        TextRange selection;
        QString mirror;
        // The caret less the mirror's length: 12 - 5 = 7. A caret at 3 would give -2, which blocks
        // the capture. Without a window there is no caret to count from, and the range starts at
        // 0.
        std::optional<TextRange> range;
        // "blocked" means that typed text was there but couldn't be used; an empty string means
        // that no capture line was written.
        QString logged; // the capture's own line
    } cases[] = {
        {"five typed before the caret at 12", forty, {12, 0}, "nihao", TextRange{7, 5}, "typedBuffer"},
        {"caret at 3: blocked", forty, {3, 0}, "nihao", std::nullopt, "blocked"},
        {"no window: all there is, at 0", std::nullopt, {0, 0}, "nihao", TextRange{0, 5}, "typedBuffer"},
        {"spaces only: blocked", forty, {12, 0}, "   ", std::nullopt, "blocked"},
        {"a selection: nothing, silently", forty, {12, 2}, "nihao", std::nullopt, ""},
        {"nothing typed", forty, {12, 0}, "", std::nullopt, ""},
    };
    for (const auto &c : cases) {
        if (c.window)
            client.setDocument(*c.window, c.selection.end(), c.selection.location);
        else
            client.clearDocument();
        setMirror(c.mirror);
        log->clear();
        const std::optional<CapturedText> typed = capture().captureTypedBuffer(c.selection);
        EXPECT_EQ(typed.has_value(), c.range.has_value()) << c.name;
        const QList<LogRecord> lines = log->withEvent(QStringLiteral("capture"));
        EXPECT_EQ(lines.isEmpty() ? QString() : lines.last().value(QStringLiteral("captureSource")), c.logged) << c.name;
        // The extra line is expected in one situation: a capture was made although the client has
        // no window.
        EXPECT_EQ(log->withEvent(QStringLiteral("capturePolicy")).size(), c.window || !typed ? 0 : 1)
            << c.name << ": the zero-document line";
        if (!typed)
            continue;
        EXPECT_EQ(typed->replacementRange, *c.range) << c.name;
        EXPECT_EQ(typed->sourceText, c.mirror) << c.name;
        // The generation moves on with every change to the mirror, so comparing it later shows
        // whether the capture is still current.
        EXPECT_EQ(typed->typedBufferGeneration, state.typing.generation()) << c.name;
        EXPECT_EQ(typed->typedBufferSelection, (TextRange{c.selection.location, 0})) << c.name;
        EXPECT_EQ(typed->hostCaptureMode, HostCaptureMode::typedBuffer) << c.name;
    }
}

TEST_F(TextCaptureStrategiesTest, CaretAdjacentTypedBuffers)
{
    // 99 dots and a newline make 100 units, so "ab nihao" takes up 100 to 108, as the paragraph
    // ranges below say.
    const QString window = QString(99, u'.') + "\nab nihao";
    const struct {
        const char *name;
        QString paragraphText;
        TextRange paragraphRange;
        qint64 caret;
        QString mirror;
        // Again the caret less the mirror's length: 108 - 5 = 103 at the end, 102 - 2 = 100
        // inside.
        std::optional<TextRange> range;
        // "paragraphEnd" where the caret equals the paragraph's end, 100 + 8 = 108; "interior"
        // where it lies before that.
        const char *scope;
    } cases[] = {
        {"at the paragraph's end", "ab nihao", {100, 8}, 108, "nihao", TextRange{103, 5}, "paragraphEnd"},
        {"inside the paragraph", "ab nihao", {100, 8}, 102, "ab", TextRange{100, 2}, "interior"},
        {"a mirror the paragraph does not end with", "ab nihao", {100, 8}, 108, "xnihao", std::nullopt, ""},
        {"a reported length other than the text's", "ab nihao", {100, 9}, 108, "nihao", std::nullopt, ""},
    };
    for (const auto &c : cases) {
        client.setDocument(window, c.caret);
        setMirror(c.mirror);
        log->clear();
        // Built by hand and not probed, so that a case can pair a text of 8 units with a length of
        // 9. Offsets can't be worked out from such a pair, and no capture comes back.
        const CapturedText paragraph = CapturedText::plain(c.paragraphText, c.paragraphRange, HostCaptureMode::paragraph);
        const std::optional<CapturedText> typed = capture().captureCaretAdjacentTypedBuffer({c.caret, 0}, paragraph);
        ASSERT_EQ(typed.has_value(), c.range.has_value()) << c.name;
        if (!typed)
            continue;
        EXPECT_EQ(typed->replacementRange, *c.range) << c.name;
        // The range covers the typed part alone, while the whole paragraph goes along as context.
        EXPECT_EQ(typed->contextText, c.paragraphText) << c.name;
        EXPECT_EQ(typed->typedBufferSelection, (TextRange{c.caret, 0})) << c.name;
        EXPECT_EQ(typed->documentSnapshotSelection, (TextRange{c.caret, 0})) << c.name;
        EXPECT_EQ(log->withEvent(QStringLiteral("capturePolicy")).value(0).value(QStringLiteral("scope")), c.scope) << c.name;
    }
}

TEST_F(TextCaptureStrategiesTest, MadeCapturesKeepTheBlanksAroundTheTarget)
{
    // Four units before "nihao", five in it and two after it make the 11 of the range.
    CapturedText raw = CapturedText::plain(QStringLiteral("  - nihao \n"), {4, 11}, HostCaptureMode::paragraph);
    raw.rangeEvidenceText = QStringLiteral("evidence");
    raw.contextText = QStringLiteral("dropped");
    // The last argument has the list marker peeled off with the blanks, so "- " ends up in the
    // prefix.
    const std::optional<CapturedText> peeled = makeCapturedText(raw, QStringLiteral("paragraph"), true);
    ASSERT_TRUE(peeled);
    EXPECT_EQ(peeled->conversionTarget, "nihao");
    EXPECT_EQ(peeled->preservedPrefix, "  - ");
    EXPECT_EQ(peeled->preservedSuffix, " \n");
    // The range still covers all 11 units, so a replacement has to write the prefix and suffix
    // back around the new text.
    EXPECT_EQ(peeled->replacementRange, (TextRange{4, 11}));
    EXPECT_EQ(peeled->rangeEvidenceText, "evidence");
    EXPECT_EQ(peeled->contextText, std::nullopt);
    // Without peeling, the blanks go but the dash stays in the target.
    EXPECT_EQ(makeCapturedText(raw, QStringLiteral("selection.convert"), false)->conversionTarget, "- nihao");
    // Blanks alone leave nothing to convert: no capture is made, and the log gives the reason.
    EXPECT_EQ(makeCapturedText(CapturedText::plain(" \n ", {0, 3}, HostCaptureMode::selection), "s", false), std::nullopt);
    EXPECT_EQ(log->withEvent(QStringLiteral("capture")).last().value(QStringLiteral("reason")), "emptyBody");
}

// An accepted paragraph A of ten characters at the start of the window.
class ParagraphRefinementTest : public CaptureFixture {
protected:
    const QString accepted = QStringLiteral("你好世界，今天天气很");
    // Runs the real probe and peels its result, as the input for a refinement. Both optionals are
    // dereferenced, so a window whose paragraph isn't blank must be shown first.
    CapturedText paragraphCapture()
    {
        TextCapture reader = capture();
        return *makeCapturedText(*reader.probeParagraph().captured, QStringLiteral("paragraph"), true);
    }
};

// The suffix is split off when the mark is this client's, its text still opens the paragraph, and
// the caret stands at the end behind added text. Otherwise the range stays the whole paragraph, as
// the {0, 14} of the last two cases shows: ten units and " hao".
TEST_F(ParagraphRefinementTest, SuffixAfterAnAcceptedParagraph)
{
    const struct {
        const char *name;
        QString window;
        QString mirror;
        std::optional<QString> markText; // nothing: no mark
        bool markOfAnotherClient;
        std::function<void(const CapturedText &)> check;
    } cases[] = {
        {"typed suffix with its space", accepted + " hao ba|", " hao ba", accepted, false, [](const CapturedText &c) {
             EXPECT_EQ(c.hostCaptureMode, HostCaptureMode::typedBuffer);
             // The mirror's 7 units are exactly what follows the accepted 10. The space belongs to
             // the range but not to the target, so it is kept as the prefix.
             EXPECT_EQ(c.replacementRange, (TextRange{10, 7}));
             EXPECT_EQ(c.conversionTarget, "hao ba");
             EXPECT_EQ(c.preservedPrefix, " ");
             EXPECT_EQ(c.sourceText, " hao ba");
             EXPECT_EQ(c.acceptancePrefix.size(), 10);
             EXPECT_EQ(c.acceptedParagraphRangeLocation, 0);
             EXPECT_TRUE(c.tracksAcceptedParagraph);
             EXPECT_TRUE(c.typedBufferGeneration);
             EXPECT_EQ(c.documentSnapshotSelection, std::nullopt);
         }},
        {"the space typed before a caret move: range only", accepted + " hao ba|", "hao ba", accepted, false,
         [](const CapturedText &c) {
             EXPECT_EQ(c.hostCaptureMode, HostCaptureMode::paragraph);
             // The mirror lacks the space, so it doesn't account for the whole suffix. The range
             // begins behind the space at 11, and the acceptance prefix grows from 10 to 11 to
             // take it in.
             EXPECT_EQ(c.replacementRange, (TextRange{11, 6}));
             EXPECT_EQ(c.conversionTarget, "hao ba");
             EXPECT_EQ(c.acceptancePrefix.size(), 11);
             EXPECT_EQ(c.documentSnapshotSelection, (TextRange{17, 0}));
             EXPECT_EQ(c.typedBufferGeneration, std::nullopt);
             EXPECT_EQ(c.contextText->size(), 10);
         }},
        {"caret one before the end: the whole paragraph", accepted + " hao b|a", "", accepted, false,
         [](const CapturedText &c) {
             // The caret is at 16 and the text ends at 17, so nothing is split off, yet the
             // capture still tracks the accepted paragraph.
             EXPECT_EQ(c.replacementRange, (TextRange{0, 17}));
             EXPECT_EQ(c.documentSnapshotSelection, (TextRange{16, 0}));
             EXPECT_TRUE(c.tracksAcceptedParagraph);
         }},
        {"nothing appended", accepted + "|", "", accepted, false,
         [](const CapturedText &c) { EXPECT_EQ(c.replacementRange, (TextRange{0, 10})); }},
        {"the accepted part was edited", "你好世界，明天天气很 hao|", "", accepted, false,
         [](const CapturedText &c) { EXPECT_EQ(c.replacementRange, (TextRange{0, 14})); }},
        {"a mark of another client", accepted + " hao|", " hao", accepted, true,
         [](const CapturedText &c) { EXPECT_EQ(c.replacementRange, (TextRange{0, 14})); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A mark or mirror left by the case before would change the outcome of this one.
        state = InputContextState();
        if (c.markText)
            state.markAcceptedParagraph(c.markOfAnotherClient ? TextClientIdentity{"/ic/other"} : client.identity(),
                                        {0, *c.markText});
        show(c.window);
        setMirror(c.mirror);
        c.check(capture().captureParagraphSuffix(paragraphCapture()));
    }
}

TEST_F(ParagraphRefinementTest, OnlyWhiteSpaceAppendedLeavesTheCaptureAsItWas)
{
    state.markAcceptedParagraph(client.identity(), {0, accepted});
    show(accepted + "  |");
    const CapturedText paragraph = paragraphCapture();
    // Two added spaces hold nothing to convert, so the capture comes back equal in all its fields,
    // the untracked state included.
    EXPECT_EQ(capture().captureParagraphSuffix(paragraph), paragraph);
    EXPECT_FALSE(paragraph.tracksAcceptedParagraph);
}

TEST_F(ParagraphRefinementTest, CaretAtTheTargetsEnd)
{
    // The selection ends at 8, just where the target does, but it isn't a caret, so the capture is
    // returned unchanged and the reason is logged.
    show("ab |nihao|");
    CapturedText paragraph = CapturedText::plain("nihao", {3, 5}, HostCaptureMode::paragraph);
    EXPECT_EQ(capture().checkCaretAtTargetEnd(paragraph), paragraph) << "a selection of 5";
    EXPECT_EQ(log->withEvent(QStringLiteral("replacement")).last().value(QStringLiteral("reason")), "caretNotAtTargetEnd");

    show("ab nihao|");
    setMirror("nihao");
    // The caret is at 3 + 5 = 8 and the mirror equals the target, which makes this a typedBuffer
    // capture.
    const CapturedText typed = capture().checkCaretAtTargetEnd(paragraph);
    EXPECT_EQ(typed.hostCaptureMode, HostCaptureMode::typedBuffer);
    EXPECT_EQ(typed.typedBufferGeneration, state.typing.generation());
    EXPECT_EQ(typed.typedBufferSelection, (TextRange{8, 0}));

    // "hao" is just the tail of the target, so the mirror no longer accounts for all of it.
    setMirror("hao");
    // Planted to show that falling back to a snapshot clears a generation the capture already had.
    paragraph.typedBufferGeneration = 3;
    const CapturedText snapshot = capture().checkCaretAtTargetEnd(paragraph);
    EXPECT_EQ(snapshot.hostCaptureMode, HostCaptureMode::paragraph);
    EXPECT_EQ(snapshot.typedBufferGeneration, std::nullopt);
    EXPECT_EQ(snapshot.documentSnapshotSelection, (TextRange{8, 0}));
}

} // namespace
} // namespace quill::test
