#include "inputmethod/geometry/DesktopCoordinates.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(DesktopCoordinatesTest, FlipsAroundTheFirstScreen)
{
    // Top-down: the first screen at (100, 200), a second one above it.
    const QList<Screen> topDown{
        {QRectF(100, 200, 800, 600), QRectF(100, 230, 800, 570)},
        {QRectF(100, -400, 800, 600), QRectF(100, -400, 800, 600)},
    };
    const DesktopCoordinates coordinates = DesktopCoordinates::forScreens(topDown);
    const QList<Screen> bottomUp = coordinates.screensFromTopDown(topDown);
    EXPECT_EQ(bottomUp[0].frame, QRectF(0, 0, 800, 600));
    EXPECT_EQ(bottomUp[0].visibleFrame, QRectF(0, 0, 800, 570)); // the panel is at the top
    EXPECT_EQ(bottomUp[1].frame, QRectF(0, 600, 800, 600));

    // A caret 20 high whose top is 50 below the first screen's top edge.
    EXPECT_EQ(coordinates.fromTopDown(QRectF(300, 250, 2, 20)), QRectF(200, 530, 2, 20));
    for (const QRectF &rect : {QRectF(300, 250, 2, 20), QRectF(-50, -700, 0, 18), QRectF(10, 10, 5, -8)})
        EXPECT_EQ(coordinates.toTopDown(coordinates.fromTopDown(rect)), rect);
}

TEST(DesktopCoordinatesTest, PlacedWindowComesBackAboveTheCaret)
{
    const QList<Screen> topDown{{QRectF(0, 0, 1000, 800), QRectF(0, 0, 1000, 800)}};
    const DesktopCoordinates coordinates = DesktopCoordinates::forScreens(topDown);
    const ScreenGeometry geometry(coordinates.screensFromTopDown(topDown));
    const QRectF caret = coordinates.fromTopDown(QRectF(500, 400, 1, 20));

    const std::optional<QPointF> origin = geometry.placeNearCaret(100, 30, caret, 6);
    ASSERT_TRUE(origin.has_value());
    const QRectF window = coordinates.toTopDown(QRectF(*origin, QSizeF(100, 30)));
    // Right of the caret, its lower edge 6 above the caret's top.
    EXPECT_EQ(window, QRectF(507, 364, 100, 30));
}

} // namespace
} // namespace quill
