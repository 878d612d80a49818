#pragma once

#include "platform/appearance/Appearance.h"

#include <QDBusConnection>
#include <QDBusVariant>

namespace quill {

// The appearance from the desktop portal's settings: "color-scheme" of
// "org.freedesktop.appearance" (1 prefers dark; 0, no preference, and 2,
// light, draw light), read once at start without blocking and followed
// through the portal's SettingChanged signal. Without a portal, or until it
// answers, the appearance is light.
class PortalAppearanceSource final : public AppearanceSource {
    Q_OBJECT
public:
    explicit PortalAppearanceSource(QDBusConnection bus, QObject *parent = nullptr);

    Appearance appearance() const override { return m_appearance; }

    // The appearance a color-scheme value asks for; anything but 1 is light.
    static Appearance appearanceForColorScheme(const QVariant &value);

private Q_SLOTS:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &method);
    void apply(Appearance appearance);

    QDBusConnection m_bus;
    Appearance m_appearance = Appearance::light;
    bool m_heardChange = false;
};

} // namespace quill
