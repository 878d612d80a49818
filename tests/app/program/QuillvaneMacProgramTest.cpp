// The program as the desktop starts it: its desktop entry, and a second
// launch in the same session handing over to the first.

#include "tests/support/clock/SpinUntil.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/notification/PrivateSessionBus.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quill {
namespace {

using test::spinUntil;
using namespace std::chrono_literals;

TEST(QuillvaneMacProgramTest, TheDesktopEntryValidatesAndStartsTheInstalledProgram)
{
    test::ensureCoreApplication();
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {QStringLiteral(QUILL_APP_DESKTOP_FILE)});
    ASSERT_TRUE(validate.waitForFinished(30'000));
    const QString report = QString::fromUtf8(validate.readAll());
    EXPECT_EQ(validate.exitCode(), 0) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("error:"))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("warning:"))) << report.toStdString();

    QFile file(QStringLiteral(QUILL_APP_DESKTOP_FILE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    EXPECT_TRUE(lines.contains(u"Name=Quillvane"));
    EXPECT_TRUE(lines.contains(u"Icon=com.halvoric.quillvane.mac"));
    EXPECT_TRUE(lines.contains(u"Categories=Settings;Utility;"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Exec=\"%1/QuillvaneMac\"").arg(QStringLiteral(QUILL_INSTALL_BINDIR))));
    for (const QString &line : lines)
        EXPECT_FALSE(line.startsWith(u"MimeType")) << "no URL scheme or file type is registered";
}

TEST(QuillvaneMacProgramTest, ASecondLaunchHandsOverToTheFirstAndEndsWithZero)
{
    test::ensureCoreApplication();
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.start()) << "no private dbus-daemon";
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        environment.insert(QString::fromLatin1(variable), home.filePath(QString::fromLatin1(variable)));

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(QUILL_APP_PROGRAM), {});
    QDBusConnection observer = QDBusConnection::connectToBus(bus.address(), QStringLiteral("program-test"));
    const auto owned = [&observer] {
        return observer.interface()->isServiceRegistered(QStringLiteral("com.halvoric.quillvane.mac")).value();
    };
    ASSERT_TRUE(spinUntil(owned, 60s)) << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(QUILL_APP_PROGRAM), {QStringLiteral("quillvane://callback?code=abc")});
    ASSERT_TRUE(second.waitForFinished(60'000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    // The first brought its window forward and looked at the URL's scheme
    // only. Once its window was up it loaded libcurl's transport from the
    // input method's payload, as an installed copy finds it.
    QByteArray log;
    const bool handled = spinUntil(
        [&] {
            log += first.readAllStandardError();
            return log.contains("openURLIgnored") && log.contains("httpModuleLoaded");
        },
        30s);
    EXPECT_TRUE(handled) << log.toStdString();
    EXPECT_TRUE(log.contains("activated"));
    EXPECT_TRUE(log.contains("scheme=quillvane"));
    EXPECT_FALSE(log.contains("code=abc"));
    EXPECT_EQ(first.state(), QProcess::Running);
    // libibus loads only when the daemon is asked, which a user without the
    // input method installed never has it do.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(first.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("libQt6Widgets"));
    EXPECT_FALSE(mapped.contains("libibus-")) << "libibus is loaded without a question to the daemon";

    first.terminate();
    first.waitForFinished(10'000);
    QDBusConnection::disconnectFromBus(QStringLiteral("program-test"));
}

} // namespace
} // namespace quill
