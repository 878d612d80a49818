#include "SyncedCredentialMerge.h"

#include "platform/log/Loggers.h"
#include "shared/settings/AISettings.h"

namespace quill {

SyncedCredentialMerge::SyncedCredentialMerge(SettingsContext context, Scheduler &scheduler,
                                             ActionSettingsCache &actionSettings,
                                             DistributedNotificationCenter &notifications)
    : m_context(std::move(context)),
      m_actionSettings(actionSettings),
      m_mergeAfterChange(scheduler, ActionSettingsCache::kQuietPeriod, [this] { merge(); })
{
    m_observation =
        notifications.observe(kSettingsDidChangeNotificationName, [this] { m_mergeAfterChange.request(); });
}

SyncedCredentialMerge::~SyncedCredentialMerge() = default;

bool SyncedCredentialMerge::merge()
{
    const AISettings loaded = AISettings::load(m_context);
    const AISettings merged = loaded.mergingSyncedCredentials(m_context);
    if (merged == loaded)
        return false;
    merged.save({}, m_context);
    m_actionSettings.invalidate();
    logs::input().info(QStringLiteral("syncedCredentialsMerged"));
    return true;
}

} // namespace quill
