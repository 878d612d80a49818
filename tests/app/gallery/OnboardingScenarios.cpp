// The first-run flow's sheet on each of its four pages, the setup page in
// the situations a new user meets (consent, install, IBus not running,
// ready) and the practice before and after a conversion, where the
// window's field reaches no IBus, and while another input source is active;
// on GNOME and on another desktop.
#include "app/shell/installer/MacSystemState.h"
#include "app/shell/onboarding/widgets/MacOnboardingView.h"
#include "shared/account/store/QuillvaneAccountStore.h"
#include "tests/app/gallery/GalleryScenario.h"
#include "tests/support/analytics/RecordingAnalyticsClient.h"
#include "tests/support/app/SettingsAppFakes.h"
#include "tests/support/files/ScriptedFileOperations.h"
#include "tests/support/http/FakeHttpTransport.h"
#include "tests/support/inputsources/FakeActiveEngineWatch.h"
#include "tests/support/inputsources/FakeIbusDaemonControl.h"
#include "tests/support/inputsources/FakeInputSourceSettings.h"
#include "tests/support/keyboard/FakeKeyboardOptionStore.h"
#include "tests/support/keyboard/FakeSessionKeymap.h"
#include "tests/support/session/FakeSessionEnvironment.h"
#include "tests/support/workspace/RecordingUrlOpener.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace quill::gallery {

