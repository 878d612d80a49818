#pragma once

#include "shared/account/store/QuillvaneAccountStore.h"
#include "tests/account/AccountFixture.h"
#include "tests/support/clock/DriveFlow.h"
#include "tests/support/analytics/RecordingAnalyticsClient.h"
#include "tests/support/prefs/FakePreferenceSuites.h"
#include "tests/support/workspace/RecordingUrlOpener.h"

#include <functional>
#include <memory>

namespace quill::test {

// The account store over the loopback control plane, with fake suites and
// keychain, a recording analytics client (consent on, so identities show)
// and a recording URL opener. The store is made on first use, so a test can
// seed the keychain first.
class AccountStoreFixture : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        suites.sharedSuite()->seed(ProductAnalytics::kConsentKey, true);
    }

    SettingsContext settings()
    {
        return SettingsContext{suites, keychain, clock, configCache, ServiceOrigins{}, [this] { return preferredLanguages; }};
    }

    QuillvaneAccountStore &store()
    {
        if (!m_store) {
            m_store = std::make_unique<QuillvaneAccountStore>(settings(), clock, client(), packStore(), analytics,
                                                              urlOpener);
            QObject::connect(m_store.get(), &QuillvaneAccountStore::fieldAssigned,
                             [this](QuillvaneAccountStore::Field field) { assigned.append(field); });
        }
        return *m_store;
    }
    void dropStore() { m_store.reset(); }

    LexiconPackStore packStore() { return LexiconPackStore(suites, clock, packCache, configCache); }

    // The identities the analytics client was told about.
    QStringList identified() const
    {
        QStringList ids;
        for (const AnalyticsCall &call : analyticsClient.calls(AnalyticsCall::Kind::identify))
            ids.append(call.name);
        return ids;
    }

    template<class T>
    T drive(QCoro::Task<T> task, const std::function<void()> &afterStep = {})
    {
        return driveFlow(clock, std::move(task), afterStep);
    }
    // Whole seconds of virtual time since the fixture began.
    int elapsedSeconds() const
    {
        return int(std::chrono::duration_cast<std::chrono::seconds>(clock.uptime() - m_start).count());
    }

    int devicePolls() const { return controlPlane.requestCount("POST", "/api/auth/device/token"); }
    int credentialRequests() const { return controlPlane.requestCount("POST", "/v1/inference-credentials"); }

    FakePreferenceSuites suites;
    ConvertConfigCache configCache{ConvertConfigStore::defaultCopyText()};
    LexiconPackCache packCache;
    QStringList preferredLanguages = {QStringLiteral("en-US")};
    RecordingAnalyticsClient analyticsClient;
    ProductAnalytics analytics{settings(), analyticsClient, [] {
                                   return BundleInfo(QJsonObject{{ProductAnalytics::kTokenInfoKey, QStringLiteral("phc_test")}});
                               }};
    RecordingUrlOpener urlOpener;
    QList<QuillvaneAccountStore::Field> assigned;

private:
    std::chrono::nanoseconds m_start = clock.uptime();
    std::unique_ptr<QuillvaneAccountStore> m_store;
};

} // namespace quill::test
