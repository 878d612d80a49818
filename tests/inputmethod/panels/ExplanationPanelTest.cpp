/*
 * Covers the explanation panel in two layers. The layout functions are checked as plain arithmetic
 * on sizes and rectangles, with y pointing up; the controller is then checked on a fake toolkit
 * whose windows record text, size and position in desktop coordinates, with y pointing down. The
 * controller turns the measured text height into a panel size, places it by the caret, and logs
 * the result or the reason nothing was shown.
 */
#include "inputmethod/panels/ExplanationPanelController.h"
#include "inputmethod/panels/ExplanationPanelLayout.h"

#include "tests/inputmethod/InputMethodPrinters.h"
#include "tests/support/inputmethod/FakePanelToolkit.h"
#include "tests/support/log/CapturingLogSink.h"

#include <gtest/gtest.h>

namespace quill::test {
namespace {

namespace Layout = ExplanationPanelLayout;

InputEvent pointerDown()
{
    InputEvent event;
    event.kind = InputEventKind::pointerDown;
    return event;
}

TEST(ExplanationPanelLayoutTest, HeightGrowsWithTheTextBetweenItsLimits)
{
    // The panel adds 78 to the text height, rounds up and keeps the result between 112 and 300. So
    // 34 gives exactly 112, 34.2 gives 112.2 and thus 113, 221.5 gives 299.5 and thus 300, and 250
    // would give 328 but stops at 300.
    const struct {
        double textHeight;
        double contentHeight;
    } cases[] = {{0, 112}, {16, 112}, {34, 112}, {34.2, 113}, {100, 178}, {221.5, 300}, {250, 300}, {400, 300}};
    for (const auto &c : cases)
        EXPECT_EQ(Layout::contentHeight(c.textHeight), c.contentHeight) << c.textHeight;
}

TEST(ExplanationPanelLayoutTest, BelowTheCaretElseAboveElseClampedIntoTheVisibleFrame)
{
    // One 1000 by 800 screen whose visible frame leaves out a 20 high bar at
    // the top; origin at the bottom left, y up. The panel is 360 by 112.
    const ScreenGeometry screens({{QRectF(0, 0, 1000, 800), QRectF(0, 0, 1000, 780)}});
    const QSizeF frame(360, 112);
    // The gap to the caret is 12 and the margin to the visible frame 8. Below the caret, the
    // origin is 400 - 12 - 112 = 276. With the caret at 100 that would be -24, so the panel goes
    // above, at 100 + 18 + 12 = 130. At the right edge x is 1000 - 8 - 360 = 632.
    const struct {
        const char *name;
        QRectF caret;
        QSizeF frame;
        // When neither side has room the top edge is held at 780 - 8 = 772: a height of 700 gives
        // 72. A height of 790 would give -18, so the bottom margin wins and the origin is 8.
        std::optional<QPointF> origin;
    } cases[] = {
        {"below, left edges aligned", QRectF(300, 400, 1, 18), frame, QPointF(300, 276)},
        {"just fits below", QRectF(300, 132, 1, 18), frame, QPointF(300, 8)},
        {"above near the bottom", QRectF(300, 100, 1, 18), frame, QPointF(300, 130)},
        {"a negative size counts as its standard form", QRectF(301, 118, -1, -18), frame, QPointF(300, 130)},
        {"right edge: 8 inside", QRectF(900, 400, 1, 18), frame, QPointF(632, 276)},
        {"left edge: 8 inside", QRectF(2, 400, 1, 18), frame, QPointF(8, 276)},
        {"fits neither: top edge 8 below the visible top", QRectF(300, 100, 1, 18), QSizeF(360, 700),
         QPointF(300, 72)},
        {"taller than the visible frame: bottom edge 8 above its bottom", QRectF(300, 100, 1, 18), QSizeF(360, 790),
         QPointF(300, 8)},
        {"wider than the screen: left edge 8 inside", QRectF(500, 400, 1, 18), QSizeF(1200, 112), QPointF(8, 276)},
        {"caret on no screen", QRectF(1200, 400, 1, 18), frame, std::nullopt},
    };
    // An empty origin means there is no place for the panel, which differs from a clamped one.
    for (const auto &c : cases)
        EXPECT_EQ(Layout::origin(c.frame, c.caret, screens), c.origin) << c.name;
}

// The panel on the fake toolkit's 1920 by 1080 screen (visible from y = 27).
class ExplanationPanelControllerTest : public ::testing::Test {
protected:
    // Valid only after a first successful show, which creates the window; later shows reuse that
    // same one.
    FakeExplanationWindow &window() { return *toolkit.explanationWindows.at(0); }

