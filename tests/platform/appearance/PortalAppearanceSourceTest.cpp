/*
 * Plays the desktop portal on a session bus and checks that the appearance source reads its colour
 * scheme and follows its changes. The fake portal has a bus connection of its own, so calls and
 * signals between it and the source travel through the bus as they would between processes.
 * Replies and signals are handled while the main loop runs, so a test acts, serves the loop until
 * the effect shows, and then compares. The application object must exist before that loop can be
 * served.
 */
#include "platform/appearance/PortalAppearanceSource.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <functional>

namespace quill {
namespace {

const QString kService = u"org.freedesktop.portal.Desktop"_qs;
const QString kPath = u"/org/freedesktop/portal/desktop"_qs;
const QString kInterface = u"org.freedesktop.portal.Settings"_qs;

// Created on the first call and shared by the tests that need it, as a process can have one
// application object. QCoreApplication keeps references to argc and argv, so these are static too
// and outlive it.
QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "platform_appearance_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Serves the main loop until `done`: D-Bus replies and signals arrive
// through it. Bounded, so a missing answer fails instead of hanging.
bool serveUntil(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

// The desktop portal's settings in miniature, on its own connection to the
// private session bus: answers ReadOne (unless it plays an older portal with
// Read only) and announces changes.
class FakePortal final : public QDBusVirtualObject {
public:
    // The connection has a fixed name, so two of these portals must not exist at once: the second
    // would be handed the connection of the first.
    FakePortal(uint scheme, bool readOneKnown)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-portal"_qs)),
          m_scheme(scheme), m_readOneKnown(readOneKnown)
    {
    }
    // Gives up the name and closes the connection, so that the next portal, in the second pass of
    // the test, can take both again.
    ~FakePortal() override
    {
        m_bus.unregisterObject(kPath);
        m_bus.unregisterService(kService);
        QDBusConnection::disconnectFromBus(u"fake-portal"_qs);
    }

    bool start()
    {
        // The object goes up before the name is taken. A caller that finds the name owned
        // therefore finds the object answering as well.
        return m_bus.registerVirtualObject(kPath, this) && m_bus.registerService(kService);
    }

    void change(const QString &group, const QString &key, uint scheme)
    {
        m_scheme = scheme;
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, u"SettingChanged"_qs);
        // The value is sent as a D-Bus variant, so it is wrapped in QDBusVariant. A bare number
        // would give the signal another signature.
        signal << group << key << QVariant::fromValue(QDBusVariant(scheme));
        m_bus.send(signal);
    }

    int reads = 0;

    QString introspect(const QString &) const override { return {}; }
    // Returning true tells QtDBus that the message was dealt with, and the reply is sent by hand.
    // Returning false leaves the answer to QtDBus. The group and key asked for are not looked at:
    // any read gets the colour scheme.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != kInterface)
            return false;
        const bool readOne = message.member() == u"ReadOne";
        // The older portal refuses ReadOne with the error a real one gives for a method it lacks.
        // Read is answered in both roles, and anything else is refused.
        if ((readOne && !m_readOneKnown) || (!readOne && message.member() != u"Read")) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, u"no such method"_qs));
            return true;
        }
        ++reads;
        const QDBusVariant value(m_scheme);
        // Read answers the value wrapped in one more variant.
        const QVariant answer = readOne ? QVariant::fromValue(value) : QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        connection.send(message.createReply(QVariantList{answer}));
        return true;
    }

private:
    QDBusConnection m_bus;
    uint m_scheme;
    bool m_readOneKnown;
};

TEST(PortalAppearanceSourceTest, OnlyAColorSchemeOfOneIsDark)
{
    // The type counts as well as the number: the string "1" and an invalid value are light.
    // Variants inside variants are unwrapped down to the number, so a doubly wrapped 1 is dark.
    const struct {
        QVariant value;
        Appearance appearance;
    } cases[] = {
        {QVariant(1u), Appearance::dark},
        {QVariant(0u), Appearance::light},
        {QVariant(2u), Appearance::light},
        {QVariant(7u), Appearance::light},
        {QVariant(u"1"_qs), Appearance::light},
        {QVariant(), Appearance::light},
        {QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u)))), Appearance::dark},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PortalAppearanceSource::appearanceForColorScheme(c.value), c.appearance) << c.value.typeName();
}

TEST(PortalAppearanceSourceTest, FollowsThePortalsColorScheme)
{
    application();
    // In the second pass the portal refuses ReadOne, so the source reaches dark through Read
    // alone.
    for (const bool readOneKnown : {true, false}) {
        SCOPED_TRACE(readOneKnown ? "ReadOne" : "Read only");
        FakePortal portal(1, readOneKnown);
        ASSERT_TRUE(portal.start());
        PortalAppearanceSource source(QDBusConnection::sessionBus());
        QSignalSpy changes(&source, &AppearanceSource::appearanceChanged);
        // No events have been served since the source was built, so an answer cannot have been
        // handled yet.
        EXPECT_EQ(source.appearance(), Appearance::light); // until the portal answers
        ASSERT_TRUE(serveUntil([&] { return source.appearance() == Appearance::dark; }));
        // The step from light to dark is the one change so far. Starting out light is not
        // announced.
        EXPECT_EQ(changes.size(), 1);

        portal.change(u"org.freedesktop.appearance"_qs, u"accent-color"_qs, 0); // another key
        portal.change(u"org.freedesktop.appearance"_qs, u"color-scheme"_qs, 2);
        ASSERT_TRUE(serveUntil([&] { return changes.size() == 2; }));
        EXPECT_EQ(source.appearance(), Appearance::light);
        // The signal carries the new appearance as its argument.
        EXPECT_EQ(changes.at(1).at(0).value<Appearance>(), Appearance::light);

        // Signals from one connection arrive in the order they were sent. Were the repeated 2
        // announced, it would be the third change with the appearance still light, or the count
        // would pass 3; both fail below.
        portal.change(u"org.freedesktop.appearance"_qs, u"color-scheme"_qs, 2); // no change, no signal
        portal.change(u"org.freedesktop.appearance"_qs, u"color-scheme"_qs, 1);
        ASSERT_TRUE(serveUntil([&] { return changes.size() == 3; }));
        EXPECT_EQ(source.appearance(), Appearance::dark);
    }
}

TEST(PortalAppearanceSourceTest, WithoutAPortalOrABusTheAppearanceIsLight)
{
    application();
    PortalAppearanceSource withoutPortal(QDBusConnection::sessionBus());
    // The bus answers that nobody owns the portal's name.
    QDBusMessage ping = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_qs, u"/org/freedesktop/DBus"_qs,
                                                       u"org.freedesktop.DBus"_qs, u"GetId"_qs);
    // Sent on the connection the source uses, after the source's own request. The bus answers in
    // order, so once this blocking call returns, the error for the missing portal has come in too,
    // and serving events lets the source handle it.
    QDBusConnection::sessionBus().call(ping);
    QCoreApplication::processEvents();
    EXPECT_EQ(withoutPortal.appearance(), Appearance::light);

    // A connection by a name that was never opened is disconnected, so there is nobody to ask and
    // light stays.
    const PortalAppearanceSource withoutBus(QDBusConnection(u"never-connected"_qs));
    EXPECT_EQ(withoutBus.appearance(), Appearance::light);
}

} // namespace
} // namespace quill
