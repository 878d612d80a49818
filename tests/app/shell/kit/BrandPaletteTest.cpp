/*
 * Checks the kit's colours in light and dark, from single values up to painted widgets. Exact
 * values and opacities come first, then the contrast of the combinations in which the kit draws
 * them, then the application palette built from them. The last test mounts a card under a theme
 * driven by a fake appearance source and compares what it paints before and after a switch. The
 * colour tests need no widget; the card test needs the application object first and must deliver
 * posted events before it grabs an image.
 */
#include "app/shell/kit/AppearanceTheme.h"
#include "app/shell/kit/BrandCard.h"
#include "app/shell/kit/BrandPalette.h"
#include "app/shell/kit/KitPainting.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/TextStyles.h"
#include "app/shell/kit/ToggleSwitch.h"
#include "tests/support/app/ContrastRatio.h"
#include "tests/support/app/FakeAppearanceSource.h"
#include "tests/support/app/WidgetTestApplication.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include <span>
#include <string>
#include <vector>

namespace quill {
namespace {

// One row of the table: colours as 0xRRGGBB without an alpha byte, opacities apart from them on a
// scale of 0 to 1.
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
        {BrandColor::textSecondary, 0x636368, 1, 0xB0B0B4, 1},
        {BrandColor::textTertiary, 0x6E6E73, 1, 0x939397, 1},
        {BrandColor::success, 0x1F7634, 1, 0x30D158, 1},
        {BrandColor::danger, 0xC22C24, 1, 0xFF5B51, 1},
        {BrandColor::controlEdge, 0x7C7C80, 1, 0x8D8D91, 1},
        {BrandColor::raisedFill, 0xFFFFFF, 1, 0x5A5A5E, 1},
        {BrandColor::scrim, 0x000000, 0.25, 0x000000, 0.45},
        {BrandColor::disabledFill, 0xE5E5EA, 1, 0x444446, 1},
        {BrandColor::disabledLabel, 0x7C7C80, 1, 0x98989D, 1},
    };
    for (const Expected &e : table) {
        // The enumerator's number identifies the failing row, since the rows carry no name.
        SCOPED_TRACE(int(e.color));
        const QColor light = BrandPalette::color(e.color, Appearance::light);
        const QColor dark = BrandPalette::color(e.color, Appearance::dark);
        // rgb() fills the top byte with 0xFF whatever the colour's opacity, so the mask drops it
        // before comparing with the table; opacity is checked separately through alphaF().
        EXPECT_EQ(light.rgb() & 0xFFFFFF, e.light);
        EXPECT_EQ(dark.rgb() & 0xFFFFFF, e.dark);
        // QColor keeps 16 bits per channel: the opacities survive to well below one step of 8 bits.
        EXPECT_NEAR(light.alphaF(), e.lightOpacity, 1e-4);
        EXPECT_NEAR(dark.alphaF(), e.darkOpacity, 1e-4);
    }
    // Opacity of a theme colour multiplies the colour's own.
    EXPECT_NEAR(BrandPalette::color(ThemeColor(BrandColor::hairline, 0.5), Appearance::dark).alphaF(), 0.07, 1e-4);
}

