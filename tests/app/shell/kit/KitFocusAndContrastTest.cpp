// The kit's controls as they render, measured with WCAG 2.1's contrast
// ratio: the keyboard focus shows on every control, and what shows a
// control's state reads at AA in both appearances.

#include "app/shell/kit/AppearanceTheme.h"
#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/BrandRow.h"
#include "app/shell/kit/ChoiceComboBox.h"
#include "app/shell/kit/PlainButton.h"
#include "app/shell/kit/SegmentedControl.h"
#include "app/shell/kit/SettingsPage.h"
#include "app/shell/kit/ToggleSwitch.h"
#include "tests/support/app/ContrastRatio.h"
#include "tests/support/app/WidgetTestApplication.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace quill {
namespace {

using test::contrastRatio;

const char *nameOf(Appearance appearance)
{
    return appearance == Appearance::dark ? "dark" : "light";
}

// A window on the window background in `appearance`, shown and active, so
// that its controls can take the keyboard focus, none of them having it yet.
class Stage {
public:
    explicit Stage(Appearance appearance)
    {
        AppearanceTheme::apply(test::widgetApplication(), appearance);
        m_window = std::make_unique<QWidget>();
        m_layout = new QVBoxLayout(m_window.get());
        m_window->setAutoFillBackground(true);
        m_layout->setContentsMargins(20, 20, 20, 20);
    }
    ~Stage() { AppearanceTheme::apply(test::widgetApplication(), Appearance::light); }

    template<class W>
    W *add(W *control)
    {
        m_layout->addWidget(control, 0, Qt::AlignLeft);
        return control;
    }
    void show()
    {
        m_window->resize(360, 240);
        m_window->show();
        m_window->activateWindow();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), m_window.get());
        // The window gives its first control the focus; the renders start without.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
    }
    // What the window shows where `control` lies.
    QImage render(const QWidget *control) const
    {
        return m_window->grab(QRect(control->mapTo(m_window.get(), QPoint(0, 0)), control->size())).toImage();
    }
    QWidget *window() const { return m_window.get(); }

private:
    std::unique_ptr<QWidget> m_window;
    QVBoxLayout *m_layout = nullptr;
};

// Pixels that changed between two renders by 3:1 or more.
int pixelsChangedAtThreeToOne(const QImage &before, const QImage &after)
{
    int changed = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            if (contrastRatio(before.pixelColor(x, y), after.pixelColor(x, y)) >= 3.0)
                ++changed;
        }
    }
    return changed;
}

// The highest contrast any pixel of `area` in `image` has against `reference`.
double strongestContrast(const QImage &image, const QRect &area, const QColor &reference)
{
    double strongest = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            strongest = std::max(strongest, contrastRatio(image.pixelColor(x, y), reference));
    }
    return strongest;
}

