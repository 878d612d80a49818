#pragma once

#include "platform/inputsources/ContextListeners.h"
#include "platform/inputsources/InputSourceSettings.h"

typedef struct _GSettings GSettings;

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
    static inline const QString kGnomeRecentKey = QStringLiteral("mru-sources");
    static inline const QString kIbusSchema = QStringLiteral("org.freedesktop.ibus.general");
    static inline const QString kIbusKey = QStringLiteral("preload-engines");

    explicit GSettingsInputSourceSettings(Desktop desktop) : m_desktop(desktop) {}
    // GNOME when XDG_CURRENT_DESKTOP names it.
    static Desktop desktopOf(const QString &currentDesktop);

    std::optional<QStringList> enabledEngines() override;
    bool enableEngine(const QString &engine) override;
    bool disableEngine(const QString &engine) override;
    bool selectEngine(const QString &engine) override;
    std::optional<QString> keyboardLayout() override;

private:
    Desktop m_desktop;
};

// Follows the same setting through GSettings' change signal, which GLib's
// main context (Qt's event loop here) delivers: nothing is polled. A schema
// that is not installed is followed by nobody.
class GSettingsInputSourceWatch final : public InputSourceWatch {
public:
    explicit GSettingsInputSourceWatch(GSettingsInputSourceSettings::Desktop desktop);
    ~GSettingsInputSourceWatch() override;
    GSettingsInputSourceWatch(const GSettingsInputSourceWatch &) = delete;
    GSettingsInputSourceWatch &operator=(const GSettingsInputSourceWatch &) = delete;

    void onChanged(QObject *context, std::function<void()> changed) override;

private:
    static void changed(GSettings *, const char *, void *self);

    GSettings *m_settings = nullptr;
    ContextListeners m_listeners;
};

} // namespace quill
