/*
 * Creates the panels as Qt widgets, reports the screens, and chooses the Qt platform from the
 * environment. prepareEnvironment has to run first, before the application object; warmUp needs
 * that object, since it builds real widgets.
 */
#include "QtPanelToolkit.h"

#include "inputmethod/panels/widgets/BadgePanel.h"
#include "inputmethod/panels/widgets/ExplanationPanel.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

namespace quill {

QtPanelToolkit::QtPanelToolkit(std::function<bool()> darkAppearance) : m_darkAppearance(std::move(darkAppearance)) {}

QList<Screen> QtPanelToolkit::screens() const
{
    QList<Screen> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append({QRectF(screen->geometry()), QRectF(screen->availableGeometry())});
    return screens;
}

std::unique_ptr<ExplanationWindow> QtPanelToolkit::createExplanationWindow()
{
    return std::make_unique<ExplanationPanel>(m_darkAppearance);
}

std::unique_ptr<BadgeWindow> QtPanelToolkit::createBadgeWindow()
{
    return std::make_unique<BadgePanel>(m_darkAppearance);
}

void QtPanelToolkit::warmUp()
{
    ExplanationPanel panel(m_darkAppearance);
    // Latin and Chinese characters together, so that fonts for both scripts are loaded.
    panel.setText(QStringLiteral("Aa 你好"));
    panel.setContentSize({200, panel.measureTextHeight(200, 100)});
    BadgePanel badge(m_darkAppearance);
    badge.setImage({QStringLiteral("lock.fill"), QStringLiteral("Aa 你好"), BadgeTint::secondaryLabel, false});
    for (QWidget *widget : {static_cast<QWidget *>(&panel), static_cast<QWidget *>(&badge)}) {
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        // Runs the widgets' paint code into an image without showing a window.
        widget->render(&image);
    }
}

std::optional<QByteArray> QtPanelToolkit::windowPlatform(const std::function<QByteArray(const char *)> &environment)
{
    // A variable set to nothing counts as unset, here and for DISPLAY.
    if (!environment("QT_QPA_PLATFORM").isEmpty())
        return std::nullopt;
    if (!environment("DISPLAY").isEmpty())
        return QByteArrayLiteral("xcb");
    return QByteArrayLiteral("offscreen");
}

void QtPanelToolkit::prepareEnvironment()
{
    if (const std::optional<QByteArray> platform = windowPlatform([](const char *name) { return qgetenv(name); }))
        qputenv("QT_QPA_PLATFORM", *platform);
    // Unlike the platform, this replaces whatever the user has set.
    qputenv("QT_IM_MODULE", "none");
}

} // namespace quill
