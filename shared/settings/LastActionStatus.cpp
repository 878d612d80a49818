#include "LastActionStatus.h"

#include "shared/settings/SettingsContext.h"

#include <limits>

namespace quill {

void LastActionStatus::publish(quint8 status, const SettingsContext &context,
                               DistributedNotificationCenter &notifications)
{
    if (const auto suite = context.suites.open(kSuiteName))
        suite->setInteger(kStatusKey, status);
    notifications.post(kNotificationName);
}

std::optional<quint8> LastActionStatus::get(const SettingsContext &context)
{
    const auto suite = context.suites.open(kSuiteName);
    const std::optional<qint64> stored = suite ? suite->integer(kStatusKey).toOptional() : std::nullopt;
    if (!stored || *stored < 0 || *stored > std::numeric_limits<quint8>::max())
        return std::nullopt;
    return quint8(*stored);
}

} // namespace quill
