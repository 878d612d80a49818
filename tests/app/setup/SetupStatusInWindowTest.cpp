// Where the input method stands, as the whole window shows it: the
// overview's card, the input-method page and the guide's setup card, with
// the pages the program registers, offscreen over fakes (the desktop's
// input sources through GSettings' memory backend where they are followed).

#include "app/program/SettingsPages.h"
#include "app/setup/DisclosureGroup.h"
#include "app/shell/kit/Sheet.h"
#include "app/shell/onboarding/MacOnboardingFlow.h"
#include "platform/inputsources/ibus/GSettingsInputSourceSettings.h"
#include "tests/app/shell/window/SettingsWindowFixture.h"
#include "tests/support/app/WidgetLookup.h"
#include "tests/support/keyboard/MemorySettingsBackend.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace quill::test {
namespace {

using namespace std::chrono_literals;

class SetupStatusInWindowTest : public SettingsWindowFixture {
protected:
    void SetUp() override
    {
        useMemorySettingsBackend();
        SettingsWindowFixture::SetUp();
        pages = settingsPages();
        AIDataConsent::grant(fakes.settings());
        SettingsAppFakes::writeInputMethodCopy(*fakes.locations.payload);
    }
    void TearDown() override
    {
        // An install still waiting for the daemon runs out of virtual time.
        fakes.clock.advance(std::chrono::minutes(10));
        SettingsWindowFixture::TearDown();
    }

    // The section's page, drawn as it is now.
    QWidget *show(MacSettingsSection section)
    {
        root().selection().set(section);
        settleWidgets();
        return window().currentPage();
    }
    static QString texts(const QWidget *widget)
    {
        QStringList all;
        for (const QLabel *label : widget->findChildren<QLabel *>())
            all.append(label->text());
        return all.join(u'|');
    }
    static QString buttonText(const QWidget *in, const char *name)
    {
        auto *button = in->findChild<QPushButton *>(QString::fromLatin1(name));
        return button ? button->text() : QString();
    }
    static bool has(const QWidget *in, const char *name) { return in->findChild<QWidget *>(QString::fromLatin1(name)); }
    // The guide, from its welcome page on to its setup card, as the tutorial
    // button opens it.
    Sheet *openGuideAtSetup()
    {
        root().reopenOnboarding();
        Sheet *sheet = window().onboardingSheet();
        if (!sheet)
            return nullptr;
        QTest::mouseClick(sheet->findChild<QPushButton *>(u"onboardingPrimaryButton"_qs), Qt::LeftButton);
        settleWidgets();
        return sheet;
    }
    void closeGuide(Sheet *sheet)
    {
        QTest::mouseClick(sheet->findChild<QPushButton *>(u"onboardingLaterButton"_qs), Qt::LeftButton);
        settleWidgets();
    }
};

// One state of the input method, one message and one action on the
// overview, the input-method page and the guide, on GNOME and elsewhere.
class OneStateEverywhere : public SetupStatusInWindowTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(OneStateEverywhere, TheOverviewThePageAndTheGuideSayTheSameAndOfferTheSameButton)
{
    const bool gnome = QString::fromLatin1(GetParam()) == u"GNOME";
    fakes.currentDesktop = QString::fromLatin1(GetParam());
    const QString notEnabledDetail =
        gnome ? u"Quillvane is installed. Add it under Settings › Keyboard › Input Sources: “+”, then Other."_qs
              : u"Quillvane is installed. In IBus Preferences choose Input Method › Add and pick Quillvane under Other."_qs;
    const struct {
        const char *name;
        std::function<void()> arrange;
        QString detail;
        QString action;
        bool command;
    } cases[] = {
        {"not installed", [] {},
         gnome ? u"Install the input method, then add Quillvane under Settings › Keyboard › Input Sources."_qs
               : u"Install the input method, then in IBus Preferences choose Input Method › Add and pick Quillvane under Other."_qs,
         u"Install Input Method"_qs, false},
        {"installed, not enabled",
         [this] {
             SettingsAppFakes::writeInputMethodCopy(fakes.locations.installed);
             fakes.daemon.engines = QStringList{InputMethodNames::kEngineName};
         },
         notEnabledDetail, gnome ? u"Enable in Settings"_qs : u"Add in IBus Preferences"_qs, false},
        {"repair required", [this] { fakes.daemon.engines = QStringList(); },
         u"Quillvane is installed, but IBus does not list it. Repair the installation to register it again."_qs,
         u"Repair Installation"_qs, false},
        {"IBus not running", [this] { fakes.daemon.engines.reset(); },
         u"Quillvane is installed, but IBus is not running, so no application can reach it. Start IBus to go on."_qs,
         u"Start IBus"_qs, true},
    };
    ASSERT_TRUE(showAndAppear());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        root().system().refresh();

