// The input method's view of a real Qt 6 application under Xvfb: its window
// (WM_CLASS, _NET_WM_PID), its fields on the accessibility bus, and over a
// private ibus-daemon the positions it reports and what is kept of its
// password field. Runs on a desktop of its own (tests/run-on-desktop.sh).

#include "tests/platform/ime/ibus/InProcessIbus.h"

#include "platform/ime/desktop/AtspiFocusListener.h"
#include "platform/ime/desktop/X11FocusedWindows.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace quill::test {
namespace {

// Real time for the applications, and virtual time running along for the
// server's own delayed work.
bool waitFor(const std::function<bool()> &done)
{
    return InProcessIbus::instance().waitFor([&done] {
        InProcessIbus::instance().clock().advance(std::chrono::milliseconds(5));
        return done();
    });
}

QCoro::Task<bool> awaitReport(TextClient *client)
{
    co_return co_await client->textChanged(std::chrono::seconds(5));
}

// qt_field_app in the test's display, window class "konsole", with
// accessibility on and, when `ibusAddress` is given, IBus as its input method.
class QtFieldApplication {
public:
    explicit QtFieldApplication(const QString &ibusAddress = {})
    {
        InProcessIbus::instance(); // the event loop the process is read from
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        environment.remove(QStringLiteral("QT_IM_MODULE"));
        if (!ibusAddress.isEmpty()) {
            // Qt finds the daemon through the address file of the display
            // only, never through IBUS_ADDRESS.
            const QString display = environment.value(QStringLiteral("DISPLAY")).section(u':', 1).section(u'.', 0, 0);
            QDir(m_config.path()).mkpath(QStringLiteral("ibus/bus"));
            QFile file(m_config.filePath(QStringLiteral("ibus/bus/%1-unix-%2").arg(QString::fromLatin1(QDBusConnection::localMachineId()), display)));
            file.open(QIODevice::WriteOnly);
            file.write("IBUS_ADDRESS=" + ibusAddress.toUtf8() + "\nIBUS_DAEMON_PID=" + QByteArray::number(getpid()) + '\n');
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
            environment.insert(QStringLiteral("QT_IM_MODULE"), QStringLiteral("ibus"));
        }
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(QT_FIELD_APP), QStringList{QStringLiteral("-name"), QStringLiteral("konsole")});
        if (waitFor([this] { return m_process.canReadLine(); })) {
            const QByteArray ready = m_process.readLine().trimmed();
            // Qt's bridge to the accessibility bus comes up in its own time
            // after the window, and drops the focuses that come before it.
            if (ready.startsWith("ready ") && command("accessible"))
                m_pid = ready.mid(6).toLongLong();
        }
    }
    ~QtFieldApplication()
    {
        m_process.write("quit\n");
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }

    qint64 pid() const { return m_pid; }
    bool command(const QByteArray &line)
    {
        m_process.write(line + '\n');
        if (!waitFor([this] { return m_process.canReadLine(); }))
            return false;
        return m_process.readLine().trimmed() == "ok";
    }

private:
    QTemporaryDir m_config;
    QProcess m_process;
    qint64 m_pid = 0;
};