namespace {

// How far the machine is set up when the sheet is shown: on `installed` the
// guide asks for the account, and `signingIn` and `signInFailed` show the
// card's sign-in under way and ended; `ibusStopped` is installed while no
// IBus daemon runs, `ibusSilent` while the one that runs does not respond.
enum class Machine { fresh, consented, installing, ibusStopped, ibusSilent, installed, signingIn, signInFailed, ready };

// GNOME Shell's desktop adds input sources in its settings, another one in
// IBus Preferences.
KeyboardSettingsPlace keyboardSettingsOf(OptionListApplier applier)
{
    return applier == OptionListApplier::gnomeShell ? KeyboardSettingsPlace::gnomeSettings
                                                    : KeyboardSettingsPlace::ibusPreferences;
}

// The sheet over fakes: the fixture's suites, an account store that reaches
// no server, and the system state over a home in a temporary folder.
class OnboardingScene final : public QWidget {
public:
    // `activeEngine`: the input source the daemon runs, where one is told.
    OnboardingScene(GalleryFixture &fixture, MacOnboardingStep step, Machine machine, QString practiceText,
                    OptionListApplier applier, WindowInputMethod input, std::optional<QString> activeEngine)
        : m_fixture(fixture), m_keymap(applier)
    {
        if (activeEngine)
            m_engines.switchTo(*activeEngine);
        test::SettingsAppFakes::writeInputMethodCopy(*m_locations.payload);
        if (machine != Machine::fresh)
            AIDataConsent::grant(fixture.settings());
        if (machine != Machine::fresh && machine != Machine::consented && machine != Machine::installing) {
            test::SettingsAppFakes::writeInputMethodCopy(m_locations.installed);
            if (machine != Machine::ibusStopped && machine != Machine::ibusSilent)
                m_daemon.engines = QStringList{InputMethodNames::kEngineName};
            if (machine == Machine::ibusSilent)
                m_daemon.unanswered = IbusDaemonFailure::notAnswering;
            m_sources.engines = QStringList{InputMethodNames::kEngineName};
        }
        if (machine == Machine::ready) {
            m_settings.update([](AISettings &ai) {
                ai.serviceMode = ServiceMode::customKey;
                ai.apiKey = QStringLiteral("sk-gallery");
            });
            LastConnectionStatus::set(true, fixture.settings());
        }
        fixture.suites().standardSuite()->seed(MacOnboardingFlow::kStepKey, qint64(step));

        m_system = std::make_unique<MacSystemState>(
            InputMethodInstallerServices{m_locations, m_files, m_daemon, m_sources, m_session, m_keyboardOptions,
                                         fixture.suites(), fixture.clock(), {}},
            fixture.settings());
        m_accountStore = std::make_unique<QuillvaneAccountStore>(
            fixture.settings(), fixture.clock(),
            QuillvaneControlPlaneClient(m_transport, QUrl(QStringLiteral("https://api.quillvane.invalid")),
                                        [] { return BundleInfo(QJsonObject{{QStringLiteral("CFBundleVersion"), QStringLiteral("42")}}); }),
            LexiconPackStore(fixture.suites(), fixture.clock(), m_packCache, m_configCache), m_analytics, m_urlOpener);
        auto *flow = new MacOnboardingFlow(fixture.copy(), m_settings, *m_system, *m_accountStore,
                                           MacOnboardingServices{fixture.settings(), m_analytics, m_urlOpener, [] {}, m_keymap,
                                                                 input, keyboardSettingsOf(applier), [] {},
                                                                 activeEngine ? &m_engines : nullptr},
                                           MacOnboardingExits{[](MacSettingsSection) {}, [] {}, [] {}});
        if (!practiceText.isNull())
            flow->setPracticeText(practiceText);
        if (machine == Machine::installing) {
            // A running daemon lists the engine only after a wait that
            // virtual time never ends here.
            m_daemon.engines = QStringList();
            m_daemon.enginesAfterRestart = QStringList{InputMethodNames::kEngineName};
            m_daemon.checksUntilListed = 1000;
            flow->performCardAction();
        } else if (machine == Machine::signInFailed) {
            m_transport.enqueueError(HttpError{HttpErrorKind::cannotConnect, {}});
            flow->performCardAction();
        } else if (machine == Machine::signingIn) {
            m_accountStore->setBusy(true);
            m_accountStore->setOperation(QuillvaneAccountOperation::signingIn);
            m_accountStore->setDeviceSignInCode(QStringLiteral("WDJB-MJHT"));
        }
        m_view = new MacOnboardingView(flow);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
    }
    ~OnboardingScene() override
    {
        // The view's flow refers to the state below, which goes first otherwise.
        delete m_view;
        // An install still running ends before its state goes.
        for (int i = 0; i < 100 && m_system->isInstalling(); ++i)
            m_fixture.clock().advance(std::chrono::minutes(1));
    }

private:
    GalleryFixture &m_fixture;
    QTemporaryDir m_root;
    InstallerLocations m_locations =
        InstallerLocations::forUser({{QStringLiteral("HOME"), m_root.filePath(QStringLiteral("home"))}},
                                    m_root.filePath(QStringLiteral("payload")), QStringLiteral("/usr/share/ibus/component"));
    test::ScriptedFileOperations m_files;
    test::FakeIbusDaemonControl m_daemon;
    test::FakeInputSourceSettings m_sources;
    test::FakeSessionEnvironment m_session;
    test::FakeKeyboardOptionStore m_keyboardOptions;
    test::FakeSessionKeymap m_keymap;
    test::FakeActiveEngineWatch m_engines;
    test::FakeHttpTransport m_transport;
    test::RecordingAnalyticsClient m_analyticsClient;
    ProductAnalytics m_analytics{m_fixture.settings(), m_analyticsClient, [] { return BundleInfo(); }};
    test::RecordingUrlOpener m_urlOpener;
    ConvertConfigCache m_configCache{ConvertConfigStore::defaultCopyText()};
    LexiconPackCache m_packCache;
    SettingsBinding<AISettings> m_settings;
    std::unique_ptr<MacSystemState> m_system;
    std::unique_ptr<QuillvaneAccountStore> m_accountStore;
    MacOnboardingView *m_view = nullptr;
};

// `applier`: GNOME Shell's desktop unless a scene says otherwise.
GalleryScenario scene(QString name, MacOnboardingStep step, Machine machine, QString practiceText = {},
                      OptionListApplier applier = OptionListApplier::gnomeShell,
                      WindowInputMethod input = WindowInputMethod::throughIbus(),
                      std::optional<QString> activeEngine = std::nullopt)
{
    return {std::move(name), MacOnboardingView::kSize,
            [step, machine, practiceText, applier, input, activeEngine](GalleryFixture &fixture) -> QWidget * {
                return new OnboardingScene(fixture, step, machine, practiceText, applier, input, activeEngine);
            }};
}

} // namespace