// Every pair of colours the kit draws text or a control's edge and state
// with reads at WCAG 2.1 AA in both appearances: 4.5:1 for text, 3:1 for
// what shows a control and its state (a text field's edge, a switch's track
// and knob, the selected segment's edge on its track, the focus ring) and
// for the label of a button out of use. Translucent colours are laid over
// their background as painting does, their opacity in 8 bits.
TEST(BrandPaletteTest, TextAndControlPairsMeetWcagAA)
{
    constexpr double kText = 4.5;
    // The lower bound matters for disabled labels: 0x7C7C80 on 0xE5E5EA comes to about 3.3:1 in
    // light, enough here but short of kText.
    constexpr double kControl = 3.0;
    using test::contrastRatio;
    using test::over;
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        const QPalette palette = BrandPalette::palette(appearance);
        // Taking a ThemeColor lets brand colours, system colours and ready-made theme colours go
        // through the same lookup.
        const auto color = [appearance](const ThemeColor &c) { return BrandPalette::color(c, appearance); };
        const QColor window = palette.color(QPalette::Window);
        // Backgrounds are built from the bottom up: the card's surface over the window first,
        // because the subtle fill on a card is laid over this result.
        const QColor surface = over(color(BrandColor::surface), window);
        // What the kit lays text and controls on.
        const std::pair<const char *, QColor> pages[] = {
            {"window", window}, {"card", surface}, {"quiet fill", over(color(SystemColor::quaternaryFill), window)}};
        // In light, black at 0.055 is 14 of 255 in 8 bits, so over a white card it gives 241 per
        // channel, and contrast is measured against that grey.
        const std::pair<const char *, QColor> subtle[] = {{"subtle fill on the window", over(color(BrandColor::subtleFill), window)},
                                                          {"subtle fill on a card", over(color(BrandColor::subtleFill), surface)}};
        const std::pair<const char *, QColor> faces[] = {{"button face", palette.color(QPalette::Button)},
                                                         {"field", palette.color(QPalette::Base)},
                                                         {"selected segment", color(BrandColor::raisedFill)}};
        // The background is stored as it finally looks, with translucency already resolved, and so
        // is the foreground; the ratio is then taken between two plain colours.
        struct Pair {
            std::string what;
            QColor foreground;
            QColor background;
            double minimum;
        };
        std::vector<Pair> pairs;
        // The generic backgrounds parameter accepts whole arrays as well as spans of them, so a
        // colour can be held to just the places named for it. The foreground is laid over each
        // background separately, as a translucent one ends up different on each.
        const auto onEach = [&pairs, &color](const char *what, const ThemeColor &foreground, const auto &backgrounds,
                                              double minimum) {
            for (const auto &[where, background] : backgrounds)
                pairs.push_back({std::string(what) + " on " + where, over(color(foreground), background), background, minimum});
        };
        // Both entries are wrapped in ThemeColor so that the braced list has one element type; the
        // list further down, which mixes brand and system colours, depends on this.
        for (const auto &[what, text] : {std::pair{"primary text", ThemeColor(BrandColor::textPrimary)},
                                         std::pair{"secondary text", ThemeColor(BrandColor::textSecondary)}}) {
            onEach(what, text, pages, kText);
            onEach(what, text, subtle, kText);
        }
        onEach("primary text", BrandColor::textPrimary, faces, kText);
        // first(2) keeps the window and the card: tertiary text is not held to 4.5:1 on the quiet
        // fill.
        onEach("tertiary text", BrandColor::textTertiary, std::span(pages).first(2), kText);
        // subspan(1, 1) picks the second face, the field, so reordering the faces array would
        // silently move this check to another background.
        onEach("placeholder", ThemeColor(BrandColor::textTertiary), std::span(faces).subspan(1, 1), kText);
        for (const auto &[what, text] : {std::pair{"success", ThemeColor(BrandColor::success)},
                                         std::pair{"danger", ThemeColor(BrandColor::danger)},
                                         std::pair{"green", ThemeColor(SystemColor::green)},
                                         std::pair{"orange", ThemeColor(SystemColor::orange)},
                                         std::pair{"red", ThemeColor(SystemColor::red)},
                                         std::pair{"link", ThemeColor(BrandColor::ink)}})
            onEach(what, text, pages, kText);
        // Both colours have opacity 1 in the table above, so they go in directly without being
        // laid over anything.
        pairs.push_back({"label on ink", color(BrandColor::onInk), color(BrandColor::ink), kText});
        // A button out of use is exempt, but stays legible.
        pairs.push_back({"disabled label on the disabled fill", color(BrandColor::disabledLabel),
                         color(BrandColor::disabledFill), kControl});
        pairs.push_back({"disabled label on the button face", color(BrandColor::disabledLabel),
                         palette.color(QPalette::Button), kControl});

        onEach("control edge", BrandColor::controlEdge, pages, kControl);
        onEach("control edge", BrandColor::controlEdge, subtle, kControl);
        // The track is tested in two roles, as a foreground against the pages and as the
        // background of its knob, in both states, since either could fail alone.
        for (const bool on : {false, true}) {
            const QColor track = color(ToggleSwitch::trackColor(on));
            onEach(on ? "switch track, on" : "switch track, off", ToggleSwitch::trackColor(on), pages, kControl);
            pairs.push_back({on ? "knob on its track, on" : "knob on its track, off",
                             over(color(ToggleSwitch::knobColor(on, appearance)), track), track, kControl});
        }
        onEach("focus ring", kFocusRingColor, pages, kControl);
        onEach("focus ring", kFocusRingColor, subtle, kControl);
        onEach("focus ring", kFocusRingColor, faces, kControl);
        // On ink the pair uses onInk rather than kFocusRingColor.
        pairs.push_back({"focus ring on ink", color(BrandColor::onInk), color(BrandColor::ink), kControl});

        // Pairs are gathered first and checked with a non-fatal expectation, so one run reports
        // every pair that falls short, with both colours in hex.
        for (const Pair &pair : pairs) {
            EXPECT_GE(contrastRatio(pair.foreground, pair.background), pair.minimum)
                << pair.what << ": " << pair.foreground.name().toStdString() << " on "
                << pair.background.name().toStdString();
        }
    }
}

