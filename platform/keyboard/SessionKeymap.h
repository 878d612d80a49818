#pragma once

#include "platform/enums/EnumTable.h"

#include <QByteArray>
#include <QProcessEnvironment>

#include <functional>
#include <optional>

namespace quill {

// Who applies GNOME's keyboard options ("xkb-options") to the keymap the
// session uses.
enum class OptionListApplier {
    // GNOME Shell: under Wayland and X11 alike, a moment after the list changes.
    gnomeShell,
    // An X11 session of another desktop: only its keymap tells whether
    // anything applied the list.
    unknown,
    // Nothing: under Wayland only GNOME Shell applies these options, and
    // without a display there is no keymap.
    nobody,
};

inline constexpr EnumTable<OptionListApplier, 3> kOptionListApplierCases{{
    {OptionListApplier::gnomeShell, u"gnomeShell"},
    {OptionListApplier::unknown, u"unknown"},
    {OptionListApplier::nobody, u"nobody"},
}};
constexpr const auto &enumCases(OptionListApplier) { return kOptionListApplierCases; }

// The keymap the session uses, as far as the Caps key goes: whether
// "caps:none" is in force there (the key sends no symbol and no Lock), and
// so whether the key can be the conversion trigger. The input method arms
// the key by it; the settings application names the key that works.
class SessionKeymap {
public:
    virtual ~SessionKeymap() = default;

    virtual OptionListApplier optionListApplier() const = 0;
    // As far as it is known now, without waiting for anything: nullopt while
    // it is not (an X11 keymap before the server's first answer).
    virtual std::optional<bool> capsKeySilenced() = 0;
    // `changed` runs on the main thread whenever capsKeySilenced() may answer
    // otherwise than before without anything written (a keymap that follows
    // GNOME's list late, or the user's own change); null stops it.
    virtual void setChangeHandler(std::function<void()> changed) = 0;
    // `lost` runs on the main thread once the X display whose keymap this is
    // has gone (nowhere else: no display is followed there); null stops it.
    virtual void setDisplayLostHandler(std::function<void()> lost) { (void)lost; }
};

// Whether the Caps key converts on this desktop, as the settings application
// tells it before the input method ever ran: GNOME Shell applies the
// input method's option, and elsewhere only a keymap that already silences
// the key lets it convert.
bool capsKeyConverts(SessionKeymap &keymap);

// The session a process runs in, from its environment.
struct KeyboardSession {
    // The X display whose keymap the session uses; none under Wayland (its X
    // server, if any, serves X clients only) or without DISPLAY.
    std::optional<QByteArray> x11Display;
    bool wayland = false;
    // XDG_CURRENT_DESKTOP names GNOME ("GNOME", "ubuntu:GNOME").
    bool gnome = false;

    static KeyboardSession of(const QProcessEnvironment &environment);
    bool operator==(const KeyboardSession &) const = default;
};

} // namespace quill
