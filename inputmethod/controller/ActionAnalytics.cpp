/*
 * Turns an action's outcome and duration into one analytics event, sending the duration as a
 * coarse bucket rather than the measured time.
 */
#include "ActionAnalytics.h"

namespace quill {

QString latencyBucket(std::optional<std::chrono::nanoseconds> elapsed)
{
    if (!elapsed)
        return QStringLiteral("unknown");
    // The cast truncates toward zero, so 1499.9 ms counts as 1499 and lands in 500_1499ms, while
    // -0.4 ms becomes 0, passes the negative check below and counts as under_500ms.
    const qint64 milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(*elapsed).count();
    if (milliseconds < 0)
        return QStringLiteral("unknown");
    if (milliseconds < 500)
        return QStringLiteral("under_500ms");
    if (milliseconds < 1500)
        return QStringLiteral("500_1499ms");
    if (milliseconds < 3000)
        return QStringLiteral("1500_2999ms");
    return QStringLiteral("3000ms_plus");
}

void ConversionFinished::record(ProductAnalytics &analytics, const AISettings &settings) const
{
    analytics.capture(ProductAnalyticsEvent::conversionFinished, ProductAnalyticsSurface::macInputMethod, settings,
                      QStringLiteral("unknown"),
                      {{ProductAnalyticsProperty::actionType, rawValue(action)},
                       {ProductAnalyticsProperty::outcome, outcome},
                       {ProductAnalyticsProperty::errorCategory, errorCategory},
                       {ProductAnalyticsProperty::latencyBucket, latencyBucket(elapsed)}});
}

} // namespace quill
