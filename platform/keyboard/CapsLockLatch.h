#pragma once

#include "platform/enums/EnumTable.h"

#include <functional>
#include <optional>

namespace quill {

enum class CapsLockRelease {
    wasOff,      // the latch was not on
    released,    // it was on and is off now
    unsupported, // this session lets no client reach it (Wayland, no display)
    failed,      // it is still on
};

inline constexpr EnumTable<CapsLockRelease, 4> kCapsLockReleaseCases{{
    {CapsLockRelease::wasOff, u"wasOff"},
    {CapsLockRelease::released, u"released"},
    {CapsLockRelease::unsupported, u"unsupported"},
    {CapsLockRelease::failed, u"failed"},
}};
constexpr const auto &enumCases(CapsLockRelease) { return kCapsLockReleaseCases; }

// The keyboard's capitals latch (the Lock modifier). Once Caps Lock is
// silenced the key can no longer turn a latch that is on off, so it is
// released before our option goes in.
class CapsLockLatch {
public:
    virtual ~CapsLockLatch() = default;
    virtual CapsLockRelease release() = 0;
    // Whether a client can turn the latch off at all (not under Wayland, nor
    // once the display has gone): where none can, only the key itself does.
    virtual bool reachable() const = 0;
    // The latch as the session last told, where it tells (X11, while
    // reachable): nullopt elsewhere, and until it first has.
    virtual std::optional<bool> latched() const { return std::nullopt; }
    // `changed` runs on the main thread whenever latched() may answer
    // otherwise; null stops it.
    virtual void setLatchHandler(std::function<void()> changed) { (void)changed; }
};

} // namespace quill
