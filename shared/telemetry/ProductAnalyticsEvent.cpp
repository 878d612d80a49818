/*
 * Maps the surface an event came from to its platform name, so app and keyboard or input method of
 * one system share a name.
 */
#include "ProductAnalyticsEvent.h"

namespace quill {

QString platformName(ProductAnalyticsSurface surface)
{
    switch (surface) {
    case ProductAnalyticsSurface::iosApp:
    case ProductAnalyticsSurface::iosKeyboard:
        return QStringLiteral("ios");
    case ProductAnalyticsSurface::macApp:
    case ProductAnalyticsSurface::macInputMethod:
        return QStringLiteral("macos");
    }
    // Reached only by a value outside the enumeration; it keeps the function from ending without a
    // result.
    return QStringLiteral("macos");
}

} // namespace quill
