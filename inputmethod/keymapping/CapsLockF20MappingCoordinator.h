#pragma once

#include "platform/clock/CoalescedWork.h"
#include "platform/enums/EnumTable.h"
#include "platform/keyboard/CapsLockLatch.h"
#include "platform/keyboard/CapsOptionRecord.h"
#include "platform/keyboard/KeyboardOptionStore.h"
#include "platform/keyboard/SessionKeymap.h"
#include "platform/notification/DistributedNotificationCenter.h"
#include "shared/settings/AISettings.h"
#include "shared/settings/SettingsContext.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace quill {

// The trigger keys whose arming the coordinator decides.
enum class TriggerKey { capsLock, optionReturn };

inline constexpr EnumTable<TriggerKey, 2> kTriggerKeyCases{{
    {TriggerKey::capsLock, u"capsLock"},
    {TriggerKey::optionReturn, u"optionReturn"},
}};
constexpr const auto &enumCases(TriggerKey) { return kTriggerKeyCases; }

// Makes the Caps key the conversion trigger while our input method is
// selected and the user's Caps Lock conversion switch is on, and gives the
// user's own Caps Lock setting back otherwise: the desktop's option
// "caps:none" silences the key (no symbol, no Lock) and the engine, which
// still receives it, takes its key code as the trigger. It also decides which
// trigger keys are armed; the controller asks it on every key.
//
// On IBus a trigger reaches the controller only as a key event of our
// engine, so there are no global hot keys: Option+Return is armed while our
// input method is selected and its switch is on, the Caps key while
// "caps:none" is in force in the keymap the session uses (on X11 the
// server's keymap says, followed as it changes; under Wayland GNOME Shell
// applies the list it is given). Our option is written only where something
// may apply it: on an X11 desktop other than GNOME only while the keymap does
// not silence the key already, and taken out again when the keymap has not
// followed it within kOptionListApplyDeadline: nothing applies GNOME's
// options there, and it is not written again while the program runs.
// Where the keymap does not silence it, the Caps key stays Caps Lock. Taking
// our option out undoes only what we changed, keeping whatever the user
// changed meanwhile (capsTriggerRemoved).
//
// Refreshed at the program's start ("launch"), when an engine of ours is
// enabled or disabled ("inputSource"), on the settings-changed notification
// ("settings": once for a burst of them, kSettingsQuietPeriod after the first,
// so that no sender on the bus can fill the main thread with refreshes), at
// each activation of a controller ("controller"), when the session's keymap
// changes and at the deadline ("keymap"), while it is selected when
// another writer changed the option list ("options"), and when a key or the
// session shows the capitals latch turned on or off ("capsLatch"). A refresh
// that finds everything in place writes nothing and asks no server.
//
// A latch on while the Caps key is our trigger could never be turned off
// with it: where a client reaches the latch (X11) it is released, elsewhere
// (Wayland) our option stays out while the latch is on.
//
// What the user's list was stays recorded until a put-back is known to be
// saved: a write the desktop's settings drop (a session that ends under the
// program) leaves the record for a later attempt or the next start, so our
// option is never taken for the user's. Each write is made once, and whether
// it was saved is the settings' own answer: a list that reads otherwise
// later is someone's edit, and stays.
class CapsLockF20MappingCoordinator {
public:
    static constexpr std::chrono::milliseconds kSettingsQuietPeriod{100};
    // On an X11 desktop other than GNOME, how long the keymap may take to
    // follow our option before it counts as applied by nobody.
    static constexpr std::chrono::milliseconds kOptionListApplyDeadline{3150};
    // How often the desktop's answer to a write of ours is asked for again
    // while it has not come (the write itself is made once).
    static constexpr std::chrono::milliseconds kSaveCheckInterval{100};

    // `triggerFlags`: the program's one cache of the trigger switches.
    CapsLockF20MappingCoordinator(KeyboardOptionStore &options, SessionKeymap &keymap, PreferenceSuites &suites,
                                  CapsLockLatch &latch, DistributedNotificationCenter &notifications,
                                  Scheduler &scheduler, SettingsContext settings, TriggerFlagsCache &triggerFlags);
    ~CapsLockF20MappingCoordinator();
    CapsLockF20MappingCoordinator(const CapsLockF20MappingCoordinator &) = delete;
    CapsLockF20MappingCoordinator &operator=(const CapsLockF20MappingCoordinator &) = delete;