// Each control, focused, differs from itself unfocused by 3:1 or more along
// at least a line of its outline: the ring is there and can be seen, also
// on the controls filled with the ink the ring is made of.
TEST(KitFocusAndContrastTest, EveryFocusedControlShowsItsRing)
{
    struct Control {
        const char *name;
        std::function<QWidget *()> make;
    };
    const Control controls[] = {
        {"filled button", [] { return new BrandButton(u"Sign In"_qs, BrandButtonStyle::filled); }},
        {"outline button", [] { return new BrandButton(u"Sign Out"_qs, BrandButtonStyle::outline); }},
        {"prominent button", [] { return new BrandButton(u"Continue"_qs, BrandButtonStyle::prominent); }},
        {"bordered button", [] { return new BrandButton(u"Back"_qs, BrandButtonStyle::bordered); }},
        {"switch, off", [] { return new ToggleSwitch; }},
        {"switch, on",
         [] {
             auto *toggle = new ToggleSwitch;
             toggle->setChecked(true);
             return toggle;
         }},
        {"selected segment",
         [] {
             auto *segments = new SegmentedControl;
             segments->addSegment(u"Natural"_qs)->setChecked(true);
             segments->addSegment(u"Kana"_qs);
             return segments;
         }},
        {"plain button",
         [] {
             auto *button = new PlainButton;
             button->setFixedSize(120, 36);
             return button;
         }},
        {"link", [] { return new LinkButton(u"Privacy Policy"_qs); }},
        {"combo box",
         [] {
             auto *box = new ChoiceComboBox;
             box->addItems({u"English"_qs, u"Chinese"_qs});
             return box;
         }},
        {"text field",
         [] {
             auto *field = new QLineEdit(u"https://api.example.com/v1"_qs);
             field->setMinimumWidth(220);
             return field;
         }},
        {"row that takes the focus as a whole",
         [] {
             auto *content = new QWidget;
             content->setFocusPolicy(Qt::StrongFocus);
             content->setFixedSize(200, 30);
             return new BrandRow(content);
         }},
        {"number field",
         [] {
             auto *number = new QSpinBox;
             number->setValue(24);
             return number;
         }},
    };
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const Control &control : controls) {
            SCOPED_TRACE(std::string(control.name) + ", " + nameOf(appearance));
            Stage stage(appearance);
            QWidget *widget = stage.add(control.make());
            // The widget that takes the focus: a segment, a row's content.
            QWidget *target = widget;
            for (QWidget *child : widget->findChildren<QWidget *>()) {
                if (!(target->focusPolicy() & Qt::TabFocus))
                    target = child;
            }
            ASSERT_TRUE(target->focusPolicy() & Qt::TabFocus);
            stage.show();
            ASSERT_FALSE(HasFatalFailure());
            target->clearFocus();
            const QImage unfocused = stage.render(widget);
            target->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(target->hasFocus());
            const QImage focused = stage.render(widget);
            EXPECT_GE(pixelsChangedAtThreeToOne(unfocused, focused), widget->width() + widget->height());
        }
    }
}

// A busy button keeps its label readable: "Waiting for browser
// confirmation…" on a button out of use while the browser works.
TEST(KitFocusAndContrastTest, ABusyButtonsLabelReadsAtFourAndAHalfToOne)
{
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const BrandButtonStyle style : {BrandButtonStyle::prominent, BrandButtonStyle::filled}) {
            SCOPED_TRACE(std::string(nameOf(appearance)) + (style == BrandButtonStyle::filled ? ", filled" : ", prominent"));
            Stage stage(appearance);
            auto *button = stage.add(new BrandButton(u"Waiting for browser confirmation…"_qs, style));
            button->setBusy(true);
            button->setEnabled(false);
            stage.show();
            ASSERT_FALSE(HasFatalFailure());
            const QImage image = stage.render(button);
            const QColor fill = image.pixelColor(4, image.height() / 2);
            const QRect inside = image.rect().adjusted(8, 4, -8, -4);
            EXPECT_GE(strongestContrast(image, inside, fill), 4.5);
        }
    }
}

// A button out of use stays legible: "Continue" before the guide's step is
// done reads at 3:1 or more on its face.
TEST(KitFocusAndContrastTest, ADisabledButtonsLabelReadsAtThreeToOne)
{
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const BrandButtonStyle style : {BrandButtonStyle::prominent, BrandButtonStyle::bordered}) {
            SCOPED_TRACE(std::string(nameOf(appearance)) + (style == BrandButtonStyle::bordered ? ", bordered" : ", prominent"));
            Stage stage(appearance);
            auto *button = stage.add(new BrandButton(u"Continue"_qs, style));
            button->setEnabled(false);
            stage.show();
            ASSERT_FALSE(HasFatalFailure());
            const QImage image = stage.render(button);
            const QColor face = image.pixelColor(4, image.height() / 2);
            const QRect inside = image.rect().adjusted(8, 4, -8, -4);
            EXPECT_GE(strongestContrast(image, inside, face), 3.0);
        }
    }
}

