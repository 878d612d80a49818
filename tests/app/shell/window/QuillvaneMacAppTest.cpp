// The program around the window: analytics at start, URLs handed in, later
// launches and the close rule while an install runs.

#include "app/shell/window/QuillvaneMacApp.h"
#include "tests/app/shell/settingsview/SettingsRootFixture.h"
#include "tests/support/app/WidgetTestApplication.h"
#include "tests/support/log/CapturingLogSink.h"

#include <QScreen>
#include <QTest>

namespace quill::test {
namespace {

using namespace std::chrono_literals;

// Puts the program itself over the base fixture's fakes, with a counter in place of the real quit.
// app() builds it on first use, so a test can seed the fakes before that call. root() is still the
// base fixture's own view, a different object from app().root().
class QuillvaneMacAppTest : public SettingsRootFixture {
protected:
    void SetUp() override
    {
        // Qt allows one application object per process and widgets need a QApplication, so this
        // comes before the base's ensureCoreApplication().
        widgetApplication();
        SettingsRootFixture::SetUp();
        fakes.suites.standardSuite()->seed(QuillvaneSettingsView::kOnboardingVersionKey, qint64(2));
    }
    void TearDown() override
    {
        if (m_app)
            settle(m_app->root());
        m_app.reset();
        // No event loop runs here to carry out deleteLater(), so the deferred deletions are sent
        // by hand before another program is built.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QuillvaneMacApp &app()
    {
        if (!m_app)
            m_app = std::make_unique<QuillvaneMacApp>(fakes.services(), SettingsPageRegistry{}, [this] { ++quits; });
        return *m_app;
    }

    int quits = 0;

private:
    std::unique_ptr<QuillvaneMacApp> m_app;
};

TEST_F(QuillvaneMacAppTest, AnalyticsStartsOnlyWithConsent)
{
    for (const bool consent : {false, true}) {
        SCOPED_TRACE(consent ? "consent" : "no consent");
        fakes.suites.sharedSuite()->seed(ProductAnalytics::kConsentKey, consent);
        // Capturing starts before app(), because the record checked below has to come from
        // building the program; the window is never shown.
        ScopedLogCapture log;
        app();
        EXPECT_EQ(fakes.analyticsClient.calls(AnalyticsCall::Kind::setup).isEmpty(), !consent);
        EXPECT_EQ(log->withEvent(QStringLiteral("Analytics disabled")).isEmpty(), consent);
        // Drops the program so that the next round's app() builds one under the new consent.
        // GoogleTest's own call later finds m_app empty.
        TearDown();
    }
}

// The first show fits the window into the screen's free area (the offscreen
// screen is 800x800): placed at (300, 200), it comes back up so that its
// bottom is on the screen, and narrows to its least width with its left
// edge on the screen.
TEST_F(QuillvaneMacAppTest, TheFirstShowFitsTheWindowToTheScreen)
{
    QuillvaneSettingsWindow &window = app().window();
    window.move(300, 200);
    app().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect area = window.screen()->availableGeometry();
    ASSERT_EQ(area, QRect(0, 0, 800, 800));
    // From y = 200 a height of 680 would end at 880, past the 800 available, so the window moves
    // up. A width of 860 cannot fit into 800, so the left edge is kept and the right one
    // overhangs.
    EXPECT_EQ(window.size(), QSize(860, 680));
    EXPECT_EQ(window.frameGeometry().left(), area.left());
    EXPECT_EQ(window.frameGeometry().bottom(), area.bottom());
}

TEST_F(QuillvaneMacAppTest, AUrlHandedInChangesNothingAndIsLoggedByItsSchemeAlone)
{
    app().show();
    const AISettings before = root().settings().value();
    const int posts = fakes.settingsChangedPosts();
    ScopedLogCapture log;
    app().openUrls({QStringLiteral("quillvane://auth/callback?code=secret-code&state=x"),
                    QStringLiteral("https://evil.example/?token=abc"), QStringLiteral("not a url")});

    const QList<LogRecord> ignored = log->withEvent(QStringLiteral("openURLIgnored"));
    ASSERT_EQ(ignored.size(), 3);
    EXPECT_EQ(ignored[0].value(QStringLiteral("scheme")), u"quillvane");
    EXPECT_EQ(ignored[1].value(QStringLiteral("scheme")), u"https");
    EXPECT_FALSE(log->mentions(QStringLiteral("secret-code")));
    EXPECT_FALSE(log->mentions(QStringLiteral("abc")));
    EXPECT_EQ(app().root().settings().value(), before);
    EXPECT_EQ(fakes.settingsChangedPosts(), posts);
    EXPECT_EQ(app().root().selection().value(), MacSettingsSection::overview);
    EXPECT_TRUE(app().window().isVisible());
}

TEST_F(QuillvaneMacAppTest, ClosingTheWindowEndsTheProgramAndRunsAPendingPushAtOnce)
{
    app().show();
    AISettings accepted = app().root().settings().value();
    accepted.apiKey = QStringLiteral("ark-1");
    // Acceptance comes before set(), since storage keeps no key that was never accepted.
    app().root().connectionVerified(accepted);
    app().root().settings().set(accepted);
    ASSERT_TRUE(app().root().hasPendingCredentialSync());

    // No clock advance or event processing follows, so the push has to be done by the time close()
    // returns.
    app().window().close();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(app().root().hasPendingCredentialSync());
    EXPECT_EQ(synced(BYOKProvider::ark).value_or(SyncedBYOKCredential{}).apiKey, u"ark-1");
}

TEST_F(QuillvaneMacAppTest, ClosingDuringAnInstallHidesTheWindowAndEndsOnceTheInstallIsOver)
{
    SettingsAppFakes::writeInputMethodCopy(*fakes.locations.payload);
    // An empty list is a daemon that runs without the input method; an empty optional would be one
    // that does not run.
    fakes.daemon.engines = QStringList{};
    fakes.daemon.enginesAfterRestart = QStringList{InputMethodNames::kEngineName};
    fakes.daemon.checksUntilListed = 4; // the install waits on the scheduler meanwhile
    app().show();
    app().root().system().install(MacCopy(MacInterfaceLanguage::english, {}));
    // With a wait pending on the fake clock, the install stays unfinished until the test advances
    // the time.
    ASSERT_TRUE(spinUntil([this] { return fakes.clock.pendingCount() > 0; }));
    ASSERT_TRUE(app().root().system().isInstalling());

    app().window().close();
    EXPECT_FALSE(app().window().isVisible());
    EXPECT_TRUE(app().isQuitPending());
    EXPECT_EQ(quits, 0);

    // A later launch takes the window back; closing it again waits again.
    app().activate();
    EXPECT_TRUE(app().window().isVisible());
    EXPECT_FALSE(app().isQuitPending());
    app().window().close();

    // At most 40 steps of 250 ms, 10 s of fake time, so an install that never ends fails the check
    // below instead of hanging.
    for (int step = 0; step < 40 && app().root().system().isInstalling(); ++step) {
        fakes.clock.advance(250ms);
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(app().root().system().isInstalling());
    // The window was closed twice, yet the quit is counted once.
    EXPECT_EQ(quits, 1);
}

} // namespace
} // namespace quill::test
