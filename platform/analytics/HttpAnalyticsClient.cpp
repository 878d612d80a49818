/*
 * Queues analytics events in memory and posts them in JSON batches, one upload at a time. A
 * captured event passes the before-send hook, joins the queue and arms a timer; the timer's flush
 * takes a batch off the front and sends it, and the answer decides whether the batch is finished
 * or goes back to the front for a delayed retry. One mutex guards the shared state and is released
 * around the hook and the upload. Opting out empties the queue and advances a generation number,
 * by which work begun earlier recognises that its events must be dropped.
 */
#include "HttpAnalyticsClient.h"

#include "platform/http/HttpRequestPolicy.h"
#include "platform/json/Json.h"
#include "platform/log/Log.h"
#include "platform/log/Loggers.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace quill {

namespace {

using std::chrono::nanoseconds;

// Only the status of an answer is used, never its body, so a small cap is enough.
constexpr qint64 kMaxAnswerBytes = 64 * 1024;

// Everything but the batch envelope is fixed at capture, so a retried event goes out with the same
// id, time and uuid as the first time.
struct QueuedEvent {
    QString name;
    AnalyticsProperties properties;
    QString distinctId;
    // Wall-clock time, sent to the collector; queuedAt is uptime and serves only to measure how
    // long the event has waited, which a change of the system clock must not disturb.
    QDateTime timestamp;
    QString uuid;
    nanoseconds queuedAt{};
};

enum class UploadOutcome { delivered, retry, rejected };

// Sorts an answer by whether sending the same batch again could help. No response, 408, 429 and
// 5xx are taken as temporary, so 503 gives retry; another non-success status such as 400 gives
// rejected, since a batch refused for its content would otherwise block the queue forever.
UploadOutcome outcomeOf(const HttpResult &result)
{
    if (!result.response)
        return UploadOutcome::retry;
    const int status = result.response->status;
    if (result.response->isSuccess())
        return UploadOutcome::delivered;
    if (status == 408 || status == 429 || status >= 500)
        return UploadOutcome::retry;
    return UploadOutcome::rejected;
}

// "status=503" or "error=connectionClosed", for the log.
QPair<QString, QString> resultField(const HttpResult &result)
{
    if (result.response)
        return {QStringLiteral("status"), QString::number(result.response->status)};
    return {QStringLiteral("error"), rawValue(result.response.error().kind)};
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool isUuid(const QString &text)
{
    // Accepts just the form newUuid writes: 36 characters, lower case, no braces. fromString
    // yields a null UUID for text it cannot parse, which is how damaged values are caught.
    return text.size() == 36 && !QUuid::fromString(text).isNull() && text == text.toLower();
}

// `<host>/batch`. The batch carries the project token and the user's events,
// so like any request with a token it goes over https, or plain http to a
// loopback host only; any other host falls back to the default host rather
// than queueing events that could never leave or would leave in clear.
QUrl batchUrlFor(const QString &host)
{
    QUrl url(host.isEmpty() ? HttpAnalyticsClient::kDefaultHost : host, QUrl::StrictMode);
    // User info, a query or a fragment would survive the setPath below and end up in the batch
    // address, so a host with one of them is refused as well.
    if (!mayCarryCredential(url) || !url.userInfo().isEmpty() || url.hasQuery()
        || url.hasFragment()) {
        logs::productAnalytics().error(QStringLiteral("Analytics host unusable"), {{QStringLiteral("fallback"), QStringLiteral("default")}});
        url = QUrl(HttpAnalyticsClient::kDefaultHost);
    }
    // Trailing slashes go first so that the join never doubles them: "/ingest//" becomes
    // "/ingest/batch", and "/" becomes "/batch".
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/batch"));
    return url;
}

QJsonValue jsonValue(const AnalyticsValue &value)
{
    // Each alternative of AnalyticsValue must convert to QJsonValue; a new one that does not fails
    // to compile here.
    return std::visit([](const auto &v) { return QJsonValue(v); }, value);
}

QJsonObject eventJson(const QueuedEvent &event)
{
    QJsonObject properties;
    for (auto it = event.properties.cbegin(); it != event.properties.cend(); ++it)
        properties.insert(it.key(), jsonValue(it.value()));
    return QJsonObject{
        {QStringLiteral("event"), event.name},
        {QStringLiteral("properties"), properties},
        {QStringLiteral("distinct_id"), event.distinctId},
        {QStringLiteral("timestamp"), json::formatInternetDate(event.timestamp)},
        {QStringLiteral("uuid"), event.uuid},
    };
}

HttpRequest batchRequest(const QUrl &url, const QString &token, const std::deque<QueuedEvent> &batch)
{
    QJsonArray events;
    for (const QueuedEvent &event : batch)
        events.append(eventJson(event));
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = json::encode(QJsonObject{{QStringLiteral("api_key"), token}, {QStringLiteral("batch"), events}});
    request.timeout = HttpAnalyticsClient::kUploadTimeout;
    request.maxResponseBytes = kMaxAnswerBytes;
    return request;
}

// Without an application object there is no thread to hop to, so the caller counts as being on the
// main thread; scheduleLocked relies on this to never post to a null instance.
bool onMainThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return !application || application->thread() == QThread::currentThread();
}

} // namespace

