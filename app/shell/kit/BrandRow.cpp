/*
 * Insets one content widget and draws a focus ring round itself while that content has the focus.
 * Focus events go to the content and not to the row, so the row watches them through an event
 * filter and repaints.
 */
#include "BrandRow.h"

#include "app/shell/kit/KitPainting.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace quill {

BrandRow::BrandRow(QWidget *content, QWidget *parent) : QWidget(parent), m_content(content)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 9, 14, 9);
    layout->setSpacing(0);
    layout->addWidget(content, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    content->installEventFilter(this);
}

bool BrandRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // The filter only observes: the base class returns false, so the content still handles its own
    // focus events.
    return QWidget::eventFilter(watched, event);
}

void BrandRow::paintEvent(QPaintEvent *)
{
    // Content that Tab cannot reach, such as one with click focus only, gets no ring even while it
    // has the focus.
    if (!m_content->hasFocus() || !(m_content->focusPolicy() & Qt::TabFocus))
        return;
    QPainter painter(this);
    paintFocusRing(painter, rect(), 8, palette());
}

} // namespace quill
