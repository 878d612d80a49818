/*
 * Lets the user choose one of several buttons laid on a painted track. The button group holds the
 * choice, and the list of segments keeps the order in which they were added, which the arrow keys
 * follow. Each change of choice, by pointer, key or code, comes back through the group's toggle
 * signal, which moves the single Tab stop. Segments reach their neighbours through the parent
 * widget, so they work only inside this control.
 */
#include "SegmentedControl.h"

#include "app/shell/kit/BrandPalette.h"
#include "app/shell/kit/KitPainting.h"
#include "app/shell/kit/TextStyles.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

namespace quill {

namespace {

// Used both around and between the segments: a segment 26 high gives a control 30 high.
constexpr int kInset = 2;
constexpr qreal kTrackRadius = 7;
constexpr qreal kSegmentRadius = 5.5;

class Segment final : public QAbstractButton {
public:
    explicit Segment(const QString &text)
    {
        setText(text);
        setCheckable(true);
        // One choice of several: a screen reader reads radio buttons, only
        // the chosen one checked.
        setAutoExclusive(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFont(TextStyles::font(TextStyle::body));
    }

    QSize sizeHint() const override
    {
        // Measured in the heavier weight of a chosen segment even when it is not chosen, so the
        // choice can move without changing widths. A text 40 wide in that weight gives 68 by 26.
        QFont chosen = font();
        chosen.setWeight(QFont::DemiBold);
        return {QFontMetrics(chosen).horizontalAdvance(text()) + 28, 26};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QPalette &colors = palette();
        // Checked comes before pressed, so pressing the chosen segment does not change its fill.
        if (isChecked()) {
            // Raised above the track in both appearances, its edge at 3:1
            // against the track: the edge is what marks the choice.
            paintOutlinedRoundedRect(painter, rect(), kSegmentRadius, BrandPalette::color(BrandColor::raisedFill, colors),
                                     BrandPalette::color(BrandColor::controlEdge, colors));
        } else if (isDown()) {
            paintOutlinedRoundedRect(painter, rect(), kSegmentRadius, BrandPalette::color(BrandColor::subtleFill, colors));
        }
        QFont face = font();
        face.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
        painter.setFont(face);
        painter.setPen(BrandPalette::color(isChecked() ? BrandColor::textPrimary : BrandColor::textSecondary, colors));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
        if (hasFocus())
            paintFocusRing(painter, rect(), kSegmentRadius, colors);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        if (key != Qt::Key_Left && key != Qt::Key_Right)
            return QAbstractButton::keyPressEvent(event);
        // The cast relies on `addSegment`, whose layout makes the control the segment's parent.
        auto *control = static_cast<SegmentedControl *>(parentWidget());
        const QList<QAbstractButton *> &all = control->segments();
        // No wrapping: of three segments, Right on index 1 goes to 2, while Right on index 2 gives
        // 3, which is out of range and does nothing. The key is still used up there and does not
        // reach the parent.
        const qsizetype next = all.indexOf(this) + (key == Qt::Key_Right ? 1 : -1);
        if (next >= 0 && next < all.size()) {
            all[next]->setFocus(Qt::TabFocusReason);
            // A click rather than `setChecked`, so that listeners to `clicked` hear of a choice
            // made by key too.
            all[next]->click();
        }
    }
};

} // namespace

SegmentedControl::SegmentedControl(QWidget *parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_group(new QButtonGroup(this))
{
    m_layout->setContentsMargins(kInset, kInset, kInset, kInset);
    m_layout->setSpacing(kInset);
    // This is what keeps the choice single: Qt ignores a button's own auto-exclusive setting once
    // it is in a group.
    m_group->setExclusive(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A change toggles two buttons, the old and the new, so this can run twice for one choice;
    // running it again gives the same result.
    connect(m_group, &QButtonGroup::buttonToggled, this, [this] { keepOneTabStop(); });
}

QAbstractButton *SegmentedControl::addSegment(const QString &text, const QString &objectName)
{
    auto *segment = new Segment(text);
    if (!objectName.isEmpty())
        segment->setObjectName(objectName);
    m_group->addButton(segment);
    m_layout->addWidget(segment, m_stretch ? 1 : 0);
    m_segments.append(segment);
    // Comes after the segment is in both the group and the list, since both are read there. Adding
    // A, B and C with none chosen leaves the stop on A; choosing C moves it to C.
    keepOneTabStop();
    return segment;
}

void SegmentedControl::keepOneTabStop()
{
    // As in a group of radio buttons, Tab stops once, on the choice in
    // force (the first segment while none is chosen): a segment not chosen,
    // read as "not selected", invites a Space that would change it.
    QAbstractButton *stop = m_group->checkedButton();
    if (!stop && !m_segments.isEmpty())
        stop = m_segments.first();
    // Click focus keeps the others out of the Tab order, yet they still take focus from the
    // pointer and from the arrow keys' `setFocus`.
    for (QAbstractButton *segment : m_segments)
        segment->setFocusPolicy(segment == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void SegmentedControl::setStretchesSegments(bool stretch)
{
    // Kept for segments added later, while the loop below updates those already there, so the
    // order of the calls does not matter.
    m_stretch = stretch;
    setSizePolicy(stretch ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (QAbstractButton *segment : m_segments)
        m_layout->setStretchFactor(segment, stretch ? 1 : 0);
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintOutlinedRoundedRect(painter, rect(), kTrackRadius, BrandPalette::color(BrandColor::subtleFill, palette()));
}

} // namespace quill