    // Program start: takes over what a run that ended without giving the
    // options back recorded (a crash, or a put-back that was never saved),
    // then refreshes ("launch") with our input method `selected` or not: a
    // recorded option still in the list stays ours while it is selected.
    void start(bool selected = false);
    // Quit: gives the user's options back, waiting at most
    // kOptionListSaveWait for the desktop's settings to save them, and
    // disarms every trigger.
    void terminate();

    void refresh(const QString &reason);
    // Whether an engine of ours is enabled now (the IBus layer tells).
    void selectedInputSourceDidChange(bool selected);
    // The capitals latch as the user's last key showed it (each key carries
    // the modifier state), for sessions that do not tell it themselves. While
    // it is on where no client can reach it (Wayland), our option stays out:
    // the Caps key is the user's Caps Lock, the one key that turns it off.
    // Not known again after a selection change, when our option goes in as
    // before.
    void capsLatchSeen(bool latched);

    // ---- for the controller ----

    // Whether `key` is a trigger now. The Caps key arrives as VirtualKey::f20
    // whatever symbol the layout gives it; unarmed, it passes to the
    // application like any other key.
    bool isArmed(TriggerKey key) const;

    // ---- state, for the log and the tests ----

    bool isOwnInputSourceSelected() const { return m_selected; }
    bool mappingInstalled() const { return m_mappingInstalled; }
    // Our option was taken out again because the keymap never followed it.
    bool optionListNotApplied() const { return m_optionListNotApplied; }
    // The user's list without our trigger, while it may be in place.
    const QStringList &userOptions() const { return m_userOptions; }

private:
    // Whether our option should be in the list now.
    bool wantsCapsTrigger(bool capsSwitch);
    void installCapsTrigger();
    // Gives the user's options back if our trigger may be in place, waiting
    // at most `wait` for them to be saved; it stays marked as such (and
    // recorded) until they are.
    void uninstallCapsTrigger(std::chrono::milliseconds wait);
    // The write of ours that awaits the desktop's answer: an install, whose
    // record is looked at once it is saved, or a put-back, whose record goes
    // then.
    enum class AwaitedWrite { none, install, putBack };
    void awaitInstallSave();
    // Asks for the answer to the awaited write, waiting at most `wait` (zero:
    // asked again every kSaveCheckInterval until it comes).
    void checkSave(std::chrono::milliseconds wait);
    void putBackSaved(bool written);
    void stopSaveCheck();
    // Keeps m_userOptions in m_record too (written only when it differs).
    void saveRecord();
    void forget();
    void arm(TriggerKey key, bool armed);
    // Whether writing our option can silence the key in this session.
    bool optionListMayApply() const;
    // The capitals latch as the session tells it where it does (X11), else
    // as the user's last key showed it.
    bool capsLatchOn() const;
    // Releases the latch if it is on, logging how; false where it stays on.
    bool releaseLatch();
    // Where nobody may apply our option, it goes back out when the keymap has
    // not followed it by kOptionListApplyDeadline.
    void awaitKeymap(bool waiting);
    void applyDeadlinePassed();

    KeyboardOptionStore &m_options;
    SessionKeymap &m_keymap;
    Scheduler &m_scheduler;
    CapsOptionRecord m_record;
    CapsLockLatch &m_latch;
    SettingsContext m_settings;
    TriggerFlagsCache &m_triggerFlags;
    CoalescedWork m_settingsRefresh;
    CoalescedWork m_optionsRefresh;
    std::unique_ptr<NotificationObservation> m_settingsObservation;

    bool m_selected = false;
    // The latch was on in the user's last key since the selection.
    bool m_capsLatchSeen = false;
    bool m_mappingInstalled = false;
    // Taken over from another process at start, and not written since.
    bool m_recordTakenOver = false;
    // The user's list without our trigger, also in m_record.
    QStringList m_userOptions;
    bool m_capsLockArmed = false;
    bool m_optionReturnArmed = false;
    bool m_optionListNotApplied = false;
    std::optional<ScheduledWork> m_applyDeadline;
    // A write of ours the desktop's settings have yet to answer, the next
    // ask for that answer, and the list the last put-back wrote.
    AwaitedWrite m_awaitedWrite = AwaitedWrite::none;
    std::optional<ScheduledWork> m_saveCheck;
    QStringList m_putBack;
};

} // namespace quill
