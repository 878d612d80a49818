// One running copy per session: the name on a private session bus, the calls
// a later copy forwards, and the lock file without a bus.

#include "platform/instance/SingleInstance.h"
#include "tests/support/clock/SpinUntil.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/notification/PrivateSessionBus.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quill {
namespace {

const QString kName = QStringLiteral("com.halvoric.quillvane.mac");

// Holds what the launches of one test share. googletest builds a new fixture for each test, so a
// lock file or a bus connection left by one test is not met by the next.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureCoreApplication(); }
    void TearDown() override
    {
        // QtDBus keeps named connections in a registry of its own, so letting go of the
        // QDBusConnection copies does not close them. They have to be disconnected by name.
        for (const QString &name : m_connections)
            QDBusConnection::disconnectFromBus(name);
    }
    // Each launch has a connection of its own, as each process would.
    QDBusConnection connect(const QString &address)
    {
        // Static, so the numbers run on from test to test. connectToBus hands back the existing
        // connection when a name is already taken, and two launches would then share one.
        static int serial = 0;
        m_connections.append(QStringLiteral("launch-%1").arg(++serial));
        return QDBusConnection::connectToBus(address, m_connections.last());
    }

    QTemporaryDir lockFolder;
    QStringList m_connections;
};

TEST_F(SingleInstanceTest, ALaterLaunchForwardsItsActivationAndUrlsToTheFirst)
{
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.start()) << "no private dbus-daemon";
    SingleInstance first(kName, connect(bus.address()), lockFolder.path());
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    QSignalSpy activated(&first, &SingleInstance::activateRequested);
    QSignalSpy opened(&first, &SingleInstance::openRequested);

    // The first pass forwards no address and the second forwards one. Both count as an activation,
    // but just the second asks for something to be opened, hence 2 and 1 below.
    for (const QStringList &urls : {QStringList{}, QStringList{QStringLiteral("quillvane://callback?code=1")}}) {
        SingleInstance later(kName, connect(bus.address()), lockFolder.path());
        ASSERT_EQ(later.claim(), SingleInstance::Role::secondary);
        // Empty until the callback has run, which tells "no answer yet" from an answer of false.
        std::optional<bool> answered;
        later.forward(urls, [&answered](bool ok) { answered = ok; });
        ASSERT_TRUE(test::spinUntil([&] { return answered.has_value(); }));
        EXPECT_TRUE(*answered);
    }
    EXPECT_EQ(activated.count(), 2);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toStringList(), QStringList{QStringLiteral("quillvane://callback?code=1")});
}

TEST_F(SingleInstanceTest, AForwardWithNobodyAnsweringReportsIt)
{
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.start()) << "no private dbus-daemon";
    // This copy never claims the name and nobody else is on the fresh bus, so the forward has no
    // receiver. The callback must still come, with false.
    SingleInstance orphan(kName, connect(bus.address()), lockFolder.path());
    std::optional<bool> answered;
    orphan.forward({}, [&answered](bool ok) { answered = ok; });
    ASSERT_TRUE(test::spinUntil([&] { return answered.has_value(); }));
    EXPECT_FALSE(*answered);
}

TEST_F(SingleInstanceTest, WithoutABusTheLockFileKeepsASecondCopyOut)
{
    // Naming a connection that was never opened gives a disconnected one, which leaves the lock
    // folder as the one thing the copies share.
    const QDBusConnection noBus(QStringLiteral("no-bus"));
    ASSERT_FALSE(noBus.isConnected());
    // On the heap, so that it can be destroyed in the middle of the test.
    auto first = std::make_unique<SingleInstance>(kName, noBus, lockFolder.path());
    EXPECT_EQ(first->claim(), SingleInstance::Role::primary);
    SingleInstance second(kName, noBus, lockFolder.path());
    EXPECT_EQ(second.claim(), SingleInstance::Role::alreadyRunning);
    // Once the first is gone the lock is free again.
    first.reset();
    SingleInstance third(kName, noBus, lockFolder.path());
    EXPECT_EQ(third.claim(), SingleInstance::Role::primary);
}

} // namespace
} // namespace quill
