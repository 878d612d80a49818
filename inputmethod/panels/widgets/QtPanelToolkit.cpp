#include "QtPanelToolkit.h"

#include "inputmethod/panels/widgets/BadgePanel.h"
#include "inputmethod/panels/widgets/ExplanationPanel.h"

#include <QGuiApplication>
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

std::optional<QByteArray> QtPanelToolkit::windowPlatform(const std::function<QByteArray(const char *)> &environment)
{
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
    qputenv("QT_IM_MODULE", "none");
}

} // namespace quill
