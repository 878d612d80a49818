#pragma once

#include "platform/inputsources/InputSourceSettings.h"

namespace quill {

// The setting through GIO's GSettings in this process (no tool is started):
// `sources` of "org.gnome.desktop.input-sources" on GNOME, else
// `preload-engines` of "org.freedesktop.ibus.general". A schema that is not
// installed makes the setting unreadable.
class GSettingsInputSourceSettings final : public InputSourceSettings {
public:
    enum class Desktop { gnome, other };

    static inline const QString kGnomeSchema = QStringLiteral("org.gnome.desktop.input-sources");
    static inline const QString kGnomeKey = QStringLiteral("sources");
    static inline const QString kIbusSchema = QStringLiteral("org.freedesktop.ibus.general");
    static inline const QString kIbusKey = QStringLiteral("preload-engines");

    explicit GSettingsInputSourceSettings(Desktop desktop) : m_desktop(desktop) {}
    // GNOME when XDG_CURRENT_DESKTOP names it.
    static Desktop desktopOf(const QString &currentDesktop);

    std::optional<QStringList> enabledEngines() override;
    bool enableEngine(const QString &engine) override;
    bool disableEngine(const QString &engine) override;
    std::optional<QString> keyboardLayout() override;

private:
    Desktop m_desktop;
};

} // namespace quill
