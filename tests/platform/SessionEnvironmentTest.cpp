// The session's environment through a user manager on a private bus: a
// dbus-daemon of the test's own with a stand-in for systemd's manager.

#include "platform/session/SessionEnvironment.h"
#include "tests/support/http/RunTask.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace quill {
namespace {

const QString kPath = QStringLiteral("/org/freedesktop/systemd1");

// systemd's manager in miniature: the Environment property and the two
// methods that change it. It answers from a thread of its own, since the
// calls under test block the main thread.
class FakeManager final : public QDBusVirtualObject {
public:
    // Receives every call to the object and tells them apart by member name alone, without looking
    // at the interface.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QMutexLocker lock(&mutex);
        const QList<QVariant> arguments = message.arguments();
        QDBusMessage reply;
        // A property Get carries the interface name and then the property name, hence argument 1.
        // On a shorter list value(1) gives an invalid variant instead of reading past the end.
        if (message.member() == u"Get" && arguments.value(1) == QStringLiteral("Environment")) {
            // Get must reply with a variant, so the list is wrapped; sent bare it would have
            // another signature.
            reply = message.createReply(QVariant::fromValue(QDBusVariant(environment)));
        } else if (message.member() == u"SetEnvironment") {
            for (const QString &entry : arguments.value(0).toStringList()) {
                // The name ends at the first equals sign, so "A=b=c" sets A to "b=c". Any entry of
                // that name is removed before the new one is appended, which keeps each name in
                // the list once.
                const QString name = entry.section(u'=', 0, 0);
                environment.removeIf([&](const QString &e) { return e.section(u'=', 0, 0) == name; });
                environment.append(entry);
            }
            reply = message.createReply();
        } else if (message.member() == u"UnsetEnvironment") {
            // Takes names without values; a name that is not set changes nothing and still gets a
            // normal reply.
            for (const QString &name : arguments.value(0).toStringList())
                environment.removeIf([&](const QString &e) { return e.section(u'=', 0, 0) == name; });
            reply = message.createReply();
        } else {
            // Anything else is refused with an error at once, so a caller is not left waiting for
            // a timeout.
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("refused"));
        }
        connection.send(reply);
        // True tells Qt that the message has been answered; otherwise it would send an error of
        // its own.
        return true;
    }
    QString introspect(const QString &) const override { return {}; }

    QMutex mutex;
    QStringList environment{QStringLiteral("HOME=/home/ada"), QStringLiteral("LANG=C.UTF-8")};
};

class SessionEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensureCoreApplication();
        // Without forking the daemon stays this process's child, so killing m_bus ends it. It
        // prints its address on standard output, where SetUp reads it as one line.
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_bus.waitForReadyRead(10'000)) << "dbus-daemon did not start";
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    }
    void TearDown() override
    {
        // The thread runs only in tests that called startManager. It must be stopped here, since
        // destroying a running QThread aborts the program.
        if (m_managerThread.isRunning()) {
            m_managerThread.quit();
            m_managerThread.wait();
        }
        // Qt keeps connections by name for the whole process. Left open, "manager" would hand the
        // next test a connection to this test's dead bus.
        QDBusConnection::disconnectFromBus(QStringLiteral("manager"));
        m_bus.kill();
        m_bus.waitForFinished();
    }

    // Puts the stand-in on the bus under systemd's name.
    void startManager()
    {
        // Moved before it is registered, so that its first call already arrives on the manager's
        // thread.
        m_manager.moveToThread(&m_managerThread);
        m_managerThread.start();
        QDBusConnection connection = QDBusConnection::connectToBus(m_address, QStringLiteral("manager"));
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.systemd1")));
        ASSERT_TRUE(connection.registerVirtualObject(kPath, &m_manager));
    }

    QString m_address;
    QProcess m_bus;
    QThread m_managerThread;
    FakeManager m_manager;
};

TEST_F(SessionEnvironmentTest, ReadsSetsAndUnsetsTheManagersVariables)
{
    startManager();
    SystemdSessionEnvironment session(m_address);
    const auto before = session.variables();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->value(QStringLiteral("HOME")), QStringLiteral("/home/ada"));
    EXPECT_FALSE(before->contains(QStringLiteral("IBUS_COMPONENT_PATH")));

    // The quote, spaces, ampersand and colons must arrive unchanged, with no quoting or splitting
    // on the way.
    const QString value = QStringLiteral("/home/o'brien & co/.local/share/ibus/component:/usr/share/ibus/component");
    EXPECT_EQ(session.set(QStringLiteral("IBUS_COMPONENT_PATH"), value), SessionEnvironment::Status::done);
    EXPECT_EQ(session.variables()->value(QStringLiteral("IBUS_COMPONENT_PATH")), value);
    EXPECT_EQ(session.unset(QStringLiteral("IBUS_COMPONENT_PATH")), SessionEnvironment::Status::done);
    EXPECT_FALSE(session.variables()->contains(QStringLiteral("IBUS_COMPONENT_PATH")));
}

TEST_F(SessionEnvironmentTest, NoManagerOnTheBusIsNoManager)
{
    SystemdSessionEnvironment session(m_address);
    // The bus answers but nobody owns systemd's name: that gives nullopt, not an empty set of
    // variables.
    EXPECT_EQ(session.variables(), std::nullopt);
    EXPECT_EQ(session.set(QStringLiteral("A"), QStringLiteral("b")), SessionEnvironment::Status::noManager);
    // Here the bus itself cannot be reached, and the caller gets the same status as for a missing
    // manager.
    SystemdSessionEnvironment unreachable(QStringLiteral("unix:path=/nonexistent/quill-bus"));
    EXPECT_EQ(unreachable.unset(QStringLiteral("A")), SessionEnvironment::Status::noManager);
}

} // namespace
} // namespace quill
