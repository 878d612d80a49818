#include "platform/keyboard/LinuxSessionKeymap.h"

#include "platform/inputsources/InputSourceSettings.h"
#include "platform/keyboard/CapsLockOptions.h"
#include "platform/keyboard/X11CapsLockLatch.h"
#include "platform/log/Loggers.h"

// Xlib last: its macros (None, Bool, Status) would clash with Qt's headers.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace quill {

namespace {

// The Caps key's X key code under the evdev and base key codes alike.
constexpr KeyCode kCapsKeyCode = 66;

bool isSilent(XkbDescPtr keymap, KeyCode key)
{
    if (key < keymap->min_key_code || key > keymap->max_key_code)
        return false;
    const KeySym *symbols = XkbKeySymsPtr(keymap, key);
    for (int i = 0; i < XkbKeyNumSyms(keymap, key); ++i) {
        if (symbols[i] != NoSymbol && symbols[i] != XK_VoidSymbol)
            return false;
    }
    if (XkbKeyHasActions(keymap, key)) {
        const XkbAction *actions = XkbKeyActionsPtr(keymap, key);
        for (int i = 0; i < XkbKeyNumActions(keymap, key); ++i) {
            if (actions[i].type != XkbSA_NoAction)
                return false;
        }
    }
    return true;
}

} // namespace

bool capsKeyConverts(SessionKeymap &keymap)
{
    return keymap.optionListApplier() == OptionListApplier::gnomeShell || keymap.capsKeySilenced();
}

KeyboardSession KeyboardSession::of(const QProcessEnvironment &environment)
{
    KeyboardSession session;
    session.x11Display = X11CapsLockLatch::sessionDisplay(environment);
    session.wayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()
                      || environment.value(QStringLiteral("XDG_SESSION_TYPE")) == u"wayland";
    session.gnome = inputsources::isGnomeDesktop(environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")));
    return session;
}

OptionListApplier LinuxSessionKeymap::optionListApplier() const
{
    if (m_session.gnome && (m_session.wayland || m_session.x11Display))
        return OptionListApplier::gnomeShell;
    return m_session.x11Display ? OptionListApplier::unknown : OptionListApplier::nobody;
}

bool LinuxSessionKeymap::capsKeySilenced()
{
    if (m_session.x11Display)
        return x11CapsKeySilenced(*m_session.x11Display).value_or(false);
    if (!m_session.wayland || !m_session.gnome)
        return false;
    const std::expected<QStringList, KeyboardOptionError> options = m_options.options();
    return options && capsKeySilencedBy(*options);
}

std::optional<bool> LinuxSessionKeymap::x11CapsKeySilenced(const QByteArray &display)
{
    int event = 0, error = 0, reason = 0;
    int major = XkbMajorVersion, minor = XkbMinorVersion;
    Display *connection = XkbOpenDisplay(display.constData(), &event, &error, &major, &minor, &reason);
    if (!connection) {
        logs::keyboardOptions().error(QStringLiteral("x11Keymap"), {{QStringLiteral("status"), QStringLiteral("unreachable")},
                                                                    {QStringLiteral("xkbReason"), QString::number(reason)}});
        return std::nullopt;
    }
    std::optional<bool> silenced;
    if (XkbDescPtr keymap = XkbGetMap(connection, XkbKeySymsMask | XkbKeyActionsMask, XkbUseCoreKbd)) {
        silenced = isSilent(keymap, kCapsKeyCode);
        XkbFreeKeyboard(keymap, 0, True);
    }
    XCloseDisplay(connection);
    return silenced;
}

} // namespace quill
