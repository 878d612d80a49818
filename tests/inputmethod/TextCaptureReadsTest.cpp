/*
 * Drives the reading half of TextCapture against a scripted text client. A case picks how the
 * client answers reads (exactly, one unit short or not at all), shows a window, and then asks a
 * fresh capture() for a paragraph probe or a host capability snapshot. The client, log and mirror
 * come from the fixture and carry over between the rounds of a loop, so they are set again before
 * the call under test. The caret rectangle test at the end needs no client, as it checks a plain
 * function on ranges.
 */
#include "tests/inputmethod/CaptureFixture.h"

namespace quill::test {
namespace {

using Kind = ParagraphCaptureResult::Kind;
using ReadMode = FakeTextClient::ReadMode;

class TextCaptureReadsTest : public CaptureFixture {};

TEST_F(TextCaptureReadsTest, ParagraphProbes)
{
    // Longer than the 4096 the case names speak of, so no single read of that size can reach the
    // paragraph's far edge from the caret.
    const QString x5000(5000, u'x');
    const struct {
        const char *name;
        QString window; // "|" marks the caret
        ReadMode reads;
        // The values used, 2 and 0, are both below the caret at 5, which a true length can't be;
        // that sends the probe down its chunked path.
        std::optional<qint64> reportedLength;
        Kind kind;
        // Location and length, not start and end: in "ab\ncd\nef" the paragraph "cd" is {3, 2}.
        // Line ends stay outside the range, and "\r\n" counts as two units, which puts "cd" at 4.
        TextRange range;
    } cases[] = {
        {"caret at 0 of a one-line field", "|abc", ReadMode::exact, {}, Kind::captured, {0, 3}},
        {"caret right after a newline", "ab\n|cd\nef", ReadMode::exact, {}, Kind::captured, {3, 2}},
        {"caret right before a newline", "ab\ncd|\nef", ReadMode::exact, {}, Kind::captured, {3, 2}},
        {"a carriage return ends a paragraph too", "ab\r\ncd|", ReadMode::exact, {}, Kind::captured, {4, 2}},
        {"more than 4096 before the caret", x5000 + "|", ReadMode::exact, {}, Kind::captured, {0, 5000}},
        {"a newline 4500 back", "a\n" + QString(4500, u'x') + "|", ReadMode::exact, {}, Kind::captured, {2, 4500}},
        {"more than 4096 after the caret", "|" + x5000 + "\nz", ReadMode::exact, {}, Kind::captured, {0, 5000}},
        {"spaces only", " |  ", ReadMode::exact, {}, Kind::empty, {}},
        {"an empty line", "ab\n|\ncd", ReadMode::exact, {}, Kind::empty, {}},
        {"an unreadable window", "ab|c", ReadMode::nothing, {}, Kind::unavailable, {}},
        {"a window read back short", "ab|c", ReadMode::shortByOne, {}, Kind::unavailable, {}},
        {"a length below the caret: the chunked probe", "ab\ncd|e\nf", ReadMode::exact, 2, Kind::captured, {3, 3}},
        {"the chunked probe reads to the window's end", "ab\ncd|e", ReadMode::exact, 0, Kind::captured, {3, 3}},
        {"the chunked probe over short reads", "ab\ncd|e", ReadMode::shortByOne, 0, Kind::unavailable, {}},
    };
    for (const auto &c : cases) {
        client.setReadMode(c.reads);
        client.setReportedLength(c.reportedLength);
        show(c.window);
        // The count at the end of the round must cover this probe's lines alone, so whatever was
        // logged before goes first.
        log->clear();
        const ParagraphCaptureResult result = capture().probeParagraph();
        EXPECT_EQ(result.kind, c.kind) << c.name;
        if (c.kind == Kind::captured) {
            // An ASSERT leaves the test at once, which keeps the lines below from dereferencing an
            // empty optional.
            ASSERT_TRUE(result.captured) << c.name;
            EXPECT_EQ(result.captured->replacementRange, c.range) << c.name;
            // The expected text is cut from the client's own document by the expected range, so a
            // right range with wrong text still fails.
            EXPECT_EQ(result.captured->sourceText, client.document()->text().mid(c.range.location, c.range.length)) << c.name;
            EXPECT_EQ(result.captured->hostCaptureMode, HostCaptureMode::paragraph) << c.name;
        }
        // The chunked probe leaves one line whether it succeeds or gives up over short reads; the
        // ordinary probe leaves none.
        EXPECT_EQ(log->withEvent(QStringLiteral("paragraphCapture")).size(), c.reportedLength ? 1 : 0)
            << c.name << ": the rangeProbe line";
    }
}

TEST_F(TextCaptureReadsTest, NoReadAsksForMoreThanOneWindow)
{
    // The paragraph runs from 2 to 18002 with the caret at 9002, so there are 9000 units to cross
    // both before and after the caret.
    show("a\n" + QString(9000, u'x') + "|" + QString(9000, u'y'));
    ASSERT_EQ(capture().probeParagraph().kind, Kind::captured);
    for (const QString &read : reads()) {
        // Takes what follows the colon, drops the closing character and parses the rest: "{10:20}"
        // would give 20.
        const qint64 length = read.section(u':', 1).chopped(1).toLongLong();
        // The last read takes the paragraph itself; every probe before it stays within a window.
        if (read != reads().last()) {
            EXPECT_LE(length, TextCapture::kReadWindow) << read.toStdString();
        }
    }
}

TEST_F(TextCaptureReadsTest, AClientWithoutAWindowIsAnEmptyField)
{
    client.clearDocument();
    EXPECT_EQ(capture().selection(), (TextRange{0, 0}));
    EXPECT_EQ(capture().length(), 0);
    // Empty, not unavailable: a missing window counts as a field with no text, while a window that
    // exists but can't be read is unavailable.
    EXPECT_EQ(capture().probeParagraph().kind, Kind::empty);
    // Even a read of length zero gives no value here, which differs from an empty string.
    EXPECT_EQ(capture().readClientText({0, 0}), std::nullopt);
}

TEST_F(TextCaptureReadsTest, Snapshots)
{
    const struct {
        const char *name;
        // Two marks enclose a selection: "a|bcdef|gh" selects five units from location 1.
        QString window;
        QString mirror;
        ReadMode reads;
        std::optional<QString> clientName;
        // Looks at just the fields its case is about.
        std::function<void(const HostCapabilitySnapshot &)> check;
    } cases[] = {
        {"a selection of 5 read back as 4", "a|bcdef|gh", "", ReadMode::shortByOne, "gtk3-im:gedit",
         [](const HostCapabilitySnapshot &s) {
             EXPECT_TRUE(s.hasExplicitSelection);
             // Five units were asked for and four came back, so the selection exists but its text
             // can't be relied on.
             EXPECT_FALSE(s.canReadSelection);
             EXPECT_FALSE(s.selectionTrusted);
         }},
        {"a readable selection", "a|bcdef|gh", "", ReadMode::exact, "gtk3-im:gedit",
         [](const HostCapabilitySnapshot &s) {
             EXPECT_EQ(s.selectionLocation, 1);
             EXPECT_EQ(s.selectionLength, 5);
             EXPECT_TRUE(s.canReadSelection);
             EXPECT_TRUE(s.selectionTrusted);
             EXPECT_TRUE(s.lengthTrusted);
             EXPECT_EQ(s.reportedLength, 8);
             EXPECT_TRUE(s.canReadAroundCaret);
         }},
        {"caret 3 before a mirror of 5", "abc|defghij", "abcde", ReadMode::exact, "gtk3-im:gedit",
         [](const HostCapabilitySnapshot &s) { EXPECT_FALSE(s.selectionTrusted); }},
        {"caret 5 after a mirror of 5", "abcde|fghij", "abcde", ReadMode::exact, "gtk3-im:gedit",
         [](const HostCapabilitySnapshot &s) {
             // Five typed units fit exactly before a caret at 5. In the case above the caret is at
             // 3, and the typed text would have to begin at -2.
             EXPECT_TRUE(s.selectionTrusted);
             EXPECT_TRUE(s.mirrorNonEmpty);
         }},
        {"a toolkit we do not know, text outside the Basic Plane", "\U0001F600ab|", "", ReadMode::exact, "fltk:app",
         [](const HostCapabilitySnapshot &s) {
             // The emoji is one code point but two UTF-16 units, so the caret after "ab" is 3 or 4
             // depending on how the host counts. With plain text both counts agree, and the next
             // case is trusted.
             EXPECT_FALSE(s.selectionTrusted);
             EXPECT_FALSE(s.lengthTrusted);
         }},
        {"a toolkit we do not know, plain text", "ab|", "", ReadMode::exact, "fltk:app",
         [](const HostCapabilitySnapshot &s) { EXPECT_TRUE(s.selectionTrusted && s.lengthTrusted); }},
        {"a Qt client counts like us", "\U0001F600ab|", "", ReadMode::exact, "QIBusInputContext",
         [](const HostCapabilitySnapshot &s) {
             // Qt counts UTF-16 units as QString does, so the same emoji casts no doubt on the
             // offsets.
             EXPECT_TRUE(s.selectionTrusted && s.lengthTrusted);
             EXPECT_EQ(s.surfaceKey, "unknown:qt");
         }},
        {"a browser", "ab|", "", ReadMode::exact, "gtk3-im:firefox-esr",
         [](const HostCapabilitySnapshot &s) { EXPECT_EQ(s.rangeWriteLikely, true); }},
        {"any other host leaves range writes unknown", "ab|", "", ReadMode::exact, "gtk3-im:gedit",
         [](const HostCapabilitySnapshot &s) { EXPECT_EQ(s.rangeWriteLikely, std::nullopt); }},
        {"no name", "ab|", "", ReadMode::exact, std::nullopt,
         [](const HostCapabilitySnapshot &s) { EXPECT_EQ(s.surfaceKey, "unknown"); }},
    };
    for (const auto &c : cases) {
        // The expectations sit in lambdas that don't know their case, so the trace adds its name
        // to a failure.
        SCOPED_TRACE(c.name);
        client.setReadMode(c.reads);
        client.setBundleIdentifier(c.clientName);
        show(c.window);
        setMirror(c.mirror);
        TextCapture reader = capture();
        const TextRange selection = reader.selection();
        // Counted after selection() has run, so that the difference covers
        // makeHostCapabilitySnapshot alone.
        const qsizetype asked = client.calls().count(QStringLiteral("bundleIdentifier"));
        c.check(reader.makeHostCapabilitySnapshot(selection));
        EXPECT_EQ(client.calls().count(QStringLiteral("bundleIdentifier")) - asked, 1) << "one question serves the snapshot";
    }
}

TEST_F(TextCaptureReadsTest, SnapshotsOfAFieldWithoutAWindowAndOfLearnedHosts)
{
    client.clearDocument();
    setMirror("nihao");
    HostCapabilitySnapshot empty = capture().makeHostCapabilitySnapshot({0, 0});
    EXPECT_EQ(empty.reportedLength, 0);
    EXPECT_FALSE(empty.lengthTrusted);
    EXPECT_FALSE(empty.selectionTrusted);
    EXPECT_FALSE(empty.canReadAroundCaret);
    // With no window to read, the plan holds a single step: convert what the mirror says was
    // typed.
    EXPECT_EQ(empty.capturePlanDesktop(), (HostCapturePlan{{{HostCaptureMode::typedBuffer, HostConvertReason::capabilityTypedBuffer}}}));

    HostPolicyRecord learned = recordFor(QStringLiteral("firefox"));
    // The opposite of the true a browser gets by default in Snapshots, so the expectation below
    // can tell which source won.
    learned.rangeWriteLikely = false;
    learned.preferredReplace = HostReplaceMode::caretDelete;
    learned.confidence = 0.75;
    ASSERT_TRUE(policies.save(learned));
    client.setBundleIdentifier(QStringLiteral("gtk3-im:firefox"));
    show("ab|");
    const HostCapabilitySnapshot browser = capture().makeHostCapabilitySnapshot({2, 0});
    EXPECT_EQ(browser.rangeWriteLikely, false) << "the learned record wins over the browser default";
    EXPECT_EQ(browser.preferredReplace, HostReplaceMode::caretDelete);
    EXPECT_EQ(browser.memoryConfidence, 0.75);

    client.setInputPurpose(InputPurpose::password);
    EXPECT_TRUE(capture().makeHostCapabilitySnapshot({2, 0}).secureOrHidden);
}

TEST(CaretRectCandidatesTest, IndicesForARange)
{
    const struct {
        std::optional<TextRange> range;
        // The order is the location, then the last unit of a non-empty range, then the unit before
        // the location if there is one. {10, 1} gives 10, 10 + 1 - 1 = 10 and 9, with the repeat
        // kept; {0, 3} gives 0 and 2, as -1 is left out.
        QList<qint64> indices;
    } cases[] = {
        {TextRange{10, 0}, {10, 9}},
        {TextRange{10, 1}, {10, 10, 9}},
        {TextRange{0, 0}, {0}},
        {TextRange{0, 3}, {0, 2}},
        {std::nullopt, {}},
    };
    for (const auto &c : cases) {
        // No case yields -7, so it shows that the function appends and doesn't clear the list.
        QList<qint64> indices{-7};
        caretRectCandidateIndices(c.range, indices);
        EXPECT_EQ(indices, QList<qint64>{-7} + c.indices) << "appended after what the list held";
    }
}

} // namespace
} // namespace quill::test
