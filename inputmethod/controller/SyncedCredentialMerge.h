#pragma once

#include "inputmethod/controller/ActionSettingsCache.h"
#include "shared/settings/SettingsContext.h"

namespace quill {

// Own keys synchronised from another machine become this one's: folded into
// the stored settings once the program has started and again after the
// settings-changed notification (once for a burst of them, from the settings
// the action settings' own read found), never for each input context, so
// that a new field costs no blocking keychain read. The settings are written
// only when that changed anything, and never pushed back; a write has the
// action settings read again. One per process, main thread only.
class SyncedCredentialMerge {
public:
    // The context's services and the cache outlive the merge.
    SyncedCredentialMerge(SettingsContext context, ActionSettingsCache &actionSettings);
    ~SyncedCredentialMerge();
    SyncedCredentialMerge(const SyncedCredentialMerge &) = delete;
    SyncedCredentialMerge &operator=(const SyncedCredentialMerge &) = delete;

    // Merges now into the stored settings (a blocking keychain read); true
    // when it wrote the settings.
    bool merge();
    // The same into `loaded`, the stored settings as just read.
    bool merge(const AISettings &loaded);

private:
    SettingsContext m_context;
    ActionSettingsCache &m_actionSettings;
};

} // namespace quill
