/*
 * Checks notifications sent as D-Bus signals between two centres, each on its own connection to a
 * private bus as two programs would be. An observer is called through the event loop, so tests
 * post, spin the loop until a counter moves and then check the counters that must not have moved.
 * An observation lasts as long as the object returned by observe. The deferred centre collects
 * observations without touching a bus and hands them on when connect is called. The last test
 * covers a bus that cannot be reached.
 */
#include "platform/notification/DBusNotificationCenter.h"
#include "platform/notification/DeferredNotificationCenter.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/log/CapturingLogSink.h"
#include "tests/support/notification/PrivateSessionBus.h"

#include <QDBusMessage>
#include <QDeadlineTimer>

#include <optional>

#include <gtest/gtest.h>

namespace quill {
namespace {

const QString kName = QStringLiteral("com.halvoric.quillvane.mac.settings-did-change");

// Runs the event loop until `done` holds or five seconds pass.
bool spinUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(5000);
    // WaitForMoreEvents would block for as long as nothing arrives. The 10 ms limit brings control
    // back to check the condition and the deadline.
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    // Asks once more, so a condition that came true in the last round still counts after the
    // deadline has passed.
    return done();
}

class NotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensureCoreApplication();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // without a bus.
        ASSERT_TRUE(m_bus.start()) << "no private dbus-daemon";
    }

    void TearDown() override
    {
        // Qt keeps a named connection open until it is disconnected by name. TearDown runs before
        // the members are destroyed, so the connections close while the bus is still there.
        for (const QString &name : m_connections)
            QDBusConnection::disconnectFromBus(name);
    }

    // Connection names are the process's: each test makes its own.
    QDBusConnection connect(const QString &name)
    {
        // Static, so it counts on from test to test: a test asking for "application" may get
        // application-1 and a later one application-4. Reusing a name would hand back the existing
        // connection instead of opening one.
        static int serial = 0;
        m_connections.append(QStringLiteral("%1-%2").arg(name).arg(++serial));
        return QDBusConnection::connectToBus(m_bus.address(), m_connections.last());
    }

    test::PrivateSessionBus m_bus;
    QStringList m_connections;
};

TEST_F(NotificationCenterTest, ANotificationPostedOnOneConnectionReachesTheObserversOfItsNameOnAnother)
{
    DBusNotificationCenter application(connect(QStringLiteral("application")));
    DBusNotificationCenter inputMethod(connect(QStringLiteral("inputMethod")));
    int settingsChanged = 0;
    int other = 0;
    // The returned object has to be kept in a variable, since dropping it ends the observation.
    const auto settingsObservation = inputMethod.observe(kName, [&] { ++settingsChanged; });
    const auto otherObservation = inputMethod.observe(kName + QStringLiteral("-x"), [&] { ++other; });

    application.post(kName);
    EXPECT_TRUE(spinUntil([&] { return settingsChanged == 1; }));

    // The name is compared exactly; a signal of another shape is no notification.
    application.post(kName.chopped(1));
    application.post(kName.toUpper());
    // This signal has the right path, interface and member but carries no argument, so there is no
    // name to compare.
    QDBusConnection raw = connect(QStringLiteral("raw"));
    raw.send(QDBusMessage::createSignal(QString::fromLatin1(DBusNotificationCenter::kPath),
                                        QString::fromLatin1(DBusNotificationCenter::kInterface),
                                        QString::fromLatin1(DBusNotificationCenter::kSignal)));
    // Posted last as a marker. Signals from one sender arrive in order, so once this one is seen,
    // the two near-miss names posted before it have been handled too.
    application.post(kName + QStringLiteral("-x"));
    EXPECT_TRUE(spinUntil([&] { return other == 1; }));
    EXPECT_EQ(settingsChanged, 1);
}

TEST_F(NotificationCenterTest, ADroppedObservationHearsNothingMore)
{
    DBusNotificationCenter application(connect(QStringLiteral("application")));
    DBusNotificationCenter inputMethod(connect(QStringLiteral("inputMethod")));
    int kept = 0;
    int dropped = 0;
    const auto keptObservation = inputMethod.observe(kName, [&] { ++kept; });
    auto droppedObservation = inputMethod.observe(kName, [&] { ++dropped; });
    droppedObservation.reset();

    application.post(kName);
    // The kept observer shows that the signal has reached this connection. Without that proof, a
    // zero for the dropped one could just mean that nothing had arrived yet.
    EXPECT_TRUE(spinUntil([&] { return kept == 1; }));
    EXPECT_EQ(dropped, 0);
}

TEST_F(NotificationCenterTest, ADeferredCentreSubscribesWhatWasObservedOnceConnectedAndNothingDroppedBefore)
{
    DBusNotificationCenter application(connect(QStringLiteral("application")));
    // Filled only by the function given to the deferred centre, so has_value tells whether that
    // function has run.
    std::optional<DBusNotificationCenter> inputMethod;
    DeferredNotificationCenter deferred([&]() -> DistributedNotificationCenter & {
        return inputMethod.emplace(connect(QStringLiteral("inputMethod")));
    });
    int early = 0;
    int dropped = 0;
    int late = 0;
    const auto earlyObservation = deferred.observe(kName, [&] { ++early; });
    auto droppedObservation = deferred.observe(kName, [&] { ++dropped; });
    // Observing reaches no bus.
    EXPECT_FALSE(inputMethod.has_value());
    droppedObservation.reset();

    deferred.connect();
    // The second call must do nothing. Running the function again would replace the centre that
    // holds the subscriptions, and subscribing again would count one post twice.
    deferred.connect();
    ASSERT_TRUE(inputMethod.has_value());
    // Observed after connecting, so it has to reach the real centre directly instead of waiting
    // for a connect that has already happened.
    const auto lateObservation = deferred.observe(kName, [&] { ++late; });
    application.post(kName);
    EXPECT_TRUE(spinUntil([&] { return early == 1 && late == 1; }));
    // Posting goes out through the connected centre.
    deferred.post(kName);
    EXPECT_TRUE(spinUntil([&] { return early == 2 && late == 2; }));
    EXPECT_EQ(dropped, 0);
}

TEST(NotificationCenterWithoutBusTest, PostingAndObservingAreLoggedAndDoNothingElse)
{
    test::ensureCoreApplication();
    test::ScopedLogCapture log;
    // Nothing listens at this address, so the centre gets a connection that is not connected.
    DBusNotificationCenter center(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                QStringLiteral("nowhere")));
    bool called = false;
    const auto observation = center.observe(kName, [&] { called = true; });
    center.post(kName);
    // Gives a callback that was wrongly queued the chance to run before the flag is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    // Fatal on purpose, because the next check reads the first entry of this list.
    ASSERT_EQ(log->withEvent(QStringLiteral("notificationPost")).size(), 1);
    EXPECT_EQ(log->withEvent(QStringLiteral("notificationPost"))[0].value(QStringLiteral("reason")),
              QStringLiteral("noSessionBus"));
    EXPECT_EQ(log->withEvent(QStringLiteral("notificationObserve")).size(), 1);
}

} // namespace
} // namespace quill