        QWidget *overview = show(MacSettingsSection::overview);
        const QWidget *card = overview->findChild<QWidget *>(u"situationCard"_qs);
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(texts(card).contains(c.detail)) << texts(card).toStdString();
        EXPECT_EQ(buttonText(card, "situationAction"), c.action);
        EXPECT_EQ(has(card, "ibusStartCommand"), c.command);

        QWidget *page = show(MacSettingsSection::inputMethod);
        EXPECT_EQ(buttonText(page, "installButton"), c.action);
        EXPECT_EQ(has(page, "ibusStartCommand"), c.command);
        // Never two buttons side by side that open the same settings.
        EXPECT_EQ(has(page, "openKeyboardSettingsButton"), std::string(c.name) != "installed, not enabled");

        Sheet *guide = openGuideAtSetup();
        ASSERT_NE(guide, nullptr);
        const QWidget *guideCard = guide->findChild<QWidget *>(u"onboardingStatusCard"_qs);
        ASSERT_NE(guideCard, nullptr);
        EXPECT_TRUE(texts(guideCard).contains(c.detail)) << texts(guideCard).toStdString();
        EXPECT_EQ(buttonText(guideCard, "statusCardAction"), c.action);
        EXPECT_EQ(has(guideCard, "ibusStartCommand"), c.command);
        closeGuide(guide);
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, OneStateEverywhere, ::testing::Values("GNOME", "openbox"));

// A repair that fails says what failed, and its message stays while the
// state is the one it left, across visits of the page; once the daemon
// lists the engine after all, the message goes.
TEST_F(SetupStatusInWindowTest, AFailedRepairSaysWhatFailedUntilALaterStateReplacesIt)
{
    SettingsAppFakes::writeInputMethodCopy(fakes.locations.installed);
    fakes.daemon.engines = QStringList();
    fakes.daemon.enginesAfterRestart = QStringList();
    fakes.inputSources.engines = QStringList{InputMethodNames::kEngineName};
    ASSERT_TRUE(showAndAppear());
    QWidget *page = show(MacSettingsSection::inputMethod);
    ASSERT_EQ(buttonText(page, "installButton"), u"Repair Installation");
    QTest::mouseClick(page->findChild<QPushButton *>(u"installButton"_qs), Qt::LeftButton);
    ASSERT_TRUE(root().system().isInstalling());
    fakes.clock.advance(std::chrono::minutes(1));
    ASSERT_TRUE(spinUntil([this] { return !root().system().isInstalling(); }, 20s));

    const QString error = u"Installation could not be completed: IBus did not list the input method after registering it. "
                          u"Try again."_qs;
    const auto shownError = [this] {
        auto *label = window().currentPage()->findChild<QLabel *>(u"installationError"_qs);
        return label ? label->text() : QString();
    };
    for (int visit = 0; visit < 2; ++visit) {
        page = show(MacSettingsSection::inputMethod);
        EXPECT_EQ(shownError(), error) << visit;
        EXPECT_EQ(texts(page->findChild<QWidget *>(u"installationStatus"_qs)), u"Repair required");
        show(MacSettingsSection::overview);
    }

    fakes.daemon.engines = QStringList{InputMethodNames::kEngineName};
    page = show(MacSettingsSection::inputMethod);
    EXPECT_TRUE(texts(page->findChild<QWidget *>(u"installationStatus"_qs)).startsWith(u"Installed and enabled"));
    EXPECT_EQ(shownError(), QString());
}

// On GNOME the page follows a source the user adds in GNOME's Settings at
// once, without a visit or a source switch; where Settings does not start,
// the page says so and where to go instead.
TEST_F(SetupStatusInWindowTest, OnGnomeThePageFollowsTheInputSourcesAndSaysWhenSettingsDoNotOpen)
{
    GSettingsInputSourceSettings sources(GSettingsInputSourceSettings::Desktop::gnome);
    GSettingsInputSourceWatch watch(GSettingsInputSourceSettings::Desktop::gnome);
    fakes.inputSourceSettings = &sources;
    fakes.inputSourceWatch = &watch;
    SettingsAppFakes::writeInputMethodCopy(fakes.locations.installed);
    fakes.daemon.engines = QStringList{InputMethodNames::kEngineName};
    fakes.launcher.missingPrograms = {u"gnome-control-center"_qs};
    ASSERT_TRUE(sources.disableEngine(InputMethodNames::kEngineName));
    ASSERT_TRUE(showAndAppear());

    QWidget *page = show(MacSettingsSection::inputMethod);
    const auto status = [this] {
        return texts(window().currentPage()->findChild<QWidget *>(u"installationStatus"_qs));
    };
    EXPECT_EQ(status(), u"Installed but not enabled · 1.2 (34)");
    QTest::mouseClick(page->findChild<QPushButton *>(u"installButton"_qs), Qt::LeftButton);
    settleWidgets();
    auto *failure = window().currentPage()->findChild<QLabel *>(u"launchFailure"_qs);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->text(),
              u"Settings could not be opened. Open Settings › Keyboard › Input Sources from your desktop’s menu."_qs);

