#pragma once

#include "inputmethod/controller/ActionSettingsCache.h"
#include "inputmethod/controller/TextActionService.h"
#include "inputmethod/hostpolicy/HostPolicyStore.h"
#include "inputmethod/panels/ConsentPrompt.h"
#include "inputmethod/panels/PanelToolkit.h"
#include "platform/clock/Clock.h"
#include "platform/clock/Scheduler.h"
#include "platform/notification/DistributedNotificationCenter.h"
#include "shared/settings/AISettings.h"
#include "shared/settings/SettingsContext.h"
#include "shared/telemetry/ProductAnalytics.h"

#include <QString>

namespace quill {

// What the controllers ask of the key mapping: whether the trigger keys are
// armed now (the Caps key is the trigger only while the desktop hands it to
// us silenced), and a look at the mapping whenever a field gains the focus.
class TriggerKeyMapping {
public:
    virtual ~TriggerKeyMapping() = default;
    virtual bool isCapsTriggerArmed() const = 0;
    virtual bool isOptionReturnArmed() const = 0;
    virtual void refresh(const QString &reason) = 0;
    // Whether the capitals latch was on in a key the user pressed.
    virtual void capsLatchSeen(bool latched) = 0;
};

// What every input controller of the process shares, cut from the program's
// services: references only, owned by the program's main (or the test).
struct InputControllerServices {
    SettingsContext settings;
    const Clock &clock;
    Scheduler &scheduler;
    TriggerFlagsCache &triggerFlags;
    ProductAnalytics &analytics;
    HostPolicyStore &hostPolicies;
    TextActionService &textActions;
    PanelToolkit &panels;
    // The process's one consent alert.
    ConsentPrompt &consent;
    TriggerKeyMapping &keyMapping;
    // What the actions start from, kept in memory; read again at each focus.
    ActionSettingsCache &actionSettings;
    // Tells the session each action status after an action's start
    // (LastActionStatus).
    DistributedNotificationCenter &notifications;
};

} // namespace quill
