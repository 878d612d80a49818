#pragma once

#include "inputmethod/controller/InputControllerServices.h"
#include "inputmethod/keymapping/CapsLockF20MappingCoordinator.h"

#include <chrono>
#include <functional>
#include <optional>

namespace quill {

// The key mapping as the controllers see it. The coordinator starts a moment
// after the daemon's first calls (the program says when, and `firstCalls`
// later than a selection change or a controller's look): starting writes the
// keyboard's settings and our record of them durably (milliseconds, tens on a
// first run), which must not stand between the daemon's first calls to a new
// engine. Every later look a controller asks for is posted, so that no call
// of the daemon waits for the keyboard's settings. A trigger key that comes
// before the start starts it at once: that key alone pays for it, and a
// trigger right after the selection is still taken.
//
// A deselection takes effect only once our engine has stayed deselected for
// `firstCalls`, each change of the selection starting that wait again: the
// daemon selects our engine again by destroying it and making a new one,
// which must change nothing however late the new one comes within it.
class StartedLaterKeyMapping final : public TriggerKeyMapping {
public:
    // `start` makes and starts the coordinator unless it runs already, with
    // our engine selected or not, and returns it; `coordinator` is where it
    // lives.
    StartedLaterKeyMapping(Scheduler &scheduler, std::chrono::milliseconds firstCalls,
                           std::function<CapsLockF20MappingCoordinator &(bool selected)> start,
                           const std::optional<CapsLockF20MappingCoordinator> &coordinator);
    ~StartedLaterKeyMapping() override;
    StartedLaterKeyMapping(const StartedLaterKeyMapping &) = delete;
    StartedLaterKeyMapping &operator=(const StartedLaterKeyMapping &) = delete;

    bool isCapsTriggerArmed() const override { return started().isArmed(TriggerKey::capsLock); }
    bool isOptionReturnArmed() const override { return started().isArmed(TriggerKey::optionReturn); }
    void refresh(const QString &reason) override;
    void capsLatchSeen(bool latched) override;
    // What the IBus layer tells: whether an engine of ours is enabled now.
    void selectedInputSourceDidChange(bool selected);
    // The coordinator, started now if it had not been, with the selection as
    // last reported (its posted change then finds nothing to do).
    CapsLockF20MappingCoordinator &started() const { return m_start(m_selected); }

private:
    // Runs `look` in a turn of its own (once the coordinator would start).
    void post(std::function<void(CapsLockF20MappingCoordinator &)> look);
    void stopDeselection();

    Scheduler &m_scheduler;
    std::chrono::milliseconds m_firstCalls;
    std::function<CapsLockF20MappingCoordinator &(bool selected)> m_start;
    const std::optional<CapsLockF20MappingCoordinator> &m_coordinator;
    // Selected, or deselected for less than m_firstCalls.
    bool m_selected = false;
    std::optional<ScheduledWork> m_deselection;
    bool m_refreshPosted = false;
    std::optional<bool> m_capsLatched;
};

} // namespace quill
