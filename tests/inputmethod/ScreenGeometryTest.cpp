#include "inputmethod/geometry/ScreenGeometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace quill {
namespace {

// Two 1000 by 800 screens side by side, each with a 20 high panel at its top.
const Screen kLeft{QRectF(0, 0, 1000, 800), QRectF(0, 0, 1000, 780)};
const Screen kRight{QRectF(1000, 0, 1000, 800), QRectF(1000, 0, 1000, 780)};

TEST(ScreenGeometryTest, ScreenContainingARectangle)
{
    const ScreenGeometry leftFirst({kLeft, kRight});
    const ScreenGeometry rightFirst({kRight, kLeft});
    const QRectF onBorder(999.5, 100, 1, 20); // centre exactly at x = 1000
    EXPECT_EQ(leftFirst.screenFrameContaining(onBorder), kLeft);
    EXPECT_EQ(rightFirst.screenFrameContaining(onBorder), kRight);

    // The frame grown by one point still holds a centre just outside it.
    EXPECT_EQ(leftFirst.screenFrameContaining(QRectF(10, 800.5, 0, 0)), kLeft);
    // The grown frame's far edge belongs to the next screen.
    EXPECT_EQ(leftFirst.screenFrameContaining(QRectF(1000.5, 100, 1, 20)), kRight);
    // A negative size is standardised first.
    EXPECT_EQ(leftFirst.screenFrameContaining(QRectF(1500, 120, -10, -20)), kRight);

    // Centre outside every screen: the larger overlap wins, the earlier screen on a tie.
    EXPECT_EQ(leftFirst.screenFrameContaining(QRectF(1900, 100, 400, 20)), kRight);
    const QRectF straddling(900, 700, 200, 400); // centre (1000, 900), 100 by 100 on each screen
    EXPECT_EQ(leftFirst.screenFrameContaining(straddling), kLeft);
    EXPECT_EQ(rightFirst.screenFrameContaining(straddling), kRight);

    EXPECT_EQ(leftFirst.screenFrameContaining(QRectF(3000, 3000, 10, 10)), std::nullopt);
    EXPECT_EQ(ScreenGeometry({}).screenFrameContaining(QRectF(10, 10, 1, 1)), std::nullopt);
}

TEST(ScreenGeometryTest, UsableCaretRectangles)
{
    const ScreenGeometry geometry({kLeft, kRight});
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *name;
        CaretRect caret;
        bool usable;
    } cases[] = {
        {"line-height caret of width 0", {QRectF(100, 100, 0, 18)}, true},
        {"height 0", {QRectF(100, 100, 2, 0)}, false},
        {"negative height is standardised", {QRectF(100, 118, 0, -18)}, true},
        {"outside every screen", {QRectF(-500, -500, 1, 18)}, false},
        {"infinite width", {QRectF(100, 100, inf, 18)}, false},
        {"NaN origin", {QRectF(nan, 100, 0, 18)}, false},
        {"flagged by the host layer", {QRectF(100, 100, 50, 400), true}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(geometry.isUsableScreenRect(c.caret), c.usable) << c.name;
}

TEST(ScreenGeometryTest, PlacementBesideTheCaret)
{
    const ScreenGeometry geometry({kLeft, kRight});
    const double w = 100, h = 30, gap = 6;
    const struct {
        const char *name;
        QRectF caret;
        std::optional<QPointF> origin;
    } cases[] = {
        {"right and above", QRectF(500, 400, 0, 20), QPointF(506, 426)},
        {"near the right edge: left and above", QRectF(950, 400, 0, 20), QPointF(844, 426)},
        {"near the panel: right and below", QRectF(500, 740, 0, 20), QPointF(506, 704)},
        {"top right corner: left and below", QRectF(950, 740, 0, 20), QPointF(844, 704)},
        {"second screen", QRectF(1500, 400, 2, 20), QPointF(1508, 426)},
        {"off every screen", QRectF(5000, 400, 0, 20), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(geometry.placeNearCaret(w, h, c.caret, gap), c.origin) << c.name;

    // Too large for any of the four places, or pressed against the caret.
    EXPECT_EQ(geometry.placeNearCaret(600, 500, QRectF(500, 400, 0, 20), gap), std::nullopt);
    EXPECT_EQ(geometry.placeNearCaret(w, h, QRectF(500, 400, 0, 20), 0), std::nullopt);
}

} // namespace
} // namespace quill
