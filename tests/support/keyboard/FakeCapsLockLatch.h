#pragma once

#include "platform/keyboard/CapsLockLatch.h"

namespace quill::test {

// A capitals latch that is on or off; releasing it turns it off unless told
// to fail (or the session is one that cannot reach it).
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
        m_locked = false;
        return CapsLockRelease::released;
    }

    bool reachable() const override { return !m_unsupported; }

    void setLocked(bool locked) { m_locked = locked; }
    bool isLocked() const { return m_locked; }
    // The latch stays on whatever is done to it.
    void setStuck(bool stuck) { m_stuck = stuck; }
    void setUnsupported(bool unsupported) { m_unsupported = unsupported; }
    int releases() const { return m_releases; }

private:
    bool m_locked = false;
    bool m_stuck = false;
    bool m_unsupported = false;
    int m_releases = 0;
};

} // namespace quill::test