    // The user adds Quillvane in GNOME's Settings, another program.
    GSettingsInputSourceSettings gnomeSettings(GSettingsInputSourceSettings::Desktop::gnome);
    ASSERT_TRUE(gnomeSettings.enableEngine(InputMethodNames::kEngineName));
    EXPECT_TRUE(spinUntil([&] {
        settleWidgets();
        return status().startsWith(u"Installed and enabled");
    }, 20s)) << status().toStdString();
    EXPECT_EQ(window().currentPage()->findChild<QLabel *>(u"launchFailure"_qs), nullptr);
}

// The page's setup steps invite to unfold them only while folded, and count
// nothing the overview or the guide counts otherwise; the guide counts its
// own pages.
TEST_F(SetupStatusInWindowTest, TheStepsSummaryAndTheGuidesCounterContradictNothing)
{
    ASSERT_TRUE(showAndAppear());
    QWidget *page = show(MacSettingsSection::inputMethod);
    auto *steps = page->findChild<DisclosureGroup *>(u"setupSteps"_qs);
    ASSERT_TRUE(steps && steps->isExpanded());
    EXPECT_TRUE(texts(steps).contains(u"Install, add, switch|")) << texts(steps).toStdString();
    EXPECT_FALSE(texts(steps).contains(u"expand")) << texts(steps).toStdString();
    QTest::keyClick(steps, Qt::Key_Space);
    EXPECT_FALSE(steps->isExpanded());
    EXPECT_TRUE(texts(steps).contains(u"Install, add, switch — expand to read them")) << texts(steps).toStdString();
    EXPECT_FALSE(texts(steps).contains(u"Three")) << texts(steps).toStdString();

    Sheet *guide = openGuideAtSetup();
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->findChild<QLabel *>(u"onboardingStepCounter"_qs)->text(), u"Page 2 of 4");
}

// The check of an own key passed, but the keyring would not store the key:
// the overview's row, its card's button, the input-method page and the guide
// each say that the key waits to be stored and that the check is next, and
// the card's Check Connection leads to the check, not to the empty form.
TEST_F(SetupStatusInWindowTest, AKeyTheKeyringRefusedLeavesTheCheckAsTheNextStepEverywhere)
{
    fakes.installEnabledInputMethod();
    ASSERT_TRUE(showAndAppear());
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    root().settings().update([](AISettings &ai) {
        ai.serviceMode = ServiceMode::customKey;
        ai.baseURL = u"https://api.example.test/v1"_qs;
        ai.apiKey = u"sk-refused"_qs;
        ai.model = u"m1"_qs;
    });
    root().system().setKeyNotStored(root().settings().value());
    const QString refused = u"The connection works, but the API key could not be saved in the keyring."_qs;

    QWidget *overview = show(MacSettingsSection::overview);
    EXPECT_TRUE(texts(overview).contains(u" · Key not saved in the keyring: check the connection again"))
        << texts(overview).toStdString();
    EXPECT_FALSE(texts(overview).contains(u"Connect to continue")) << texts(overview).toStdString();
    const QWidget *card = overview->findChild<QWidget *>(u"situationCard"_qs);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(texts(card).contains(refused)) << texts(card).toStdString();
    ASSERT_EQ(buttonText(card, "situationAction"), u"Check Connection");
    QTest::mouseClick(card->findChild<QPushButton *>(u"situationAction"_qs), Qt::LeftButton);
    settleWidgets();
    EXPECT_EQ(root().selection().value(), MacSettingsSection::account);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), u"checkConnectionButton"_qs);

    QWidget *page = show(MacSettingsSection::inputMethod);
    const QWidget *steps = page->findChild<DisclosureGroup *>(u"setupSteps"_qs);
    ASSERT_NE(steps, nullptr);
    EXPECT_TRUE(texts(steps).contains(u"the API key is not saved in the keyring yet: check the connection again"))
        << texts(steps).toStdString();
    EXPECT_FALSE(texts(steps).contains(u"All done")) << texts(steps).toStdString();

    Sheet *guide = openGuideAtSetup();
    ASSERT_NE(guide, nullptr);
    const QWidget *guideCard = guide->findChild<QWidget *>(u"onboardingStatusCard"_qs);
    ASSERT_NE(guideCard, nullptr);
    EXPECT_TRUE(texts(guideCard).contains(refused)) << texts(guideCard).toStdString();
    EXPECT_FALSE(texts(guideCard).contains(u"Enter the service URL")) << texts(guideCard).toStdString();
    EXPECT_EQ(buttonText(guideCard, "statusCardAction"), u"Check Connection");
    closeGuide(guide);
}

} // namespace
} // namespace quill::test
