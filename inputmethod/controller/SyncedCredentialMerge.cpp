/*
 * Folds synced credentials into the stored settings, either on a direct call, which loads them
 * first, or from the handler installed in the cache, which passes on what the cache just read.
 */
#include "SyncedCredentialMerge.h"

#include "platform/log/Loggers.h"
#include "shared/settings/AISettings.h"

namespace quill {

SyncedCredentialMerge::SyncedCredentialMerge(SettingsContext context, ActionSettingsCache &actionSettings)
    : m_context(std::move(context)), m_actionSettings(actionSettings)
{
    m_actionSettings.setReadAfterChangeHandler([this](const AIActionSettings &read) { merge(read.settings); });
}

SyncedCredentialMerge::~SyncedCredentialMerge()
{
    // The handler captures this and the cache outlives it, so leaving it installed would let a
    // later read call into a destroyed object.
    m_actionSettings.setReadAfterChangeHandler(nullptr);
}

bool SyncedCredentialMerge::merge()
{
    return merge(AISettings::load(m_context));
}

bool SyncedCredentialMerge::merge(const AISettings &loaded)
{
    const AISettings merged = loaded.mergingSyncedCredentials(m_context);
    if (merged == loaded)
        return false;
    merged.save({}, m_context);
    // Read again now, without this merge running once more on what it wrote.
    m_actionSettings.refresh();
    logs::input().info(QStringLiteral("syncedCredentialsMerged"));
    return true;
}

} // namespace quill