QList<GalleryScenario> onboardingScenarios()
{
    return {
        scene(QStringLiteral("onboarding.welcome"), MacOnboardingStep::welcome, Machine::fresh),
        scene(QStringLiteral("onboarding.setup.consent"), MacOnboardingStep::setup, Machine::fresh),
        scene(QStringLiteral("onboarding.setup.install"), MacOnboardingStep::setup, Machine::consented),
        scene(QStringLiteral("onboarding.setup.installing"), MacOnboardingStep::setup, Machine::installing),
        // Another desktop: the input method is added in IBus Preferences.
        scene(QStringLiteral("onboarding.setup.install.otherDesktop"), MacOnboardingStep::setup, Machine::consented, {},
              OptionListApplier::unknown),
        scene(QStringLiteral("onboarding.setup.ibusNotRunning"), MacOnboardingStep::setup, Machine::ibusStopped, {},
              OptionListApplier::unknown),
        scene(QStringLiteral("onboarding.setup.ibusNotResponding"), MacOnboardingStep::setup, Machine::ibusSilent),
        scene(QStringLiteral("onboarding.setup.signIn"), MacOnboardingStep::setup, Machine::installed),
        scene(QStringLiteral("onboarding.setup.signingIn"), MacOnboardingStep::setup, Machine::signingIn),
        scene(QStringLiteral("onboarding.setup.signInFailed"), MacOnboardingStep::setup, Machine::signInFailed),
        scene(QStringLiteral("onboarding.setup.ready"), MacOnboardingStep::setup, Machine::ready),
        scene(QStringLiteral("onboarding.shortcuts"), MacOnboardingStep::shortcut, Machine::ready),
        // An X11 desktop other than GNOME: nothing promises the Caps key, Alt+Return stays on.
        scene(QStringLiteral("onboarding.shortcuts.otherDesktop"), MacOnboardingStep::shortcut, Machine::ready, {},
              OptionListApplier::unknown),
        scene(QStringLiteral("onboarding.practice"), MacOnboardingStep::practice, Machine::ready),
        scene(QStringLiteral("onboarding.practice.completed"), MacOnboardingStep::practice, Machine::ready,
              QStringLiteral("你好，世界")),
        // An X11 desktop other than GNOME: the Caps key keeps locking capitals.
        scene(QStringLiteral("onboarding.practice.otherDesktop"), MacOnboardingStep::practice, Machine::ready, {},
              OptionListApplier::unknown),
        // The window's own field reaches no IBus: the step says why instead of waiting.
        scene(QStringLiteral("onboarding.practice.noIbus"), MacOnboardingStep::practice, Machine::ready, {},
              OptionListApplier::gnomeShell, WindowInputMethod{}),
        scene(QStringLiteral("onboarding.practice.otherModule"), MacOnboardingStep::practice, Machine::ready, {},
              OptionListApplier::gnomeShell, WindowInputMethod{QStringLiteral("xim"), true}),
        scene(QStringLiteral("onboarding.practice.ibusNotResponding"), MacOnboardingStep::practice, Machine::ready, {},
              OptionListApplier::gnomeShell, WindowInputMethod::choose(QString(), true, false, true)),
        // A keyboard layout is the active input source: how to switch, on GNOME and elsewhere.
        scene(QStringLiteral("onboarding.practice.otherSource"), MacOnboardingStep::practice, Machine::ready, {},
              OptionListApplier::gnomeShell, WindowInputMethod::throughIbus(), QStringLiteral("xkb:us::eng")),
        scene(QStringLiteral("onboarding.practice.otherSource.otherDesktop"), MacOnboardingStep::practice,
              Machine::ready, {}, OptionListApplier::unknown, WindowInputMethod::throughIbus(),
              QStringLiteral("xkb:us::eng")),
    };
}

} // namespace quill::gallery
