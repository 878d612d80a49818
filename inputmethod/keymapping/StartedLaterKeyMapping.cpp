#include "inputmethod/keymapping/StartedLaterKeyMapping.h"

#include <utility>

namespace quill {

StartedLaterKeyMapping::StartedLaterKeyMapping(Scheduler &scheduler, std::chrono::milliseconds firstCalls,
                                               std::function<CapsLockF20MappingCoordinator &(bool selected)> start,
                                               const std::optional<CapsLockF20MappingCoordinator> &coordinator)
    : m_scheduler(scheduler), m_firstCalls(firstCalls), m_start(std::move(start)), m_coordinator(coordinator)
{
}

StartedLaterKeyMapping::~StartedLaterKeyMapping()
{
    stopDeselection();
}

void StartedLaterKeyMapping::refresh(const QString &reason)
{
    // One look for the activations of a burst (an application moving the
    // focus about): it reads everything afresh anyway.
    if (std::exchange(m_refreshPosted, true))
        return;
    post([this, reason](CapsLockF20MappingCoordinator &coordinator) {
        m_refreshPosted = false;
        coordinator.refresh(reason);
    });
}

void StartedLaterKeyMapping::capsLatchSeen(bool latched)
{
    // Told once a change, a look of its own: the key that shows it is
    // answered first.
    if (std::exchange(m_capsLatched, latched) == latched)
        return;
    post([latched](CapsLockF20MappingCoordinator &coordinator) { coordinator.capsLatchSeen(latched); });
}

void StartedLaterKeyMapping::selectedInputSourceDidChange(bool selected)
{
    // The coordinator forgets the latch at a selection change: the next key
    // tells it again.
    m_capsLatched.reset();
    stopDeselection();
    const auto tell = [this](CapsLockF20MappingCoordinator &coordinator) {
        coordinator.selectedInputSourceDidChange(m_selected);
    };
    if (selected) {
        m_selected = true;
        post(tell);
        return;
    }
    m_deselection = m_scheduler.postAfter(m_firstCalls, [this, tell] {
        m_deselection.reset();
        m_selected = false;
        post(tell);
    });
}

void StartedLaterKeyMapping::post(std::function<void(CapsLockF20MappingCoordinator &)> look)
{
    const auto delay = m_coordinator ? std::chrono::milliseconds(0) : m_firstCalls;
    m_scheduler.postAfter(delay, [this, look = std::move(look)] { look(started()); });
}

void StartedLaterKeyMapping::stopDeselection()
{
    if (m_deselection)
        std::exchange(m_deselection, std::nullopt)->cancel();
}

} // namespace quill