TEST(QtApplicationTest, ItsWindowAndItsFocusedFieldAsTheDesktopDescribesThem)
{
    InProcessIbus::instance(); // the event loop
    AtspiFocusListener accessibility;
    QList<AccessibleFocus> focuses;
    accessibility.setFocusHandler([&focuses](const AccessibleFocus &focus) { focuses.append(focus); });
    ASSERT_TRUE(waitFor([&] { return accessibility.isListening(); })) << "the accessibility bus never answered";
    QtFieldApplication application;
    ASSERT_NE(application.pid(), 0) << "the application did not start";

    X11FocusedWindows windows;
    ASSERT_TRUE(waitFor([&] { return windows.activeWindow().has_value(); }));
    const FocusedWindow window = *windows.activeWindow();
    EXPECT_EQ(window.instanceName, "konsole");
    EXPECT_EQ(window.processId, application.pid());
    EXPECT_EQ(windows.activeWindowId(), window.id);

    ASSERT_TRUE(application.command("focus secret"));
    ASSERT_TRUE(waitFor([&] { return !focuses.isEmpty() && focuses.last().role == AccessibleRole::passwordText; }));
    // The application names itself on the bus as Qt names it.
    EXPECT_EQ(focuses.last().processId, application.pid());
    EXPECT_EQ(focuses.last().applicationName, QStringLiteral("qt_field_app"));
    EXPECT_FALSE(focuses.last().busName.isEmpty());
    ASSERT_TRUE(application.command("focus plain"));
    ASSERT_TRUE(waitFor([&] { return focuses.last().role == AccessibleRole::other; }));
    EXPECT_EQ(focuses.last().processId, application.pid());
    EXPECT_EQ(focuses.last().editable, true) << "a field takes text";
}

class QtOverIbusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // As in a session, the input method follows the focus before the application starts.
        ASSERT_TRUE(waitFor([this] { return m_accessibility.isListening(); })) << "the accessibility bus never answered";
        InProcessIbus::instance().setControllerFactory([this](TextClient &client) -> std::unique_ptr<InputController> {
            if (client.bundleIdentifier() == QStringLiteral("QIBusInputContext"))
                m_client = &client;
            return nullptr;
        });
        InProcessIbus::instance().setDesktop(&m_windows, &m_accessibility);
    }
    void TearDown() override
    {
        InProcessIbus::instance().setControllerFactory({});
        InProcessIbus::instance().setDesktop(nullptr, nullptr);
    }

    X11FocusedWindows m_windows;
    AtspiFocusListener m_accessibility;
    TextClient *m_client = nullptr;
};

TEST_F(QtOverIbusTest, PositionsIdentityAndThePasswordField)
{
    QtFieldApplication application(InProcessIbus::instance().address());
    ASSERT_NE(application.pid(), 0) << "the application did not start";
    ASSERT_TRUE(waitFor([&] { return m_client != nullptr; })) << "the application never reached the engine";
    EXPECT_EQ(m_client->hostIdentifier().surfaceKey(), "konsole");

    // Qt reports UTF-16 positions: "😀ab" with the caret at its end is at 4.
    ASSERT_TRUE(application.command("text plain \xF0\x9F\x98\x80" "ab"));
    ASSERT_TRUE(waitFor([&] { return m_client->selectedRange() == TextRange{4, 0}; }));
    EXPECT_EQ(m_client->substring({0, 4}), QStringLiteral("\U0001F600ab"));

    // Its password field declares nothing and reports the plain password;
    // only the accessibility bus tells.
    ASSERT_TRUE(application.command("focus secret"));
    ASSERT_TRUE(application.command("text secret hunter2"));
    ASSERT_TRUE(waitFor([&] { return m_client->isSecureField() == true; }));
    EXPECT_EQ(m_client->inputPurpose(), std::nullopt);
    // The field's next report, once the password changed, goes as it came.
    std::optional<bool> reported;
    awaitReport(m_client).then([&reported](bool changed) { reported = changed; });
    ASSERT_TRUE(application.command("text secret hunter23"));
    ASSERT_TRUE(waitFor([&] { return reported.has_value(); }));
    EXPECT_EQ(reported, true);
    EXPECT_EQ(m_client->length(), std::nullopt) << "the password was kept";

    ASSERT_TRUE(application.command("focus plain"));
    ASSERT_TRUE(waitFor([&] { return m_client->isSecureField() == false; }));
    ASSERT_TRUE(application.command("text plain ni hao"));
    EXPECT_TRUE(waitFor([&] { return m_client->substring({0, 6}) == QStringLiteral("ni hao"); }));
}

} // namespace
} // namespace quill::test
