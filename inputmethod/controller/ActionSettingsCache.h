#pragma once

#include "platform/clock/CoalescedWork.h"
#include "platform/notification/DistributedNotificationCenter.h"
#include "shared/account/credentials/RefreshGate.h"
#include "shared/settings/AISettings.h"
#include "shared/settings/SettingsContext.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quill {

// What the input method's text actions start from, kept in memory: the AI
// settings with the own keys, the managed credential and the client policy's
// verdict (`AISettings::loadForAction`), so that a trigger waits on no
// keychain. They are read again without blocking at the program's start and
// whenever a field gains the focus (`refresh`; further focus changes within
// kQuietPeriod of one that read lead to one read at the end of the period),
// after the settings-changed notification (`invalidate`: at once nothing
// kept serves, and one read follows a burst of them) and after a renewal of
// the managed credential in this process. What was read before any of these
// never serves an action after it: that action waits for the read that
// follows, or reads for itself. Settings kept that
// cannot be used (not configured, an expired credential) are read again
// before an action is refused for them.
//
// The secrets stay in this process's memory, as they do in the keyring's own
// session; nothing here writes or logs them. One per process, main thread
// only; reads under way finish safely after the cache is gone.
class ActionSettingsCache {
public:
    // Notifications closer together than this lead to one read, and so do
    // focus changes after the first.
    static constexpr std::chrono::milliseconds kQuietPeriod{100};

    // The context's services, the scheduler and the gate outlive the cache and
    // every read it starts.
    ActionSettingsCache(SettingsContext context, Scheduler &scheduler, const RefreshGate &refreshGate,
                        DistributedNotificationCenter &notifications);
    ~ActionSettingsCache();
    ActionSettingsCache(const ActionSettingsCache &) = delete;
    ActionSettingsCache &operator=(const ActionSettingsCache &) = delete;

    // Starts a read now, or (within kQuietPeriod of the last that started)
    // at the end of that period; the next action gets what it reads, or a
    // read of its own before.
    void refresh();
    // The stored settings changed: nothing kept serves an action any more,
    // and a read follows within kQuietPeriod, once for a whole burst.
    void invalidate();
    // The settings for an action: the kept ones while they serve, else those
    // of the read under way (or of a new one).
    QCoro::Task<AIActionSettings> current();
    // What the read for the last focus change finds, once it has answered
    // (the focus-time preparation works from it): the read started then, or
    // the one due at the end of the period, which this waits for.
    QCoro::Task<AIActionSettings> focusRead();
    // The kept settings while they would serve an action now.
    std::optional<AIActionSettings> kept() const;
    // Called with what each read that follows a burst of notifications
    // found, so that work of its own after a change (the synced-key merge)
    // needs no keychain read of its own. An empty handler: none.
    void setReadAfterChangeHandler(std::function<void(const AIActionSettings &)> handler);

    struct State;

private:
    std::shared_ptr<State> m_state;
    CoalescedWork m_readAfterChange;
    CoalescedWork m_focusWindow;
    std::unique_ptr<NotificationObservation> m_observation;
};

} // namespace quill
