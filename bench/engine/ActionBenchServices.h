#pragma once

// One text action of the input method on the real stores: a managed user
// whose settings live in SQLite suites in a temporary folder and whose
// credential lives in the keychain passed in (the Secret Service under
// tests/run-with-keyring.sh, or an in-memory one as the baseline), converting
// a 4 KB text against the loopback AI service over HTTPS.

#include "inputmethod/controller/ActionSettingsCache.h"
#include "platform/http/CurlHttpTransport.h"
#include "platform/keychain/KeychainStore.h"
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "shared/engine/OpenAIResponsesClient.h"
#include "tests/support/analytics/RecordingAnalyticsClient.h"
#include "tests/support/http/LoopbackAIService.h"
#include "tests/support/notification/FakeNotificationCenter.h"

#include <QTemporaryDir>

#include <chrono>

namespace quill::bench {

// About 4 KB of pinyin with a link in every sentence, the model's answer (the
// same sentences in Chinese with the links' tokens in place) and the
// conversion expected of it.
struct FourKilobyteConversion {
    QString text;
    QString answer;
    QString expected;

    static FourKilobyteConversion make();
};

// A keychain that passes every call on and adds up how long its
// asynchronous reads were under way: time the calling thread was free.
class WaitTimingKeychain final : public KeychainStore {
public:
    explicit WaitTimingKeychain(KeychainStore &inner) : m_inner(inner) {}

    int32_t add(const KeychainQuery &query, const QByteArray &data, KeychainAccessibility accessibility) override
    {
        return m_inner.add(query, data, accessibility);
    }
    int32_t update(const KeychainQuery &query, const QByteArray &data) override { return m_inner.update(query, data); }
    KeychainCopyResult copyData(const KeychainQuery &query) override { return m_inner.copyData(query); }
    int32_t remove(const KeychainQuery &query) override { return m_inner.remove(query); }
    QList<KeychainCopyResult> copyDataBatch(const QList<KeychainQuery> &queries) override
    {
        return m_inner.copyDataBatch(queries);
    }
    QCoro::Task<QList<KeychainCopyResult>> copyDataBatchAsync(QList<KeychainQuery> queries) override;

    // Microseconds spent awaiting asynchronous reads since the last call.
    double takeWaitedMicroseconds();

private:
    KeychainStore &m_inner;
    double m_waitedMicroseconds = 0;
};

class ActionBenchServices {
public:
    // Seeds a managed user (settings in the suites, a credential for the
    // loopback service in `keychain`); the service answers every conversion
    // with the answer of `conversion` after `answerDelay`.
    ActionBenchServices(KeychainStore &keychain, const FourKilobyteConversion &conversion,
                        std::chrono::milliseconds answerDelay = std::chrono::milliseconds::zero());

    // One action as the input method runs it: the settings, the managed
    // credential and the client policy kept in memory (read when these
    // services were set up), then the conversion.
    QCoro::Task<TextActionOutcome> convert(QString text);
    // The road before: the same read from the keychain in one asynchronous
    // batch at the start of every action.
    QCoro::Task<TextActionOutcome> convertReadingEachTime(QString text);
    // The road before that: the settings read with the blocking load, and
    // the managed credential read with blocking calls twice (once for the
    // request, once for the due check after it).
    QCoro::Task<TextActionOutcome> convertWithBlockingReads(QString text);

    // Microseconds the keychain's asynchronous reads were awaited since the
    // last call.
    double takeKeychainWaitMicroseconds() { return m_keychain.takeWaitedMicroseconds(); }

    test::LoopbackAIService service;

private:
    static QCoro::Task<TextActionOutcome> runAction(ActionBenchServices *self, QString text, bool kept);
    static QCoro::Task<TextActionOutcome> runBlockingAction(ActionBenchServices *self, QString text);
    AIClientServices clientServices();

    WaitTimingKeychain m_keychain;
    CurlHttpTransport m_transport;
    QTemporaryDir m_folder;
    SqlitePreferenceSuites m_suites;
    SystemClock m_clock;
    ConvertConfigCache m_configCache{ConvertConfigStore::defaultCopyText()};
    LexiconPackCache m_packCache;
    test::RecordingAnalyticsClient m_analyticsClient;
    SettingsContext m_context;
    ProductAnalytics m_analytics;
    NetworkTelemetryReporter m_reporter;
    RefreshGate m_refreshGate;
    test::FakeNotificationCenter m_notifications;
    ActionSettingsCache m_actionSettings;
};

} // namespace quill::bench
