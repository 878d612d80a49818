/*
 * Builds the kit's widgets and checks what they contain, how tall they want to be and which text,
 * symbol or colour a state gives. Parts are looked up by object name, so renaming a child in a
 * widget breaks these tests even if it looks the same. Rules that are static functions are called
 * directly, several of them over tables of cases. Tests that build widgets call
 * test::widgetApplication() first, because Qt allows no widget without an application.
 */
#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/BrandFootnote.h"
#include "app/shell/kit/BrandGroupLabel.h"
#include "app/shell/kit/MacOnboardingStatusCard.h"
#include "app/shell/kit/SettingsStatusLabel.h"
#include "app/shell/kit/SetupStepRow.h"
#include "app/shell/kit/SituationSection.h"
#include "tests/support/app/WidgetTestApplication.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>

namespace quill {
namespace {

using State = MacSetupProgressState;

// The label shows a converted copy and keeps the source beside it, since the conversion can't be
// undone: "straße" becomes the longer "STRASSE". Chinese has no letter case and passes through
// unchanged.
TEST(KitComponentsTest, GroupLabelsShowUpperCaseAndKeepTheirText)
{
    test::widgetApplication();
    const struct {
        const char16_t *text;
        const char16_t *shown;
    } cases[] = {{u"service source", u"SERVICE SOURCE"}, {u"Mixed Case", u"MIXED CASE"}, {u"服务来源", u"服务来源"},
                 {u"straße", u"STRASSE"}};
    for (const auto &c : cases) {
        const BrandGroupLabel label(QString::fromUtf16(c.text));
        EXPECT_EQ(label.text(), QString::fromUtf16(c.shown));
        EXPECT_EQ(label.sourceText(), QString::fromUtf16(c.text));
        // 0.6 pixel is 38.4 sixty-fourths. Stored as 38 it reads back as 0.59375, which an exact
        // comparison would reject.
        EXPECT_NEAR(label.font().letterSpacing(), 0.6, 1.0 / 64); // kept in 1/64 pixel
        EXPECT_EQ(label.font().letterSpacingType(), QFont::AbsoluteSpacing);
    }
}

// The index counts from zero and the label from one, padded to at least two digits: index 2 gives
// "03", 9 gives "10" and 99 gives "100", uncut. A done step shows the tick whatever its index.
TEST(KitComponentsTest, StepLabelsCountFromOneAndTickDoneSteps)
{
    const struct {
        qsizetype index;
        State state;
        const char16_t *label;
    } cases[] = {
        {0, State::done, u"\u2713"}, {1, State::done, u"\u2713"}, {2, State::current, u"03"},
        {3, State::pending, u"04"}, {9, State::pending, u"10"}, {99, State::current, u"100"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SituationSection::stepLabel(c.index, c.state), QString::fromUtf16(c.label)) << c.index;

    // Done and pending bars share one ink and differ only in opacity, 0.55 against 0.18; the
    // current step alone takes the accent.
    EXPECT_EQ(SituationSection::barColor(State::done), ThemeColor(BrandColor::textSecondary, 0.55));
    EXPECT_EQ(SituationSection::barColor(State::current), ThemeColor(SystemColor::accent));
    EXPECT_EQ(SituationSection::barColor(State::pending), ThemeColor(BrandColor::textSecondary, 0.18));
    EXPECT_EQ(SituationSection::stepLabelColor(State::pending), ThemeColor(BrandColor::textTertiary));
    EXPECT_EQ(SituationSection::stepTitleColor(State::current), ThemeColor(BrandColor::textPrimary));
    EXPECT_EQ(SituationSection::stepTitleColor(State::done), ThemeColor(BrandColor::textSecondary));
}

// What is missing is not drawn: no progress row (and no gap) for an empty
// list, no button without an action, no dot without a tint. Equal titles
// stay two steps.
TEST(KitComponentsTest, ASituationShowsOnlyWhatItHas)
{
    test::widgetApplication();
    const SituationSection bare(u"Ready"_qs, std::nullopt, u"Everything is ready"_qs, u"Type and convert."_qs, {},
                                std::nullopt);
    EXPECT_EQ(bare.findChild<QWidget *>(u"progressRow"_qs), nullptr);
    EXPECT_EQ(bare.findChild<QWidget *>(u"situationAction"_qs), nullptr);
    EXPECT_EQ(bare.findChild<QWidget *>(u"eyebrowDot"_qs), nullptr);

    // Declared before the section, whose action holds a reference to it, so that it outlives that
    // action.
    bool ran = false;
    const SituationSection full(u"Setup"_qs, ThemeColor(SystemColor::orange), u"Sign in"_qs, u"To use credits."_qs,
                                {{u"Step"_qs, State::done}, {u"Step"_qs, State::current}, {u"Next"_qs, State::pending}},
                                SituationAction{u"Sign In"_qs, true, [&ran] { ran = true; }});
    const QWidget *row = full.findChild<QWidget *>(u"progressRow"_qs);
    ASSERT_NE(row, nullptr);
    // The labels are compared as a list, so their count and order matter too. Merging the two
    // steps titled "Step" would leave two labels instead of three.
    QStringList labels;
    for (const QLabel *label : row->findChildren<QLabel *>(u"stepLabel"_qs))
        labels.append(label->text());
    EXPECT_EQ(labels, (QStringList{u"\u2713"_qs, u"02"_qs, u"03"_qs}));
    EXPECT_NE(full.findChild<QWidget *>(u"eyebrowDot"_qs), nullptr);
    auto *button = full.findChild<BrandButton *>(u"situationAction"_qs);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->buttonStyle(), BrandButtonStyle::prominent);
    button->click();
    EXPECT_TRUE(ran);

    // The gap before the progress row belongs to the row.
    const SituationSection withRow(u"Ready"_qs, std::nullopt, u"Everything is ready"_qs, u"Type and convert."_qs,
                                   {{u"Step"_qs, State::done}}, std::nullopt);
    // Both sections have the same texts and no action, so everything but the row cancels out of
    // the difference. A gap added by the section's own layout would make the difference larger
    // than the row's height.
    const int rowHeight = withRow.findChild<QWidget *>(u"progressRow"_qs)->sizeHint().height();
    EXPECT_EQ(withRow.sizeHint().height() - bare.sizeHint().height(), rowHeight);
}

TEST(KitComponentsTest, AStatusCardShowsItsButtonOnlyWithTitleAndAction)
{
    test::widgetApplication();
    // A std::function made from nullptr is empty, and that is what counts as having no action in
    // the table below.
    const std::function<void()> action = [] {};
    const struct {
        std::optional<QString> title;
        std::function<void()> action;
        bool shows;
    } cases[] = {
        {u"Allow"_qs, action, true},
        {u"Allow"_qs, nullptr, false},
        {std::nullopt, action, false},
        {std::nullopt, nullptr, false},
    };
    for (const auto &c : cases) {
        // The rule and the finished card are held to the same expected value, so a card that
        // stopped following showsAction() would fail here.
        EXPECT_EQ(MacOnboardingStatusCard::showsAction(c.title, c.action), c.shows);
        const MacOnboardingStatusCard card(u"hand.raised.fill"_qs, u"Title"_qs, u"Detail"_qs, c.title, c.action,
                                           std::nullopt);
        EXPECT_EQ(card.findChild<QWidget *>(u"statusCardAction"_qs) != nullptr, c.shows);
    }
    // Without a tint the icon falls back to the primary text colour; a given tint is used as it
    // is.
    EXPECT_EQ(MacOnboardingStatusCard::iconColor(std::nullopt), ThemeColor(BrandColor::textPrimary));
    EXPECT_EQ(MacOnboardingStatusCard::iconColor(ThemeColor(SystemColor::red)), ThemeColor(SystemColor::red));
}

TEST(KitComponentsTest, StatusTellsInOrderFromNeedsAttention)
{
    // The two states differ in symbol as well as in colour, so they can be told apart without
    // seeing the colour.
    EXPECT_EQ(SettingsStatusLabel::symbolFor(true), u"checkmark.circle.fill");
    EXPECT_EQ(SettingsStatusLabel::symbolFor(false), u"exclamationmark.circle.fill");
    EXPECT_EQ(SettingsStatusLabel::colorFor(true), SystemColor::green);
    EXPECT_EQ(SettingsStatusLabel::colorFor(false), SystemColor::orange);
    // Unlike stepLabel(), the badge takes a number that already counts from one and doesn't pad
    // it: 7 stays "7".
    EXPECT_EQ(SetupStepRow::badgeText(12), u"12");
    EXPECT_EQ(SetupStepRow::badgeText(7), u"7");
}

// Long texts wrap and the views grow in height; nothing is cut off.
TEST(KitComponentsTest, LongTextsWrapInsteadOfBeingCut)
{
    test::widgetApplication();
    const QString sentence = u"Prefix a sensitive value with password: or secret: and Quillvane hides it first. "_qs.repeated(4);
    const BrandFootnote note(sentence);
    // A tenth of the width needs many more lines. The factor of 3 stays well below that, so the
    // check doesn't depend on the exact font.
    EXPECT_GT(note.heightForWidth(200), 3 * note.heightForWidth(2000));

    MacOnboardingStatusCard card(u"key.horizontal.fill"_qs, u"Title"_qs, sentence, std::nullopt, nullptr, std::nullopt);
    // Without height-for-width, heightForWidth() would return -1 for both widths and the
    // comparison below would say nothing about wrapping.
    ASSERT_TRUE(card.hasHeightForWidth());
    EXPECT_GT(card.heightForWidth(300), card.heightForWidth(1200) + 40);
}

TEST(KitComponentsTest, BrandButtonsShareTheWidthDimWhilePressedAndGreyOutOfUse)
{
    test::widgetApplication();
    QWidget row;
    // The row owns the layout, and addWidget() makes the buttons its children, so they all go when
    // the row does.
    auto *layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *filled = new BrandButton(u"Buy Credits"_qs, BrandButtonStyle::filled);
    auto *outline = new BrandButton(u"Sign Out"_qs, BrandButtonStyle::outline);
    layout->addWidget(filled);
    layout->addWidget(outline);
    row.resize(510, 60);
    // Showing the row makes the layout place the buttons, while this attribute keeps a window from
    // appearing on the screen.
    row.setAttribute(Qt::WA_DontShowOnScreen);
    row.show();
    // With no margins, the 510 pixels less the gap of 10 leave 500, or 250 for each button,
    // although their labels differ in length.
    EXPECT_EQ(filled->width(), 250);
    EXPECT_EQ(outline->width(), 250);
    EXPECT_GE(filled->height(), 30);

    EXPECT_DOUBLE_EQ(BrandButton::opacityFor(true), 0.82);
    EXPECT_DOUBLE_EQ(BrandButton::opacityFor(false), 1.0);

    // Out of use, the status and sheet buttons grey; the card buttons draw
    // no such look, and a busy button shows its work at full strength.
    const struct {
        // Grey needs three things at once: the button is disabled, it isn't busy, and its style is
        // bordered or prominent. A disabled prominent button greys, but the same button while busy
        // does not.
        BrandButtonStyle style;
        bool enabled;
        bool busy;
        bool greyed;
    } cases[] = {
        {BrandButtonStyle::filled, false, false, false},   {BrandButtonStyle::outline, false, false, false},
        {BrandButtonStyle::bordered, false, false, true},  {BrandButtonStyle::prominent, false, false, true},
        {BrandButtonStyle::prominent, false, true, false}, {BrandButtonStyle::bordered, true, false, false},
    };
    for (const auto &c : cases) {
        BrandButton button(u"Continue"_qs, c.style);
        button.setEnabled(c.enabled);
        button.setBusy(c.busy);
        EXPECT_EQ(button.drawsOutOfUse(), c.greyed) << int(c.style) << c.enabled << c.busy;
    }
}

} // namespace
} // namespace quill
