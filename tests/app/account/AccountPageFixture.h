#pragma once

#include "app/account/model/AccountCreditsPageModel.h"
#include "shared/engine/ChatCompatibilityProfileStore.h"
#include "tests/account/store/AccountStoreFixture.h"
#include "tests/support/http/CountingTransport.h"
#include "tests/support/http/LoopbackAIService.h"

#include <QElapsedTimer>

namespace quill::test {


// The account page over the real account store (loopback control plane), a
// model list server and the loopback AI service, with virtual time for the
// model list's wait.
class AccountPageTest : public AccountStoreFixture {
protected:
    void SetUp() override
    {
        AccountStoreFixture::SetUp();
        models.setHandler([](const ReceivedRequest &request) -> std::optional<ScriptedAnswer> {
            if (request.target == "/a/models")
                return ScriptedAnswer::json(200, R"({"data":[{"id":"a2"},{"id":"a1"}]})");
            if (request.target == "/b/models")
                return ScriptedAnswer::json(200, R"({"data":[{"id":"b1"}]})");
            if (request.target == "/empty/models")
                return ScriptedAnswer::json(200, R"({"data":[]})");
            return std::nullopt;
        });
    }

    AccountCreditsPageModel &page()
    {
        if (!m_page) {
            AccountPageServices services{
                AIClientServices{settings(), AINetwork{counting, clock, analytics, reporter}, refreshGate,
                                 ChatCompatibilityProfileStore::forSharedSuite(suites), packCache},
                clock, analytics, urlOpener, [this](std::optional<bool> ok) { lastConnectionOK = ok; }};
            m_page = std::make_unique<AccountCreditsPageModel>(
                binding, store(), std::move(services), MacCopy(MacInterfaceLanguage::english, {}),
                [this](const AISettings &settings) { verified.append(settings); });
        }
        return *m_page;
    }
    void closePage() { m_page.reset(); }

    AISettings ownKey(BYOKProvider provider, const QString &baseURL)
    {
        AISettings settings;
        settings.serviceMode = ServiceMode::customKey;
        settings.byokProviderID = rawValue(provider);
        settings.baseURL = baseURL;
        settings.model = QStringLiteral("mock-model");
        settings.apiKey = QStringLiteral("sk-own");
        return settings;
    }
    QString modelsBase(const char *path) const { return models.url(QString::fromLatin1(path)).toString(); }

    // Serves the loop until `done` holds (the network is real, time is not).
    // `flowTime`: virtual time moves a second at a time while the store's
    // flows wait on the scheduler.
    void settle(const std::function<bool()> &done, bool flowTime = false)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 20'000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            if (flowTime && clock.pendingCount() > 0)
                clock.advance(std::chrono::seconds(1));
        }
        EXPECT_TRUE(done()) << "never settled";
    }
    void advance(std::chrono::milliseconds step) { clock.advance(step); }
    int modelRequests() const { return models.receivedCount(); }
    std::optional<bool> storedConnectionOK() { return LastConnectionStatus::get(settings()); }

    // The page's own transfers (the checks, the model lists), counted.
    CountingTransport counting{transport};
    LoopbackHttpServer models;
    LoopbackAIService ai{LoopbackHttpServer::Scheme::http};
    NetworkTelemetryReporter reporter{[](QList<NetworkTelemetrySample>) -> QCoro::Task<std::expected<void, TelemetryFlushFailure>> {
                                          co_return std::expected<void, TelemetryFlushFailure>{};
                                      },
                                      clock, clock};
    RefreshGate refreshGate{clock, keychain, []() -> QCoro::Task<bool> { co_return false; }};
    SettingsBinding<AISettings> binding;
    std::optional<bool> lastConnectionOK;
    QList<AISettings> verified;

    void TearDown() override
    {
        // The page's own waits end through posted calls once it is gone.
        closePage();
        clock.runDue();
        QCoreApplication::processEvents();
        AccountStoreFixture::TearDown();
    }

private:
    std::unique_ptr<AccountCreditsPageModel> m_page;
};

} // namespace quill::test