    // Must stay above the panel, which is constructed from it.
    FakePanelToolkit toolkit;
    ExplanationPanelController panel{toolkit};
};

TEST_F(ExplanationPanelControllerTest, ShowsSizedTextBelowTheCaretInDesktopCoordinates)
{
    ScopedLogCapture log;
    EXPECT_TRUE(toolkit.explanationWindows.isEmpty()) << "no window until the panel shows";
    EXPECT_FALSE(panel.isShown());
    // Set before the first show, because the window does not exist yet. Further down, the existing
    // window's own textHeight is changed instead.
    toolkit.explanationTextHeight = 250;
    ASSERT_TRUE(panel.show(QStringLiteral("解释的文字"), QRectF(400, 300, 1, 18)));
    EXPECT_EQ(window().text(), QStringLiteral("解释的文字"));
    // A text height of 250 would need 328, so the panel takes its greatest height.
    EXPECT_EQ(window().size(), QSizeF(360, 300));
    // Top-down: the panel's top edge 12 below the caret's lower edge.
    EXPECT_EQ(window().topLeft(), QPointF(400, 330));
    EXPECT_TRUE(panel.isShown());
    EXPECT_EQ(log->withEvent(QStringLiteral("explanationPanel")).value(0).message(),
              QStringLiteral("explanationPanel status=shown length=5 caretX=400 caretY=300 panelX=400 panelY=330"));

    // Near the bottom of the screen it goes above the caret.
    window().textHeight = 16;
    // Below the caret the panel would end at 1000 + 18 + 12 + 112 = 1142, past the screen's 1080,
    // so it goes above.
    ASSERT_TRUE(panel.show(QStringLiteral("short"), QRectF(400, 1000, 1, 18)));
    EXPECT_EQ(window().size(), QSizeF(360, 112));
    EXPECT_EQ(window().topLeft(), QPointF(400, 1000 - 12 - 112));
}

TEST_F(ExplanationPanelControllerTest, ACaretKnownOnlyInItsWindowPutsThePanelInTheMiddleOfTheScreen)
{
    // A Qt window on Wayland: (92, 15) is where the caret is in its window,
    // which may stand anywhere on the screen.
    ScopedLogCapture log;
    // The last flag marks the position as relative to the caret's window. The panel then ignores
    // it and is centred: x is (1920 - 360) / 2 = 780 and y is 27 + 941 / 2 = 497.5. The same
    // rectangle with the flag cleared is used as a screen position below.
    ASSERT_TRUE(panel.show(QStringLiteral("text"), CaretRectangle{QRect(92, 15, 1, 18), false, true}));
    EXPECT_EQ(window().topLeft(), QPointF((1920 - 360) / 2, 27 + (1080 - 27 - 112) / 2.0));
    EXPECT_EQ(log->withEvent(QStringLiteral("explanationPanel")).value(0).message(),
              QStringLiteral("explanationPanel status=shown length=4 caretX=92 caretY=15 panelX=780 panelY=497.5 "
                             "placement=screenCentre"));
    // A caret on the screen still has the panel below it.
    ASSERT_TRUE(panel.show(QStringLiteral("text"), CaretRectangle{QRect(92, 15, 1, 18), false, false}));
    EXPECT_EQ(window().topLeft(), QPointF(92, 15 + 18 + 12));
}

TEST_F(ExplanationPanelControllerTest, ACaretOnNoScreenShowsNothing)
{
    ScopedLogCapture log;
    // The caller learns of the failure at once from the return value.
    EXPECT_FALSE(panel.show(QStringLiteral("text"), QRectF(-5000, 300, 1, 18)));
    EXPECT_FALSE(panel.isShown());
    EXPECT_EQ(log->withEvent(QStringLiteral("explanationPanel")).value(0).message(),
              QStringLiteral("explanationPanel status=notShown reason=invalidCaretRect"));
}

TEST_F(ExplanationPanelControllerTest, EscapeAndTheCloseButtonCloseIt)
{
    InputEvent escape;
    escape.keyCode = VirtualKey::escape;
    EXPECT_FALSE(panel.handleEvent(escape)) << "nothing shown: Escape belongs to the field";

    ASSERT_TRUE(panel.show(QStringLiteral("text"), QRectF(400, 300, 1, 18)));
    InputEvent letter;
    letter.characters = QStringLiteral("a");
    // Unlike the action menu, the panel stays open while the user types or clicks in the field,
    // and passes those events on.
    EXPECT_FALSE(panel.handleEvent(letter));
    EXPECT_FALSE(panel.handleEvent(pointerDown()));
    EXPECT_TRUE(panel.isShown());
    EXPECT_TRUE(panel.handleEvent(escape));
    EXPECT_FALSE(panel.isShown());

    // Capture starts after the Escape part, so the records belong to the second showing only.
    ScopedLogCapture log;
    ASSERT_TRUE(panel.show(QStringLiteral("text"), QRectF(400, 300, 1, 18)));
    window().clickClose();
    EXPECT_FALSE(panel.isShown());
    QStringList messages;
    for (const LogRecord &record : log->withEvent(QStringLiteral("explanationPanel")))
        messages.append(record.message());
    // The first record is the "shown" message and is skipped. The click must be logged before the
    // dismissal it causes.
    EXPECT_EQ(messages.mid(1), (QStringList{"explanationPanel event=closeButtonClicked",
                                            "explanationPanel status=dismissed"}));
}

} // namespace
} // namespace quill::test
