/*
 * Passes a one-byte status code between programs: publish stores it in a preference suite and then
 * posts a notice, and get reads it back from that suite.
 */
#include "LastActionStatus.h"

#include "shared/settings/SettingsContext.h"

#include <limits>

namespace quill {

void LastActionStatus::publish(quint8 status, const SettingsContext &context,
                               DistributedNotificationCenter &notifications)
{
    const auto suite = context.suites.open(kSuiteName);
    if (!suite) {
        // With no suite nothing is stored, yet the notice still goes out, so listeners must accept
        // that get returns none.
        notifications.post(kNotificationName);
        return;
    }
    suite->setInteger(kStatusKey, status);
    // The application reads the code on the notice: not before it is stored.
    suite->whenWritten([&notifications] { notifications.post(kNotificationName); });
}

std::optional<quint8> LastActionStatus::get(const SettingsContext &context)
{
    const auto suite = context.suites.open(kSuiteName);
    const std::optional<qint64> stored = suite ? suite->integer(kStatusKey).toOptional() : std::nullopt;
    // The range is checked before the narrowing cast, which would wrap: a stored 256 would come
    // back as 0.
    if (!stored || *stored < 0 || *stored > std::numeric_limits<quint8>::max())
        return std::nullopt;
    return quint8(*stored);
}

} // namespace quill