class HttpAnalyticsClient::State : public std::enable_shared_from_this<State> {
public:
    State(HttpTransport &transport, Scheduler &scheduler, const Clock &clock, PreferenceSuites &suites)
        : m_transport(transport), m_scheduler(scheduler), m_clock(clock), m_suites(suites)
    {
    }

    // The first configuration wins. Setup also clears the opt-out flag, so a user's stored opt-out
    // has to be applied after this call.
    void setup(AnalyticsConfiguration configuration)
    {
        std::lock_guard lock(m_mutex);
        if (m_configuration)
            return;
        // Must precede the move below, which takes the host string away.
        m_batchUrl = batchUrlFor(configuration.host);
        m_configuration = std::move(configuration);
        m_optedOut = false;
    }

    bool isOptedOut() const
    {
        std::lock_guard lock(m_mutex);
        return m_optedOut;
    }

    // Opting in only clears the flag; events discarded earlier do not return. Opting out leaves
    // m_uploading set, because an upload in flight still ends in finishUpload, which clears it.
    void setOptedOut(bool optedOut)
    {
        std::lock_guard lock(m_mutex);
        m_optedOut = optedOut;
        if (!optedOut)
            return;
        // Nothing gathered before the opt-out may leave afterwards, not even a
        // batch whose upload is failing right now.
        m_queue.clear();
        m_timer.cancel();
        // A deadline left behind would make scheduleLocked believe a timer is still armed after a
        // new opt-in.
        m_timerDue.reset();
        ++m_generation;
        m_failures = 0;
        m_droppedUnreported = 0;
    }

    void identify(const QString &distinctId)
    {
        std::lock_guard lock(m_mutex);
        m_identifiedId = distinctId;
    }

    // Events already queued keep the id they were captured with; the new anonymous id applies to
    // later captures.
    void reset()
    {
        std::lock_guard lock(m_mutex);
        m_identifiedId.reset();
        m_anonymousId = newUuid();
        storeAnonymousIdLocked();
    }

    // Works in two locked sections with the hook between them. Events captured before setup or
    // while opted out are dropped, not saved for later.
    void capture(const QString &name, AnalyticsProperties properties)
    {
        AnalyticsBeforeSend beforeSend;
        QString distinctId;
        quint64 generation = 0;
        {
            std::lock_guard lock(m_mutex);
            if (!m_configuration || m_optedOut)
                return;
            generation = m_generation;
            beforeSend = m_configuration->beforeSend;
            // The stored anonymous id is loaded or created only when no identity is set. It is
            // copied under the lock, as the reference returned points into guarded state.
            distinctId = m_identifiedId ? *m_identifiedId : anonymousIdLocked();
        }
        AnalyticsEvent event{name, std::move(properties)};
        // The hook runs unlocked: the mutex is not recursive, so a hook that calls back into this
        // client would otherwise deadlock.
        if (beforeSend) {
            std::optional<AnalyticsEvent> kept = beforeSend(std::move(event));
            if (!kept)
                return;
            event = std::move(*kept);
        }
        QueuedEvent queued{std::move(event.name), std::move(event.properties), std::move(distinctId), m_clock.now(),
                           newUuid(), uptime()};

        std::lock_guard lock(m_mutex);
        // The flag alone is not enough. If the user opts out and in again while the hook runs,
        // m_optedOut is false but the generation has moved on, and the event is dropped.
        if (m_optedOut || generation != m_generation)
            return;
        m_queue.push_back(std::move(queued));
        trimLocked();
        scheduleLocked();
    }

    // Events of a batch in flight have left the queue and are not counted.
    qsizetype queuedCount() const
    {
        std::lock_guard lock(m_mutex);
        return qsizetype(m_queue.size());
    }

    bool isUploading() const
    {
        std::lock_guard lock(m_mutex);
        return m_uploading;
    }

    // For destruction only: m_timerDue keeps its value, so scheduleLocked could take the cancelled
    // timer for an armed one.
    void cancelTimer()
    {
        std::lock_guard lock(m_mutex);
        m_timer.cancel();
    }

private:
    nanoseconds uptime() const
    {
        return m_clock.uptime();
    }

