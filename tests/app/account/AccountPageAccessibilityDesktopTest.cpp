// The account page's own-key road as a screen reader meets it: the settings
// window in a process of its own on the test's desktop (tests/run-on-desktop.sh,
// accessibility switched on), read over the accessibility bus (AT-SPI) from
// this process, in English and in Chinese.

#include "app/account/AccountCreditsSettingsView.h"
#include "app/program/SettingsPages.h"
#include "tests/app/shell/window/SettingsWindowFixture.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <unistd.h>

namespace quill::test {
namespace {

// ---- the window's process ----

// The settings window on Account & Credits with an own key of OpenRouter's,
// in the language QUILL_A11Y_LANGUAGE names, on the display; it prints
// "ready" once shown and quits at "quit" (or the end of its input).
class AccessibleAccountWindow : public SettingsWindowFixture {};

TEST_F(AccessibleAccountWindow, ServesTheOwnKeyPage)
{
    const QByteArray language = qgetenv("QUILL_A11Y_LANGUAGE");
    if (language.isEmpty())
        GTEST_SKIP() << "runs in the window's process, which the desktop test starts";
    pages = settingsPages();
    root().interfaceLanguageRaw().set(QString::fromLatin1(language));
    AISettings settings;
    settings.serviceMode = ServiceMode::customKey;
    settings.byokProviderID = rawValue(BYOKProvider::openRouter);
    settings.baseURL = u"https://openrouter.ai/api/v1"_qs;
    settings.model = u"a/b"_qs;
    settings.apiKey = u"sk-or-key"_qs;
    root().settings().set(settings);
    root().selection().set(MacSettingsSection::account);
    ASSERT_TRUE(showAndAppear());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QEventLoop loop;
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char chunk[256];
        if (::read(STDIN_FILENO, chunk, sizeof chunk) <= 0 || QByteArray(chunk).startsWith("quit")) {
            input.setEnabled(false);
            loop.quit();
        }
    });
    std::cout << "ready" << std::endl;
    loop.exec();
}

// ---- the screen reader's side ----

// One object of the accessibility tree as AT-SPI names it.
struct Spoken {
    QString role; // "push button", "text", …
    QString name;
};
void PrintTo(const Spoken &spoken, std::ostream *out)
{
    *out << spoken.role.toStdString() << " \"" << spoken.name.toStdString() << '"';
}

// Reads applications' trees over the session's accessibility bus, as an
// assistive technology does.
class AccessibilityReader {
public:
    AccessibilityReader()
    {
        const QDBusMessage address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            u"org.a11y.Bus"_qs, u"/org/a11y/bus"_qs, u"org.a11y.Bus"_qs, u"GetAddress"_qs));
        if (address.type() == QDBusMessage::ReplyMessage && !address.arguments().isEmpty())
            m_bus.emplace(QDBusConnection::connectToBus(address.arguments().at(0).toString(), u"a11y-reader"_qs));
    }
    ~AccessibilityReader() { QDBusConnection::disconnectFromBus(u"a11y-reader"_qs); }

    bool isConnected() const { return m_bus && m_bus->isConnected(); }

    // Every object below the registry's root, applications and their windows included.
    QList<Spoken> everything()
    {
        QList<Spoken> found;
        walk(u"org.a11y.atspi.Registry"_qs, u"/org/a11y/atspi/accessible/root"_qs, found, 0);
        return found;
    }