// A switch that is off shows its track against what is around it, and its
// knob against the track, at 3:1 or more: on the window and on a card.
TEST(KitFocusAndContrastTest, ASwitchThatIsOffShowsItsTrackAndKnob)
{
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const bool onCard : {false, true}) {
            SCOPED_TRACE(std::string(nameOf(appearance)) + (onCard ? ", on a card" : ", on the window"));
            Stage stage(appearance);
            auto *holder = stage.add(new QWidget);
            holder->setFixedSize(80, 40);
            if (onCard) {
                QPalette card = holder->palette();
                card.setColor(QPalette::Window, BrandPalette::color(BrandColor::surface, appearance));
                holder->setPalette(card);
                holder->setAutoFillBackground(true);
            }
            auto *toggle = new ToggleSwitch(holder);
            toggle->setGeometry(QRect(QPoint(20, 7), toggle->sizeHint()));
            stage.show();
            ASSERT_FALSE(HasFatalFailure());
            const QImage image = stage.render(holder);
            // The 36 by 20 track sits 3 in from the switch's edges, the
            // 16-pixel knob 2 in from the track's left end.
            const QPoint origin = toggle->pos() + QPoint(3, 3);
            const QColor around = image.pixelColor(4, 4);
            const QColor track = image.pixelColor(origin + QPoint(30, 10));
            const QColor knob = image.pixelColor(origin + QPoint(10, 10));
            EXPECT_GE(contrastRatio(track, around), 3.0) << track.name().toStdString() << " on " << around.name().toStdString();
            EXPECT_GE(contrastRatio(knob, track), 3.0) << knob.name().toStdString() << " on " << track.name().toStdString();
        }
    }
}

// The selected segment stands out from its track by its edge, at 3:1, and
// stands above the track in both appearances (lighter than it on dark).
TEST(KitFocusAndContrastTest, TheSelectedSegmentStandsOutFromItsTrack)
{
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(nameOf(appearance));
        Stage stage(appearance);
        auto *segments = stage.add(new SegmentedControl);
        QAbstractButton *selected = segments->addSegment(u"Natural"_qs);
        selected->setChecked(true);
        segments->addSegment(u"Kana"_qs);
        stage.show();
        ASSERT_FALSE(HasFatalFailure());
        const QImage image = stage.render(segments);
        const int middle = image.height() / 2;
        const QColor track = image.pixelColor(1, middle);
        const QColor edge = image.pixelColor(selected->x(), middle);
        const QColor face = image.pixelColor(selected->x() + 4, selected->y() + 4);
        EXPECT_GE(contrastRatio(edge, track), 3.0) << edge.name().toStdString() << " on " << track.name().toStdString();
        if (appearance == Appearance::dark) {
            EXPECT_GT(test::relativeLuminance(face), test::relativeLuminance(track));
        }
    }
}

// A page's scroll area is no stop of Tab: Tab goes from control to control,
// and Page Down pressed on a control still scrolls the page.
TEST(KitFocusAndContrastTest, APageScrollsButTakesNoFocusOfItsOwn)
{
    Stage stage(Appearance::light);
    auto *page = stage.add(new SettingsPage(u"Conversion"_qs, u"Choose up to 3 output languages."_qs));
    page->setFixedSize(320, 200);
    auto *first = new BrandButton(u"First"_qs, BrandButtonStyle::bordered);
    auto *second = new BrandButton(u"Second"_qs, BrandButtonStyle::bordered);
    auto *tall = new QWidget;
    tall->setFixedHeight(900);
    auto *group = new QWidget;
    auto *layout = new QVBoxLayout(group);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(tall);
    page->addGroup(group);
    stage.show();
    ASSERT_FALSE(HasFatalFailure());

    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), second);
    // Round the window and back to the first control, past no stop between.
    QTest::keyClick(second, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first);
    QTest::keyClick(first, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), second);
    QTest::keyClick(second, Qt::Key_PageDown);
    EXPECT_GT(page->verticalScrollBar()->value(), 0);
}

} // namespace
} // namespace quill
