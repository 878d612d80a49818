/*
 * Draws a ring of fading ticks, as a widget of its own or straight into another widget's painter.
 * The widget's timer advances m_step and asks for a repaint; paintEvent then passes that step to
 * the static paint, which keeps no state, so a control calling it must count its own steps.
 * Showing starts the timer and hiding stops it.
 */
#include "ActivityIndicator.h"

#include "app/shell/kit/BrandPalette.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

namespace quill {

namespace {

constexpr int kTicks = 12;

} // namespace

ActivityIndicator::ActivityIndicator(int diameter, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("activityIndicator"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Twelve steps of 80 ms make one turn in 0.96 s.
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kTicks;
        update();
    });
}

QSize ActivityIndicator::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void ActivityIndicator::paint(QPainter &painter, const QRectF &rect, int step, QColor color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(rect.width(), rect.height());
    const QPointF centre = rect.center();
    const qreal outer = side / 2;
    const qreal inner = outer * 0.45;
    for (int i = 0; i < kTicks; ++i) {
        // The leading tick is darkest; those behind it fade out.
        const int age = (step - i + kTicks) % kTicks;
        // At step 2, tick 5 has age (2 - 5 + 12) % 12 = 9 and alpha 1 - 0.75 * 9 / 11, about 0.39;
        // the oldest, at age 11, keeps 0.25.
        color.setAlphaF(float(1.0 - 0.75 * age / (kTicks - 1)));
        QPen pen(color, std::max(1.5, side / 10));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const qreal angle = 2 * M_PI * i / kTicks;
        // Tick 0 points up, and since y grows downward the ticks run clockwise.
        const QPointF direction(std::sin(angle), -std::cos(angle));
        // Stops half a pen width short, so that the round cap stays within the circle.
        painter.drawLine(centre + direction * inner, centre + direction * (outer - pen.widthF() / 2));
    }
    painter.restore();
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF square((width() - m_diameter) / 2.0, (height() - m_diameter) / 2.0, m_diameter, m_diameter);
    paint(painter, square, m_step, BrandPalette::color(BrandColor::textSecondary, palette()));
}

void ActivityIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void ActivityIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

} // namespace quill
