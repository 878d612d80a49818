#include "app/shell/kit/AppearanceTheme.h"
#include "app/shell/kit/BrandCard.h"
#include "app/shell/kit/BrandPalette.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/TextStyles.h"
#include "tests/support/app/FakeAppearanceSource.h"
#include "tests/support/app/WidgetTestApplication.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

namespace quill {
namespace {

struct Expected {
    BrandColor color;
    QRgb light;
    double lightOpacity;
    QRgb dark;
    double darkOpacity;
};

TEST(BrandPaletteTest, EveryColourHasItsValueInBothAppearances)
{
    const Expected table[] = {
        {BrandColor::ink, 0x1E1E1F, 1, 0xF5F5F7, 1},
        {BrandColor::onInk, 0xF5F5F7, 1, 0x1E1E1F, 1},
        {BrandColor::surface, 0xFFFFFF, 1, 0x2C2C2E, 1},
        {BrandColor::hairline, 0x000000, 0.11, 0xFFFFFF, 0.14},
        {BrandColor::subtleFill, 0x000000, 0.055, 0xFFFFFF, 0.10},
        {BrandColor::textPrimary, 0x1D1D1F, 1, 0xF5F5F7, 1},
        {BrandColor::textSecondary, 0x6E6E73, 1, 0xA1A1A6, 1},
        {BrandColor::textTertiary, 0x8E8E93, 1, 0x8E8E93, 1},
        {BrandColor::success, 0x248A3D, 1, 0x30D158, 1},
        {BrandColor::danger, 0xD8342B, 1, 0xFF453A, 1},
    };
    for (const Expected &e : table) {
        SCOPED_TRACE(int(e.color));
        const QColor light = BrandPalette::color(e.color, Appearance::light);
        const QColor dark = BrandPalette::color(e.color, Appearance::dark);
        EXPECT_EQ(light.rgb() & 0xFFFFFF, e.light);
        EXPECT_EQ(dark.rgb() & 0xFFFFFF, e.dark);
        // QColor keeps 16 bits per channel: the opacities survive to well below one step of 8 bits.
        EXPECT_NEAR(light.alphaF(), e.lightOpacity, 1e-4);
        EXPECT_NEAR(dark.alphaF(), e.darkOpacity, 1e-4);
    }
    // Opacity of a theme colour multiplies the colour's own.
    EXPECT_NEAR(BrandPalette::color(ThemeColor(BrandColor::hairline, 0.5), Appearance::dark).alphaF(), 0.07, 1e-4);
}

// Colours resolve against the palette they are drawn with: the application's
// palette in either appearance reads back as that appearance.
TEST(BrandPaletteTest, ThePalettesTellTheirAppearance)
{
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QPalette palette = BrandPalette::palette(appearance);
        EXPECT_EQ(BrandPalette::appearanceOf(palette), appearance);
        EXPECT_EQ(palette.color(QPalette::WindowText), BrandPalette::color(BrandColor::textPrimary, appearance));
        EXPECT_EQ(palette.color(QPalette::Highlight), BrandPalette::color(BrandColor::ink, appearance));
    }
}

// A switch of the desktop's appearance repaints what is on screen in the
// other colours, without rebuilding it.
TEST(BrandPaletteTest, AnAppearanceSwitchRepaintsAMountedCard)
{
    QApplication &app = test::widgetApplication();
    test::FakeAppearanceSource source(Appearance::light);
    AppearanceTheme theme(app, source);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *card = new BrandCard(16);
    QLabel *label = makeLabel(u"Balance"_qs, TextStyles::font(TextStyle::body), BrandColor::textPrimary);
    card->addContent(label);
    layout->addWidget(card);
    window.resize(300, 120);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QApplication::sendPostedEvents();

    const QImage before = card->grab().toImage();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), BrandPalette::color(BrandColor::textPrimary, Appearance::light));

    source.set(Appearance::dark);
    QApplication::sendPostedEvents();
    const QImage after = card->grab().toImage();
    EXPECT_NE(before, after);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), BrandPalette::color(BrandColor::textPrimary, Appearance::dark));
    // The card's fill is the dark surface now.
    EXPECT_EQ(after.pixelColor(after.width() / 2, 4).rgb() & 0xFFFFFF, 0x2C2C2Eu);

    source.set(Appearance::light);
    QApplication::sendPostedEvents();
    EXPECT_EQ(card->grab().toImage(), before);
}

} // namespace
} // namespace quill
