/*
 * Subscribes to the portal's change signal first and then asks for the current value without
 * blocking, so a change between the two is not missed. Both routes convert the value to an
 * Appearance and end in apply, which stores it and notifies listeners. Once a signal has been
 * heard, the answer to the read is ignored.
 */
#include "PortalAppearanceSource.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace quill {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");

constexpr uint kPrefersDark = 1;

// Read wraps the value in one more variant than ReadOne does; take off every layer.
QVariant unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

PortalAppearanceSource::PortalAppearanceSource(QDBusConnection bus, QObject *parent)
    : AppearanceSource(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    // SLOT is matched by text at run time, so this signature must stay in step with
    // settingChanged; a mismatch still compiles.
    m_bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(settingChanged(QString, QString, QDBusVariant)));
    read(QStringLiteral("ReadOne"));
}

Appearance PortalAppearanceSource::appearanceForColorScheme(const QVariant &value)
{
    const QVariant scheme = unwrapped(value);
    const bool isNumber = scheme.typeId() == QMetaType::UInt || scheme.typeId() == QMetaType::Int;
    // The type is checked first because toUInt would also turn the text "1" into 1; a string or an
    // invalid variant gives light.
    return isNumber && scheme.toUInt() == kPrefersDark ? Appearance::dark : Appearance::light;
}

void PortalAppearanceSource::read(const QString &method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, method);
    message << kAppearanceGroup << kColorSchemeKey;
    // As a child of this object, the watcher goes with it, and a late answer cannot reach a
    // destroyed source.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError()) {
            // Portals older than ReadOne only know Read.
            if (method == u"ReadOne" && reply.error().type() == QDBusError::UnknownMethod)
                read(QStringLiteral("Read"));
            // Any other error, or a failed Read, ends here with the appearance unchanged.
            return;
        }
        // A change signalled while the read was under way is newer than its answer.
        if (!m_heardChange)
            apply(appearanceForColorScheme(reply.value().variant()));
    });
}

void PortalAppearanceSource::settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != kAppearanceGroup || key != kColorSchemeKey)
        return;
    // Set even when the value brings no change, since a read still pending may carry an older one.
    m_heardChange = true;
    apply(appearanceForColorScheme(value.variant()));
}

void PortalAppearanceSource::apply(Appearance appearance)
{
    if (appearance == m_appearance)
        return;
    // Stored before the signal so that a slot calling appearance() gets the new value.
    m_appearance = appearance;
    Q_EMIT appearanceChanged(appearance);
}

} // namespace quill
