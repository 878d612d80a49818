#pragma once

#include "platform/keyboard/CapsLockLatch.h"
#include "platform/keyboard/KeyboardOptionStore.h"
#include "platform/keyboard/SessionKeymap.h"

#include <memory>

namespace quill {

class X11KeymapFollower;

// On X11 the server's XKB keymap says whether the Caps key is silenced,
// followed as it changes (X11KeymapFollower: asking costs no round trip).
// Under Wayland only GNOME Shell applies GNOME's options, and it applies the
// list it is given: there the list says; under another compositor the key is
// never silenced by us. Its capitals latch is reached on X11 only, over the
// follower's connection (Wayland lets no client reach it).
class LinuxSessionKeymap final : public SessionKeymap, public CapsLockLatch {
public:
    // `options`: GNOME's option list, read under Wayland only. Main thread.
    LinuxSessionKeymap(KeyboardSession session, KeyboardOptionStore &options);
    ~LinuxSessionKeymap() override;

    OptionListApplier optionListApplier() const override;
    std::optional<bool> capsKeySilenced() override;
    void setChangeHandler(std::function<void()> changed) override;
    void setDisplayLostHandler(std::function<void()> lost) override;
    CapsLockRelease release() override;
    bool reachable() const override;
    std::optional<bool> latched() const override;
    void setLatchHandler(std::function<void()> changed) override;

private:
    KeyboardSession m_session;
    KeyboardOptionStore &m_options;
    std::unique_ptr<X11KeymapFollower> m_x11;
};

} // namespace quill