    // The anonymous id of this program, loaded once from its own suite and
    // created there when missing or damaged.
    const QString &anonymousIdLocked()
    {
        if (!m_anonymousId.isEmpty())
            return m_anonymousId;
        if (const auto suite = m_suites.openStandard()) {
            const auto stored = suite->string(kAnonymousDistinctIDKey);
            if (stored && isUuid(*stored))
                m_anonymousId = *stored;
        }
        if (m_anonymousId.isEmpty()) {
            m_anonymousId = newUuid();
            storeAnonymousIdLocked();
        }
        return m_anonymousId;
    }

    void storeAnonymousIdLocked()
    {
        // Kept in memory when it cannot be stored; the next start then makes another.
        if (const auto suite = m_suites.openStandard())
            suite->setString(kAnonymousDistinctIDKey, m_anonymousId);
    }

    // Drops from the front, so the oldest events go first; the count is kept until the next flush
    // logs it.
    void trimLocked()
    {
        while (qsizetype(m_queue.size()) > kMaxQueued) {
            m_queue.pop_front();
            ++m_droppedUnreported;
        }
    }

    // Arms the one timer for the next upload: after the retry delay while
    // uploads fail, at once when enough events wait, else when the oldest
    // event has waited long enough. An earlier timer already armed stays.
    void scheduleLocked()
    {
        if (m_uploading || m_queue.empty() || m_optedOut || !m_configuration)
            return;
        if (!onMainThread()) {
            // The posted call runs after the caller's lock is released, so it takes the lock
            // itself and checks all conditions afresh. The weak pointer lets the state be
            // destroyed in the meantime.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [weak = weak_from_this()] {
                if (const auto state = weak.lock()) {
                    std::lock_guard lock(state->m_mutex);
                    state->scheduleLocked();
                }
            }, Qt::QueuedConnection);
            return;
        }
        const nanoseconds now = uptime();
        nanoseconds due;
        // Failure comes first: a full queue must not cut the retry delay short.
        if (m_failures > 0)
            due = m_lastFailureAt + retryDelay(m_failures);
        else if (qsizetype(m_queue.size()) >= kFlushCount)
            due = now;
        else
            due = m_queue.front().queuedAt + kFlushAge;
        if (m_timerDue && *m_timerDue <= due)
            return;
        m_timer.cancel();
        m_timerDue = due;
        // Rounded up so the timer does not run before the deadline: 1.2 ms left becomes 2 ms. A
        // deadline already past gives zero.
        const auto delay = std::chrono::ceil<std::chrono::milliseconds>(std::max(due - now, nanoseconds::zero()));
        m_timer = m_scheduler.postAfter(delay, [weak = weak_from_this()] {
            if (const auto state = weak.lock())
                state->flush();
        });
    }

    void flush()
    {
        std::deque<QueuedEvent> batch;
        QUrl url;
        QString token;
        quint64 generation = 0;
        qint64 dropped = 0;
        {
            std::lock_guard lock(m_mutex);
            // The timer has fired, so its deadline is cleared even if nothing is sent; otherwise
            // scheduleLocked would keep waiting for it.
            m_timerDue.reset();
            if (m_uploading || m_queue.empty() || m_optedOut || !m_configuration)
                return;
            // Takes at most kMaxBatch events. Whatever remains is scheduled by finishUpload once
            // this batch has ended.
            const auto end = m_queue.begin() + std::min(qsizetype(m_queue.size()), kMaxBatch);
            batch.assign(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(end));
            m_queue.erase(m_queue.begin(), end);
            m_uploading = true;
            url = m_batchUrl;
            token = m_configuration->token;
            generation = m_generation;
            dropped = std::exchange(m_droppedUnreported, 0);
        }
        if (dropped > 0)
            logs::productAnalytics().notice(QStringLiteral("Analytics events dropped"),
                                            {{QStringLiteral("count"), QString::number(dropped)},
                                             {QStringLiteral("reason"), QStringLiteral("queueFull")}});
        HttpRequest request = batchRequest(url, token, batch);
        // Called after the lock is released, because finishUpload takes the same mutex and may run
        // before this call returns if the transport answers at once.
        upload(weak_from_this(), &m_transport, std::move(request), std::move(batch), generation);
    }

    // Static with parameters by value, since the coroutine can outlive both flush and the client.
    // Holding only a weak pointer, it drops the result when the state is gone.
    static QCoro::Task<void> upload(std::weak_ptr<State> weak, HttpTransport *transport, HttpRequest request,
                                    std::deque<QueuedEvent> batch, quint64 generation)
    {
        const HttpResult result = co_await transport->send(std::move(request));
        if (const auto state = weak.lock())
            state->finishUpload(result, std::move(batch), generation);
    }

    void finishUpload(const HttpResult &result, std::deque<QueuedEvent> batch, quint64 generation)
    {
        const UploadOutcome outcome = outcomeOf(result);
        LogFields fields{{QStringLiteral("events"), QString::number(batch.size())}, resultField(result)};
        {
            std::lock_guard lock(m_mutex);
            m_uploading = false;
            // A batch returns only if the failure is temporary and no opt-out happened since flush
            // recorded the generation.
            const bool keep = outcome == UploadOutcome::retry && generation == m_generation;
            if (keep) {
                // Back at the front, the batch keeps its place before newer events. Trimming then
                // hits it first: with 50 events returned and room for 10, its 40 oldest are
                // dropped.
                m_queue.insert(m_queue.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
                trimLocked();
                ++m_failures;
                m_lastFailureAt = uptime();
                fields.append({QStringLiteral("retryInSeconds"), QString::number(retryDelay(m_failures).count())});
            } else {
                // Reached after delivery, rejection or an opt-out. None of these calls for a
                // delay, so the next batch follows the normal schedule.
                m_failures = 0;
                if (outcome == UploadOutcome::retry)
                    fields.append({QStringLiteral("batch"), QStringLiteral("discarded")});
            }
            // Needs m_uploading already cleared and the failure fields updated, since it reads
            // them to choose the next deadline.
            scheduleLocked();
        }
        switch (outcome) {
        case UploadOutcome::delivered:
            logs::productAnalytics().debug(QStringLiteral("Analytics upload"), fields);
            break;
        case UploadOutcome::retry:
            logs::productAnalytics().notice(QStringLiteral("Analytics upload failed"), fields);
            break;
        case UploadOutcome::rejected:
            logs::productAnalytics().error(QStringLiteral("Analytics batch rejected"), fields);
            break;
        }
    }

    HttpTransport &m_transport;
    Scheduler &m_scheduler;
    const Clock &m_clock;
    PreferenceSuites &m_suites;

    // Guards the members below it. Methods ending in Locked expect the caller to hold it and must
    // not lock it again.
    mutable std::mutex m_mutex;
    std::optional<AnalyticsConfiguration> m_configuration;
    QUrl m_batchUrl;
    bool m_optedOut = false;
    std::optional<QString> m_identifiedId;
    QString m_anonymousId;
    std::deque<QueuedEvent> m_queue;
    bool m_uploading = false;
    // Moves on at every opt-out, so an upload that began before it never
    // puts its events back.
    quint64 m_generation = 0;
    int m_failures = 0;
    // Uptime of the latest failure; read only while m_failures is above zero.
    nanoseconds m_lastFailureAt{};
    ScheduledWork m_timer;
    // Deadline of the armed timer, empty when none is armed; it must be reset whenever the timer
    // fires or is cancelled without a replacement.
    std::optional<nanoseconds> m_timerDue;
    qint64 m_droppedUnreported = 0;
};

