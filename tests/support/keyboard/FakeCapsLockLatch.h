#pragma once

#include "platform/keyboard/CapsLockLatch.h"

#include <functional>
#include <utility>

namespace quill::test {

// A capitals latch that is on or off; releasing it turns it off unless told
// to fail (or the session is one that cannot reach it). Where it tells (as an
// X server does), its observer hears of every change.
class FakeCapsLockLatch final : public CapsLockLatch {
public:
    CapsLockRelease release() override
    {
        ++m_releases;
        if (m_unsupported)
            return CapsLockRelease::unsupported;
        if (!m_locked)
            return CapsLockRelease::wasOff;
        if (m_stuck)
            return CapsLockRelease::failed;
        setLocked(false);
        return CapsLockRelease::released;
    }

    bool reachable() const override { return !m_unsupported; }
    std::optional<bool> latched() const override
    {
        return m_tells && !m_unsupported ? std::optional<bool>(m_locked) : std::nullopt;
    }
    void setLatchHandler(std::function<void()> changed) override { m_changed = std::move(changed); }

    void setLocked(bool locked)
    {
        if (std::exchange(m_locked, locked) != locked && m_tells && m_changed)
            m_changed();
    }
    // Whether the latch tells its state (off: only keys show it).
    void setTells(bool tells) { m_tells = tells; }
    bool isLocked() const { return m_locked; }
    // The latch stays on whatever is done to it.
    void setStuck(bool stuck) { m_stuck = stuck; }
    void setUnsupported(bool unsupported) { m_unsupported = unsupported; }
    int releases() const { return m_releases; }

private:
    bool m_locked = false;
    bool m_stuck = false;
    bool m_unsupported = false;
    bool m_tells = false;
    int m_releases = 0;
    std::function<void()> m_changed;
};

} // namespace quill::test
