// The account page's own-key road as a screen reader meets it: the settings
// window in a process of its own on the test's desktop (tests/run-on-desktop.sh,
// accessibility switched on), read over the accessibility bus (AT-SPI) from
// this process, in English and in Chinese.

#include "app/account/AccountCreditsSettingsView.h"
#include "app/program/SettingsPages.h"
#include "tests/app/shell/window/SettingsWindowFixture.h"
#include "tests/support/app/ScreenReader.h"
#include "tests/support/app/WindowProcess.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace quill::test {
namespace {

// ---- the window's process ----

// The settings window on Account & Credits with an own key of OpenRouter's,
// in the language QUILL_A11Y_LANGUAGE names, on the display; it says
// "ready" once shown and ends at "quit" (or the end of its input).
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
    // Accepted first, so that storage keeps it (else the page shows Ark's
    // form, the provider a fresh setup starts with).
    root().connectionVerified(settings);
    root().settings().set(settings);
    root().selection().set(MacSettingsSection::account);
    ASSERT_TRUE(showAndAppear());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    serveCommands([](const QByteArray &) { return QByteArray(); });
}

// ---- the screen reader's side ----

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
    ScreenReader reader;
    ASSERT_TRUE(reader.isConnected()) << "no accessibility bus";

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QUILL_A11Y_LANGUAGE"_qs, QString::fromLatin1(GetParam().stored));
    WindowProcess window(environment);
    ASSERT_TRUE(window.start(u"AccessibleAccountWindow.*"_qs)) << "the window did not come up";

    const QList<AccessibleNode> spoken = reader.readAll();
    const Language &language = GetParam();
    // Qt gives a password field the role of any text field, its echo aside.
    const auto field = [](const QString &role) { return role == u"text" || role == u"password text"; };
    for (const auto &[role, name] : {std::pair{u"text"_qs, u"Base URL"_qs}, std::pair{u"text"_qs, u"API Key"_qs},
                                     std::pair{u"text"_qs, language.model}, std::pair{u"push button"_qs, language.change},
                                     std::pair{u"push button"_qs, language.chooseModel},
                                     std::pair{u"push button"_qs, language.checkConnection}}) {
        const bool found = std::any_of(spoken.begin(), spoken.end(), [&](const AccessibleNode &object) {
            return object.name == name && (field(role) ? field(object.role) : object.role == role);
        });
        EXPECT_TRUE(found) << role.toStdString() << " \"" << name.toStdString() << '"';
    }
    // Nothing a user can type in or press is left without a name.
    for (const AccessibleNode &object : spoken) {
        if (object.role == u"push button" || field(object.role)) {
            EXPECT_FALSE(object.name.isEmpty()) << ::testing::PrintToString(object) << " without a name";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, AccountPageAccessibilityDesktopTest,
                         ::testing::Values(Language{"english", u"Model"_qs, u"Change Provider: OpenRouter"_qs, u"Choose Model"_qs,
                                                    u"Check Connection"_qs},
                                           Language{"simplifiedChinese", u"模型"_qs, u"更改服务商：OpenRouter"_qs, u"选择模型"_qs,
                                                    u"检查连接"_qs}),
                         [](const ::testing::TestParamInfo<Language> &info) { return std::string(info.param.stored); });

} // namespace
} // namespace quill::test
