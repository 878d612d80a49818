#include "AppearanceTheme.h"

#include "app/shell/kit/BrandPalette.h"
#include "app/shell/kit/KitStyle.h"
#include "app/shell/kit/TextStyles.h"

#include <QApplication>
#include <QPixmapCache>
#include <QStyle>

namespace quill {

AppearanceTheme::AppearanceTheme(QApplication &application, AppearanceSource &source) : QObject(&source)
{
    apply(application, source.appearance());
    connect(&source, &AppearanceSource::appearanceChanged, this,
            [&application](Appearance appearance) { apply(application, appearance); });
}

void AppearanceTheme::apply(QApplication &application, Appearance appearance)
{
    if (!dynamic_cast<KitStyle *>(QApplication::style()))
        QApplication::setStyle(new KitStyle);
    // Controls the style draws (combo boxes, message boxes) speak in the body text style.
    const QFont body = TextStyles::font(TextStyle::body);
    if (QApplication::font() != body)
        QApplication::setFont(body);
    // Pixmaps the style cached were drawn in the other appearance's colours.
    QPixmapCache::clear();
    application.setPalette(BrandPalette::palette(appearance));
}

} // namespace quill
