#pragma once

#include "platform/keyboard/KeyboardOptionStore.h"
#include "platform/keyboard/SessionKeymap.h"

namespace quill {

// On X11 the server's XKB keymap says whether the Caps key is silenced (read
// over a connection opened for each question: asked at a refresh, never per
// key). Under Wayland only GNOME Shell applies GNOME's options, and it
// applies the list it is given: there the list says; under another
// compositor the key is never silenced by us.
class LinuxSessionKeymap final : public SessionKeymap {
public:
    // `options`: GNOME's option list, read under Wayland only.
    LinuxSessionKeymap(KeyboardSession session, KeyboardOptionStore &options)
        : m_session(std::move(session)), m_options(options)
    {
    }

    OptionListApplier optionListApplier() const override;
    bool capsKeySilenced() override;

    // The X server's keymap on `display`: whether its Caps key (X key code
    // 66, the evdev code 58 the engine takes as the trigger) sends no symbol
    // and has no action; nullopt when the server cannot be reached.
    static std::optional<bool> x11CapsKeySilenced(const QByteArray &display);

private:
    KeyboardSession m_session;
    KeyboardOptionStore &m_options;
};

} // namespace quill
