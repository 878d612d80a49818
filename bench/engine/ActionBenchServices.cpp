/*
 * Sets up a managed user on real SQLite settings suites and the given keychain, then converts text
 * against the loopback service by three roads that differ in when and how settings and credential
 * are read. The constructor scripts the answer, stores settings and credential, and reads them
 * into the action settings cache, so it must finish before any conversion. The keychain wrapper
 * sums the time spent awaiting asynchronous batches, which a caller takes out between actions.
 */
#include "ActionBenchServices.h"

#include "platform/clock/Scheduler.h"
#include "platform/process/HeapReuse.h"
#include "shared/settings/KeychainItemStore.h"

#include <QJsonObject>

#include <utility>

namespace quill::bench {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Built at first use and shared by all instances, so it outlives each reporter and settings cache
// that is given it.
QtScheduler &scheduler()
{
    static QtScheduler scheduler;
    return scheduler;
}

} // namespace

FourKilobyteConversion FourKilobyteConversion::make()
{
    FourKilobyteConversion c;
    // The size is counted in UTF-8 bytes of the pinyin alone, and the loop stops after the
    // sentence that reaches 4096. Sentences take 93 bytes for i below 10 and 94 after, so it ends
    // with 44 sentences and 4126 bytes.
    for (int i = 0; c.text.toUtf8().size() < 4096; ++i) {
        const QString url = QStringLiteral("https://docs.example/p/%1").arg(i);
        // Link and token share the number i, so restoring the answer's tokens must give exactly
        // the expected text.
        const QString token = ProtectedConversionText::token(0, ProtectedConversionText::Kind::url, i);
        c.text += QStringLiteral("women mingtian xiawu sandian zai beijing jianmian, qing kan ") + url +
                  QStringLiteral(" xiexie. ");
        c.answer += QStringLiteral("我们明天下午三点在北京见面，请看 ") + token + QStringLiteral(" 谢谢。 ");
        c.expected += QStringLiteral("我们明天下午三点在北京见面，请看 ") + url + QStringLiteral(" 谢谢。 ");
    }
    return c;
}

QCoro::Task<QList<KeychainCopyResult>> WaitTimingKeychain::copyDataBatchAsync(QList<KeychainQuery> queries)
{
    const auto start = SteadyClock::now();
    QList<KeychainCopyResult> results = co_await m_inner.copyDataBatchAsync(std::move(queries));
    // Only this asynchronous road adds to the sum; blocking reads pass through uncounted and stay
    // in the caller's local time.
    m_waitedMicroseconds += std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count();
    co_return results;
}

double WaitTimingKeychain::takeWaitedMicroseconds()
{
    // Reading also resets, so a call before an action discards what earlier ones left.
    return std::exchange(m_waitedMicroseconds, 0);
}

// Members are built in the header's order: the service comes before the transport that needs its
// certificate file, and the folder before the suites inside it.
ActionBenchServices::ActionBenchServices(KeychainStore &keychain, const FourKilobyteConversion &conversion,
                                         std::chrono::milliseconds answerDelay)
    : m_keychain(keychain),
      m_transport(CurlHttpTransport::Options{service.certificateFile()}),
      m_suites(m_folder.path(), QStringLiteral("com.halvoric.inputmethod.Quillvane")),
      m_context(m_suites, m_keychain, m_clock, m_configCache, ServiceOrigins{},
                [] { return QStringList{QStringLiteral("en-US")}; }),
      m_analytics(m_context, m_analyticsClient, [] { return BundleInfo(QJsonObject{}); }),
      m_reporter([](QList<NetworkTelemetrySample>) -> QCoro::Task<std::expected<void, TelemetryFlushFailure>> {
                     co_return std::expected<void, TelemetryFlushFailure>{};
                 },
                 m_clock, scheduler()),
      m_refreshGate(m_clock, m_keychain, []() -> QCoro::Task<bool> { co_return false; }),
      m_actionSettings(m_context, scheduler(), m_refreshGate, m_notifications)
{
    // The heap as the input method keeps it.
    keepFreedHeapForReuse();
    // Copied because the reply function is kept after the constructor's reference may be gone.
    const QString answer = conversion.answer;
    service.script({test::AIReply{[answer, answerDelay](test::AIWireFormat format) {
        return test::AIReply::answer(answer).build(format).after(answerDelay);
    }}});
    AISettings settings = AISettings::load(m_context);
    settings.serviceMode = ServiceMode::quillCard;
    settings.save({}, m_context);
    const QDateTime now = m_clock.now();
    const ManagedInferenceCredential credential{service.baseURL(),        QStringLiteral("gw-key"),
                                                QStringLiteral("m"),      now.addDays(1),
                                                now.addDays(1),           QStringLiteral("c")};
    (void)saveKeychainCodable(m_keychain, KeychainItems::managedInference, credential);
    // Read as the program reads at its start.
    m_actionSettings.refresh();
}

AIClientServices ActionBenchServices::clientServices()
{
    return AIClientServices{m_context, AINetwork{m_transport, m_clock, m_analytics, m_reporter}, m_refreshGate,
                            ChatCompatibilityProfileStore::forSharedSuite(m_suites), m_packCache};
}

QCoro::Task<TextActionOutcome> ActionBenchServices::convert(QString text)
{
    // The coroutine holds only a pointer to this object, which must outlive the task.
    return runAction(this, std::move(text), true);
}

QCoro::Task<TextActionOutcome> ActionBenchServices::convertReadingEachTime(QString text)
{
    return runAction(this, std::move(text), false);
}

QCoro::Task<TextActionOutcome> ActionBenchServices::convertWithBlockingReads(QString text)
{
    return runBlockingAction(this, std::move(text));
}

QCoro::Task<TextActionOutcome> ActionBenchServices::runAction(ActionBenchServices *self, QString text, bool kept)
{
    // (co_await inside a conditional expression trips g++ 12.)
    QCoro::Task<AIActionSettings> read =
        kept ? self->m_actionSettings.current() : AISettings::loadForAction(self->m_context);
    const AIActionSettings action = co_await std::move(read);
    // The client lives in the coroutine's frame, so it stays valid while the conversion is
    // suspended.
    const OpenAIResponsesClient client(action.settings, self->clientServices(), action.managedCredential);
    co_return co_await client.convert(std::move(text), std::nullopt);
}

QCoro::Task<TextActionOutcome> ActionBenchServices::runBlockingAction(ActionBenchServices *self, QString text)
{
    const AISettings settings = AISettings::load(self->m_context);
    const OpenAIResponsesClient client(settings, self->clientServices(), readManagedCredential(self->m_keychain));
    // Held in a local so that the second credential read falls after the conversion yet inside the
    // measured action.
    TextActionOutcome outcome = co_await client.convert(std::move(text), std::nullopt);
    (void)readManagedCredential(self->m_keychain);
    co_return outcome;
}

} // namespace quill::bench