// Colours resolve against the palette they are drawn with: the application's
// palette in either appearance reads back as that appearance.
TEST(BrandPaletteTest, ThePalettesTellTheirAppearance)
{
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QPalette palette = BrandPalette::palette(appearance);
        // appearanceOf() gets nothing but the palette, so the two palettes must differ in whatever
        // it reads.
        EXPECT_EQ(BrandPalette::appearanceOf(palette), appearance);
        EXPECT_EQ(palette.color(QPalette::WindowText), BrandPalette::color(BrandColor::textPrimary, appearance));
        EXPECT_EQ(palette.color(QPalette::Highlight), BrandPalette::color(BrandColor::ink, appearance));
    }
}

// A switch of the desktop's appearance repaints what is on screen in the
// other colours, without rebuilding it.
TEST(BrandPaletteTest, AnAppearanceSwitchRepaintsAMountedCard)
{
    // Qt needs the application object before any widget or palette change, so this comes first.
    QApplication &app = test::widgetApplication();
    // Declared before the theme, so it is destroyed after the theme that was built on it.
    test::FakeAppearanceSource source(Appearance::light);
    AppearanceTheme theme(app, source);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *card = new BrandCard(16);
    QLabel *label = makeLabel(u"Balance"_qs, TextStyles::font(TextStyle::body), BrandColor::textPrimary);
    card->addContent(label);
    // The layout is installed on the window, so this makes the card a child of the window, which
    // deletes it; the window itself lives on the stack.
    layout->addWidget(card);
    window.resize(300, 120);
    // Lets show() lay out and polish the widgets as if visible, without putting a window on the
    // screen. It has to be set before show().
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    // No event loop runs here, so posted events are delivered by hand; without it the first image
    // could miss pending layout or style work.
    QApplication::sendPostedEvents();

    const QImage before = card->grab().toImage();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), BrandPalette::color(BrandColor::textPrimary, Appearance::light));

    // The same card and label objects stay mounted through both switches, so a difference in the
    // images comes from repainting, not from new widgets.
    source.set(Appearance::dark);
    QApplication::sendPostedEvents();
    const QImage after = card->grab().toImage();
    EXPECT_NE(before, after);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), BrandPalette::color(BrandColor::textPrimary, Appearance::dark));
    // The card's fill is the dark surface now.
    EXPECT_EQ(after.pixelColor(after.width() / 2, 4).rgb() & 0xFFFFFF, 0x2C2C2Eu);

    // Going back must reproduce the first image exactly, pixel for pixel, which catches any colour
    // that follows the switch to dark but not the return.
    source.set(Appearance::light);
    QApplication::sendPostedEvents();
    EXPECT_EQ(card->grab().toImage(), before);
}

} // namespace
} // namespace quill