private:
    QDBusMessage call(const QString &service, const QString &path, const QString &interface, const QString &member,
                      const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, member);
        message.setArguments(arguments);
        return m_bus->call(message, QDBus::Block, 5000);
    }
    void walk(const QString &service, const QString &path, QList<Spoken> &found, int depth)
    {
        if (depth > 40)
            return;
        const QDBusMessage role = call(service, path, u"org.a11y.atspi.Accessible"_qs, u"GetRoleName"_qs);
        const QDBusMessage name = call(service, path, u"org.freedesktop.DBus.Properties"_qs, u"Get"_qs,
                                       {u"org.a11y.atspi.Accessible"_qs, u"Name"_qs});
        if (role.type() == QDBusMessage::ReplyMessage && name.type() == QDBusMessage::ReplyMessage)
            found.append({role.arguments().value(0).toString(),
                          name.arguments().value(0).value<QDBusVariant>().variant().toString()});
        const QDBusMessage children = call(service, path, u"org.a11y.atspi.Accessible"_qs, u"GetChildren"_qs);
        if (children.type() != QDBusMessage::ReplyMessage || children.arguments().isEmpty())
            return;
        QList<std::pair<QString, QString>> next;
        const auto list = children.arguments().at(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString childService;
            QDBusObjectPath childPath;
            list.beginStructure();
            list >> childService >> childPath;
            list.endStructure();
            next.append({childService, childPath.path()});
        }
        list.endArray();
        for (const auto &[childService, childPath] : next)
            walk(childService, childPath, found, depth + 1);
    }

    std::optional<QDBusConnection> m_bus;
};

struct Language {
    const char *stored;
    QString model;
    QString change;
    QString chooseModel;
    QString checkConnection;
};
void PrintTo(const Language &language, std::ostream *out) { *out << language.stored; }

class AccountPageAccessibilityDesktopTest : public ::testing::TestWithParam<Language> {};

TEST_P(AccountPageAccessibilityDesktopTest, EveryOwnKeyFieldAndButtonIsSpokenByItsLabel)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the test desktop (tests/run-on-desktop.sh)";
    AccessibilityReader reader;
    ASSERT_TRUE(reader.isConnected()) << "no accessibility bus";

    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_qs, u"xcb"_qs);
    environment.insert(u"QUILL_A11Y_LANGUAGE"_qs, QString::fromLatin1(GetParam().stored));
    environment.insert(u"ASAN_OPTIONS"_qs, u"detect_leaks=0"_qs);
    window.setProcessEnvironment(environment);
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window.start(QFile::symLinkTarget(u"/proc/self/exe"_qs), {u"--gtest_filter=AccessibleAccountWindow.*"_qs});
    ASSERT_TRUE(window.waitForStarted(10'000));
    QByteArray output;
    while (!output.contains("ready\n") && window.waitForReadyRead(60'000))
        output += window.readAllStandardOutput();
    ASSERT_TRUE(output.contains("ready\n")) << output.toStdString();

    const QList<Spoken> spoken = reader.everything();
    const Language &language = GetParam();
    // Qt gives a password field the role of any text field, its echo aside.
    const auto field = [](const Spoken &object) { return object.role == u"text" || object.role == u"password text"; };
    for (const Spoken &expected : {Spoken{u"text"_qs, u"Base URL"_qs}, Spoken{u"text"_qs, u"API Key"_qs},
                                   Spoken{u"text"_qs, language.model}, Spoken{u"push button"_qs, language.change},
                                   Spoken{u"push button"_qs, language.chooseModel},
                                   Spoken{u"push button"_qs, language.checkConnection}}) {
        const bool found = std::any_of(spoken.begin(), spoken.end(), [&](const Spoken &object) {
            return object.name == expected.name && (field(expected) ? field(object) : object.role == expected.role);
        });
        EXPECT_TRUE(found) << ::testing::PrintToString(expected);
    }
    // Nothing a user can type in or press is left without a name.
    for (const Spoken &object : spoken) {
        if (object.role == u"push button" || field(object)) {
            EXPECT_FALSE(object.name.isEmpty()) << object.role.toStdString() << " without a name";
        }
    }

    window.write("quit\n");
    window.closeWriteChannel();
    if (!window.waitForFinished(10'000))
        window.kill();
}

INSTANTIATE_TEST_SUITE_P(Languages, AccountPageAccessibilityDesktopTest,
                         ::testing::Values(Language{"english", u"Model"_qs, u"Change"_qs, u"Choose Model"_qs,
                                                    u"Check Connection"_qs},
                                           Language{"simplifiedChinese", u"模型"_qs, u"更改"_qs, u"选择模型"_qs,
                                                    u"检查连接"_qs}),
                         [](const ::testing::TestParamInfo<Language> &info) { return std::string(info.param.stored); });

} // namespace
} // namespace quill::test
