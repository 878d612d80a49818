#pragma once

#include "inputmethod/controller/ActionSettingsCache.h"
#include "platform/clock/CoalescedWork.h"
#include "platform/notification/DistributedNotificationCenter.h"
#include "shared/settings/SettingsContext.h"

#include <memory>

namespace quill {

// Own keys synchronised from another machine become this one's: folded into
// the stored settings once the program has started and again after the
// settings-changed notification (once for a burst of them), never for each
// input context, so that a new field costs no blocking keychain read. The
// settings are written only when that changed anything, and never pushed
// back; a write has the action settings read again. One per process, main
// thread only.
class SyncedCredentialMerge {
public:
    // The context's services, the scheduler, the cache and the notification
    // centre outlive the merge.
    SyncedCredentialMerge(SettingsContext context, Scheduler &scheduler, ActionSettingsCache &actionSettings,
                          DistributedNotificationCenter &notifications);
    ~SyncedCredentialMerge();
    SyncedCredentialMerge(const SyncedCredentialMerge &) = delete;
    SyncedCredentialMerge &operator=(const SyncedCredentialMerge &) = delete;

    // Merges now (a blocking keychain read); true when it wrote the settings.
    bool merge();

private:
    SettingsContext m_context;
    ActionSettingsCache &m_actionSettings;
    CoalescedWork m_mergeAfterChange;
    std::unique_ptr<NotificationObservation> m_observation;
};

} // namespace quill
