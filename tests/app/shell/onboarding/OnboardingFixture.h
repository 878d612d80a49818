#pragma once

#include "app/shell/installer/MacSystemState.h"
#include "app/shell/onboarding/MacOnboardingFlow.h"
#include "shared/account/store/QuillvaneAccountStore.h"
#include "tests/app/shell/installer/InstallerFixture.h"
#include "tests/support/analytics/RecordingAnalyticsClient.h"
#include "tests/support/app/WidgetTestApplication.h"
#include "tests/support/http/FakeHttpTransport.h"
#include "tests/support/keyboard/FakeSessionKeymap.h"
#include "tests/support/keychain/FakeKeychainStore.h"
#include "tests/support/notification/FakeNotificationCenter.h"
#include "tests/support/prefs/FakePreferenceSuites.h"
#include "tests/support/workspace/RecordingUrlOpener.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QPointer>

#include <memory>

namespace quill::test {

// The window's state as the flow sees it, over fakes: the suites, an
// account store that never reaches a server, the system state over a
// temporary home and a daemon in memory, analytics on the recording client,
// and the flow's ways out recorded.
class OnboardingFixture : public InstallerFixture {
public:
    void SetUp() override
    {
        // The sheet's tests share the process: its one application has widgets.
        widgetApplication();
        InstallerFixture::SetUp();
        writePayload();
    }

    SettingsContext settingsContext()
    {
        return SettingsContext{suites, keychain, clock, configCache, ServiceOrigins{},
                               [this] { return QStringList{chinese ? QStringLiteral("zh-CN") : QStringLiteral("en-US")}; }};
    }
    MacCopy copy()
    {
        return MacCopy(MacInterfaceLanguage::system, settingsContext().preferredLanguages);
    }
    MacSystemState &system()
    {
        if (!m_system)
            m_system = std::make_unique<MacSystemState>(services(), settingsContext());
        return *m_system;
    }
    QuillvaneAccountStore &accountStore()
    {
        if (!m_accountStore) {
            m_accountStore = std::make_unique<QuillvaneAccountStore>(
                settingsContext(), clock,
                QuillvaneControlPlaneClient(transport, QUrl(QStringLiteral("https://api.test")), [] {
                    return BundleInfo(QJsonObject{{QStringLiteral("CFBundleVersion"), QStringLiteral("42")}});
                }),
                LexiconPackStore(suites, clock, packCache, configCache), analytics, urlOpener);
        }
        return *m_accountStore;
    }

    // A new presentation of the flow (the window makes one each time).
    MacOnboardingFlow &present()
    {
        m_owned = std::make_unique<MacOnboardingFlow>(
            copy(), settings, system(), accountStore(),
            MacOnboardingServices{settingsContext(), analytics, urlOpener, [this] { ++keyboardSettingsOpened; }, keymap,
                                  windowInputMethod, keyboardSettings, [this] { ++ibusStarts; }, activeEngine,
                                  &notifications},
            MacOnboardingExits{[this](MacSettingsSection section) { openedSections.append(section); },
                               [this] { ++dismissed; }, [this] { ++completed; }});
        m_flow = m_owned.get();
        return *m_flow;
    }
    MacOnboardingFlow &flow() { return *m_flow; }
    // For a view that takes the flow over.
    MacOnboardingFlow *releaseFlow() { return m_owned.release(); }
    void closeFlow() { m_owned.reset(); }

    // ---- the machine ----

    void grantConsent() { suites.sharedSuite()->seed(AIDataConsent::kVersionKey, qint64(1)); }
    // Installed, registered and offered by the desktop (or not yet offered).
    void installEnabled(bool enabled = true)
    {
        writeInstalled();
        if (!daemon.engines->contains(InputMethodNames::kEngineName))
            daemon.engines->append(InputMethodNames::kEngineName);
        sources.engines = enabled ? QStringList{InputMethodNames::kEngineName} : QStringList();
    }
    // An own key that needs no account, whose connection check passed: with
    // consent and an enabled input method the situation is ready.
    void useOwnKey()
    {
        settings.update([](AISettings &ai) {
            ai.serviceMode = ServiceMode::customKey;
            ai.apiKey = QStringLiteral("sk-own-key");
        });
        LastConnectionStatus::set(true, settingsContext());
        system().setLastConnectionOK(true);
    }
    void makeReady()
    {
        grantConsent();
        installEnabled();
        useOwnKey();
        system().refresh();
    }
    // Lets a running install take its virtual seconds until it ends.
    void finishInstall()
    {
        QElapsedTimer waited;
        waited.start();
        while (system().isInstalling() && waited.elapsed() < 30'000) {
            clock.advance(std::chrono::seconds(1));
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(system().isInstalling());
    }
    void setStoredStep(qint64 step) { suites.standardSuite()->seed(MacOnboardingFlow::kStepKey, step); }
    std::optional<qint64> storedStep()
    {
        const auto value = suites.standardSuite()->integer(MacOnboardingFlow::kStepKey);
        return value.isPresent() ? std::optional(value.valueOr(0)) : std::nullopt;
    }
    void setAnalyticsConsent(bool granted) { suites.sharedSuite()->seed(ProductAnalytics::kConsentKey, granted); }

    // "event" or "event property=value" of each captured event, in order.
    QStringList capturedEvents() const
    {
        QStringList events;
        for (const AnalyticsCall &call : analyticsClient.captured()) {
            QString line = call.name;
            for (const char *key : {"onboarding_step", "completion_outcome"}) {
                const auto it = call.properties.constFind(QString::fromLatin1(key));
                if (it != call.properties.constEnd())
                    line += u' ' + QString::fromLatin1(key) + u'=' + std::get<QString>(*it);
            }
            events.append(line);
        }
        return events;
    }

    bool chinese = false;
    FakeKeychainStore keychain;
    ConvertConfigCache configCache{ConvertConfigStore::defaultCopyText()};
    RecordingAnalyticsClient analyticsClient;
    ProductAnalytics analytics{settingsContext(), analyticsClient, [] {
                                   return BundleInfo(QJsonObject{{ProductAnalytics::kTokenInfoKey, QStringLiteral("phc_test")}});
                               }};
    RecordingUrlOpener urlOpener;
    // GNOME's: the Caps key converts.
    FakeSessionKeymap keymap;
    FakeHttpTransport transport;
    LexiconPackCache packCache;
    SettingsBinding<AISettings> settings;
    // How the window's own fields reach the input method, and where the
    // desktop adds input sources, for the next presentation.
    WindowInputMethod windowInputMethod = WindowInputMethod::throughIbus();
    KeyboardSettingsPlace keyboardSettings = KeyboardSettingsPlace::gnomeSettings;
    // None: the active input source is not known.
    ActiveEngineWatch *activeEngine = nullptr;
    // Where the input method tells how its actions ended.
    FakeNotificationCenter notifications;

    int keyboardSettingsOpened = 0;
    int ibusStarts = 0;
    QList<MacSettingsSection> openedSections;
    int dismissed = 0;
    int completed = 0;

private:
    std::unique_ptr<MacSystemState> m_system;
    std::unique_ptr<QuillvaneAccountStore> m_accountStore;
    std::unique_ptr<MacOnboardingFlow> m_owned;
    QPointer<MacOnboardingFlow> m_flow;
};

} // namespace quill::test