HttpAnalyticsClient::HttpAnalyticsClient(HttpTransport &transport, Scheduler &scheduler, const Clock &clock,
                                         PreferenceSuites &suites)
    : m_state(std::make_shared<State>(transport, scheduler, clock, suites))
{
}

HttpAnalyticsClient::~HttpAnalyticsClient()
{
    // Events still queued are lost, as they live only in memory.
    m_state->cancelTimer();
}

void HttpAnalyticsClient::setup(AnalyticsConfiguration configuration)
{
    m_state->setup(std::move(configuration));
}

bool HttpAnalyticsClient::isOptedOut() const
{
    return m_state->isOptedOut();
}

void HttpAnalyticsClient::optIn()
{
    m_state->setOptedOut(false);
}

void HttpAnalyticsClient::optOut()
{
    m_state->setOptedOut(true);
}

void HttpAnalyticsClient::identify(const QString &distinctId)
{
    m_state->identify(distinctId);
}

void HttpAnalyticsClient::reset()
{
    m_state->reset();
}

void HttpAnalyticsClient::capture(const QString &event, AnalyticsProperties properties)
{
    m_state->capture(event, std::move(properties));
}

qsizetype HttpAnalyticsClient::queuedCount() const
{
    return m_state->queuedCount();
}

bool HttpAnalyticsClient::isUploading() const
{
    return m_state->isUploading();
}

// Doubles the first delay once for each failure after the first, up to the maximum: 1 failure
// gives the first delay, 3 give four times it if the cap allows. Stopping the loop at the cap also
// keeps a long run of failures from overflowing the value.
std::chrono::seconds HttpAnalyticsClient::retryDelay(int failures)
{
    std::chrono::seconds delay = kFirstRetryDelay;
    for (int i = 1; i < failures && delay < kMaxRetryDelay; ++i)
        delay *= 2;
    return std::min(delay, kMaxRetryDelay);
}

} // namespace quill
