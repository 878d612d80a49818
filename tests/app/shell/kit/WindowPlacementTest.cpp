#include "app/shell/kit/WindowPlacement.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

const QRect kArea(0, 24, 1280, 776); // a screen of 800 with a 24-pixel panel on top

TEST(WindowPlacementTest, AWindowIsFittedIntoTheFreeArea)
{
    struct Case {
        const char *what;
        QRect frame;
        QSize minimum;
        QRect fitted;
    };
    const Case cases[] = {
        {"inside already: stays", {180, 60, 922, 706}, {862, 646}, {180, 60, 922, 706}},
        // The window manager put it beside a sheet: its bottom ran off the screen.
        {"bottom off: moved up", {358, 115, 922, 706}, {862, 646}, {358, 94, 922, 706}},
        {"right and bottom off", {500, 100, 922, 706}, {862, 646}, {358, 94, 922, 706}},
        {"above the panel", {-40, 0, 922, 706}, {862, 646}, {0, 24, 922, 706}},
        {"taller than the area: shrunk", {100, 100, 922, 900}, {862, 646}, {100, 24, 922, 776}},
        // Never below its minimum: the title bar stays on screen.
        {"area below the minimum", {100, 100, 922, 706}, {862, 800}, {100, 24, 922, 800}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fittedInside(c.frame, kArea, c.minimum), c.fitted) << c.what;
}

TEST(WindowPlacementTest, ASheetIsCentredOverItsWindowInsideTheArea)
{
    EXPECT_EQ(centredOver({179, 47, 922, 706}, {762, 626}, kArea), QRect(259, 87, 762, 626));
    // A window partly off the screen: the sheet stays whole on it.
    EXPECT_EQ(centredOver({900, 500, 922, 706}, {762, 626}, kArea), QRect(518, 174, 762, 626));
}

} // namespace
} // namespace quill
