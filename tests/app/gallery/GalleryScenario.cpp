/*
 * Turns a scenario into an image: the theme goes on the application, a fresh fixture feeds the
 * scenario's build function, and the widget is laid out and grabbed synchronously.
 * prepareEnvironment() has to run before the QApplication exists and prepareApplication() after
 * it.
 */
#include "GalleryScenario.h"

#include "app/shell/kit/AppearanceTheme.h"

#include <QApplication>
#include <QLocale>

namespace quill::gallery {

QList<GalleryScenario> allScenarios()
{
    QList<GalleryScenario> scenarios;
    scenarios += kitScenarios();
    scenarios += packScenarios();
    scenarios += onboardingScenarios();
    scenarios += windowScenarios();
    scenarios += setupScenarios();
    scenarios += accountScenarios();
    return scenarios;
}

QImage render(const GalleryScenario &scenario, bool chinese, Appearance appearance)
{
    AppearanceTheme::apply(*qApp, appearance);
    GalleryFixture fixture(chinese, appearance);
    QWidget *widget = scenario.build(fixture);
    // Lets show() polish and lay out the widget without putting a window on screen.
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->setLocale(QLocale(chinese ? QStringLiteral("zh_CN") : QStringLiteral("en_US")));
    widget->setFixedSize(scenario.size);
    widget->show();
    // Polish, layout and pending updates, without running an event loop.
    QApplication::sendPostedEvents();
    const QImage image = widget->grab().toImage();
    delete widget;
    // Carries out pending deleteLater() requests, which would otherwise wait for an event loop.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return image;
}

QString fileName(const GalleryScenario &scenario, bool chinese, Appearance appearance)
{
    // One arg() call fills all three places in a single pass, so a `%1` inside a name stays
    // literal. `kit.alert` in Chinese and dark gives `kit.alert.zh.dark.png`.
    return QStringLiteral("%1.%2.%3.png")
        .arg(scenario.name, chinese ? QStringLiteral("zh") : QStringLiteral("en"),
             appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

void prepareEnvironment()
{
    // Qt reads these variables while the application object is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void prepareApplication()
{
    for (const Qt::UIEffect effect : {Qt::UI_AnimateMenu, Qt::UI_FadeMenu, Qt::UI_AnimateCombo, Qt::UI_AnimateTooltip,
                                      Qt::UI_FadeTooltip, Qt::UI_AnimateToolBox})
        QApplication::setEffectEnabled(effect, false);
    AppearanceTheme::apply(*qApp, Appearance::light);
}

} // namespace quill::gallery
