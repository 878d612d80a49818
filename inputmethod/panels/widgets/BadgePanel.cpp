/*
 * Draws one symbol, and at times an error mark, over the rounded background that FloatingPanel
 * paints. setImage stores what to draw along with the caption for the screen reader, and showAt
 * places the window and may fade it in. showAt and hide share one animation on the window's
 * opacity, and each stops it before setting the opacity itself.
 */
#include "BadgePanel.h"

#include "platform/symbols/SymbolRegistry.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPropertyAnimation>

#include <mutex>

namespace quill {

namespace {

constexpr double kCornerRadius = 8;
constexpr int kSymbolSize = 16;     // a 13-point symbol's drawing
constexpr int kErrorMarkSize = 9;   // a 7-point one
constexpr int kErrorMarkInset = 3;
constexpr int kFadeMilliseconds = 120;
const QString kErrorMarkSymbol = QStringLiteral("exclamationmark.circle.fill");

// Qt would make the badge's window a filler, which no screen reader speaks.
QAccessibleInterface *badgeInterface(const QString &, QObject *object)
{
    // Null for other objects leaves them to Qt's remaining factories.
    auto *badge = dynamic_cast<BadgePanel *>(object);
    return badge ? new QAccessibleWidget(badge, QAccessible::Notification) : nullptr;
}

} // namespace

BadgePanel::BadgePanel(std::function<bool()> darkAppearance)
    : FloatingPanel(kCornerRadius, std::move(darkAppearance), false), m_fade(new QPropertyAnimation(this, "windowOpacity", this))
{
    // Qt keeps one factory list for the whole process, so later badges must not install theirs
    // again.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(badgeInterface); });
    setObjectName(QStringLiteral("badgePanel"));
    setFixedSize(int(kSize), int(kSize));
    m_fade->setDuration(kFadeMilliseconds);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
}

void BadgePanel::setImage(const BadgeImage &image)
{
    m_image = image;
    setAccessibleName(image.caption);
    update();
}

void BadgePanel::showAt(const QPointF &topLeft, bool fadeIn)
{
    // A fade still running from an earlier show would write over the opacity set next.
    m_fade->stop();
    // Set before the window shows, or it would flash at full opacity ahead of the fade.
    setWindowOpacity(fadeIn ? 0.0 : 1.0);
    showAtPoint(topLeft);
    if (fadeIn)
        m_fade->start();
}

void BadgePanel::announceAgain()
{
    if (!isVisible())
        return;
    // Shown anew for the screen reader only: the window stays as it is.
    QAccessibleEvent hidden(this, QAccessible::ObjectHide);
    QAccessible::updateAccessibility(&hidden);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

void BadgePanel::hide()
{
    // Most actions start with the badge already hidden: nothing to touch.
    if (!isVisible())
        return;
    m_fade->stop();
    setWindowOpacity(1.0);
    QWidget::hide();
}

void BadgePanel::paintEvent(QPaintEvent *event)
{
    FloatingPanel::paintEvent(event);
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    const QImage symbol =
        SymbolRegistry::image(m_image.symbol, kSymbolSize, panelPalette().tint(m_image.tint), ratio);
    // Centred: in a 28-pixel badge the symbol starts at (28 - 16) / 2 = 6 and ends at 22.
    painter.drawImage(QRectF((width() - kSymbolSize) / 2.0, (height() - kSymbolSize) / 2.0, kSymbolSize, kSymbolSize),
                      symbol);
    if (m_image.showsErrorMark) {
        const QImage mark =
            SymbolRegistry::image(kErrorMarkSymbol, kErrorMarkSize, panelPalette().systemRed, ratio);
        // Starts at 28 - 3 - 9 = 16, so it overlaps the symbol's corner and has to be drawn after
        // it.
        painter.drawImage(QRectF(width() - kErrorMarkInset - kErrorMarkSize, height() - kErrorMarkInset - kErrorMarkSize,
                                 kErrorMarkSize, kErrorMarkSize),
                          mark);
    }
}

} // namespace quill
