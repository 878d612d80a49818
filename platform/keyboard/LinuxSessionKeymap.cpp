/*
 * Works out the session from its environment, then answers for the Caps key and its latch from the
 * source that session offers. KeyboardSession::of sets an X display only outside Wayland, and the
 * constructor makes the follower from that display, so m_x11 is null without one. With a follower,
 * questions, handlers and releases go to it; without one, GNOME under Wayland reads the option
 * list, and release() answers unsupported.
 */
#include "platform/keyboard/LinuxSessionKeymap.h"

#include "platform/inputsources/InputSourceSettings.h"
#include "platform/keyboard/CapsLockOptions.h"
#include "platform/keyboard/X11KeymapFollower.h"

namespace quill {

bool capsKeyConverts(SessionKeymap &keymap)
{
    // GNOME Shell decides this without a look at the keymap; elsewhere a keymap not known yet
    // (nullopt) counts as not converting.
    return keymap.optionListApplier() == OptionListApplier::gnomeShell || keymap.capsKeySilenced().value_or(false);
}

KeyboardSession KeyboardSession::of(const QProcessEnvironment &environment)
{
    KeyboardSession session;
    session.wayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()
                      || environment.value(QStringLiteral("XDG_SESSION_TYPE")) == u"wayland";
    // Under Wayland an X server, if any, serves X clients only, with a keymap
    // and a latch of its own.
    if (const QString display = environment.value(QStringLiteral("DISPLAY")); !session.wayland && !display.isEmpty())
        session.x11Display = display.toLocal8Bit();
    session.gnome = inputsources::isGnomeDesktop(environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")));
    return session;
}

LinuxSessionKeymap::LinuxSessionKeymap(KeyboardSession session, KeyboardOptionStore &options)
    : m_session(std::move(session)), m_options(options)
{
    if (m_session.x11Display)
        m_x11 = std::make_unique<X11KeymapFollower>(*m_session.x11Display);
}

LinuxSessionKeymap::~LinuxSessionKeymap() = default;

OptionListApplier LinuxSessionKeymap::optionListApplier() const
{
    // GNOME with neither Wayland nor an X display falls through to nobody.
    if (m_session.gnome && (m_session.wayland || m_session.x11Display))
        return OptionListApplier::gnomeShell;
    return m_session.x11Display ? OptionListApplier::unknown : OptionListApplier::nobody;
}

std::optional<bool> LinuxSessionKeymap::capsKeySilenced()
{
    if (m_x11)
        return m_x11->capsKeySilenced();
    if (!m_session.wayland || !m_session.gnome)
        return false;
    const std::expected<QStringList, KeyboardOptionError> options = m_options.options();
    // A list that cannot be read gives false, not nullopt: the key counts as not silenced.
    return options && capsKeySilencedBy(*options);
}

void LinuxSessionKeymap::setChangeHandler(std::function<void()> changed)
{
    // Elsewhere only a write of the list changes the answer.
    if (m_x11)
        m_x11->setChangeHandler(std::move(changed));
}

void LinuxSessionKeymap::setDisplayLostHandler(std::function<void()> lost)
{
    if (m_x11)
        m_x11->setLostHandler(std::move(lost));
}

CapsLockRelease LinuxSessionKeymap::release()
{
    return m_x11 ? m_x11->releaseCapsLatch() : CapsLockRelease::unsupported;
}

bool LinuxSessionKeymap::reachable() const
{
    return m_x11 && m_x11->capsLatchReachable();
}

std::optional<bool> LinuxSessionKeymap::latched() const
{
    // reachable() also guards against a null m_x11; a follower still connecting passes it and
    // answers nullopt itself.
    return reachable() ? m_x11->capsLatched() : std::nullopt;
}

void LinuxSessionKeymap::setLatchHandler(std::function<void()> changed)
{
    if (m_x11)
        m_x11->setLatchHandler(std::move(changed));
}

} // namespace quill
