#include "CurlHttpTransport.h"

#include "platform/http/HttpRequestPolicy.h"
#include "platform/log/Log.h"
#include "platform/log/Loggers.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quill {

namespace {

using SteadyClock = std::chrono::steady_clock;

// curl keeps four cached connections per running transfer unless told
// otherwise, so the last transfers of a burst would close connections that the
// others just handed back. The limit follows the largest burst and never shrinks.
constexpr long kConnectionsPerTransfer = 4;
constexpr long kMinimumCachedConnections = 16;
// Easy handles kept for reuse; a reset handle costs far less than a new one.
constexpr size_t kPooledEasyHandles = 8;
// curl refuses a header line over 100 KiB and a header block over 300 KiB, and
// reports either like a broken connection. A smaller cap of our own on the
// block, checked line by line, meets an oversized block first.
constexpr qint64 kMaxHeaderBlockBytes = 192 * 1024;

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Certificates read once from the extra CA file and added to the trust store
// of every TLS context curl creates.
class ExtraCertificates {
public:
    explicit ExtraCertificates(const QString &path)
    {
        if (path.isEmpty())
            return;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            logs::network().error(QStringLiteral("extraCaUnreadable"));
            return;
        }
        const QByteArray pem = file.readAll();
        BIO *bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
        while (X509 *certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
            m_certificates.push_back(certificate);
        BIO_free(bio);
        if (m_certificates.empty())
            logs::network().error(QStringLiteral("extraCaEmpty"));
    }
    ~ExtraCertificates()
    {
        for (X509 *certificate : m_certificates)
            X509_free(certificate);
    }
    ExtraCertificates(const ExtraCertificates &) = delete;
    ExtraCertificates &operator=(const ExtraCertificates &) = delete;

    bool isEmpty() const { return m_certificates.empty(); }

    static CURLcode addToContext(CURL *, void *sslContext, void *self)
    {
        X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(sslContext));
        for (X509 *certificate : static_cast<ExtraCertificates *>(self)->m_certificates)
            X509_STORE_add_cert(store, certificate); // a certificate already there is no error
        return CURLE_OK;
    }

private:
    std::vector<X509 *> m_certificates;
};

struct Transfer {
    HttpRequest request;
    CancellationToken cancellation;
    // Asks the engine to look at its transfers once the token fires; dropped
    // with the transfer.
    CancellationRegistration sweepOnCancel;
    CURLU *url = nullptr;
    bool loopback = false;

    curl_slist *headerList = nullptr;
    HttpResponse response;
    qint64 headerBytes = 0;
    bool headInProgress = false; // a status line came, the blank line after its fields not yet
    bool tooLarge = false;
    SteadyClock::time_point lastProgress;
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The outcome, and the coroutine of `send` that waits for it.
    std::optional<HttpResult> result;
    std::coroutine_handle<> waiter;

    Transfer() = default;
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;
    ~Transfer()
    {
        curl_slist_free_all(headerList);
        curl_url_cleanup(url);
    }

    void markProgress() { lastProgress = SteadyClock::now(); }
    SteadyClock::time_point deadline() const { return lastProgress + request.timeout; }

    // Hands the outcome to the waiting coroutine, which runs on from here.
    void complete(HttpResult outcome)
    {
        result = std::move(outcome);
        sweepOnCancel.reset();
        if (std::coroutine_handle<> resumed = std::exchange(waiter, {}))
            resumed.resume();
    }
};

// Suspends `send`'s coroutine until its transfer has an outcome. Named, with
// a constructor of its own (g++ 12 destroys a temporary aggregate awaiter twice).
class TransferOutcome {
public:
    explicit TransferOutcome(Transfer &transfer) : m_transfer(transfer) {}
    bool await_ready() const noexcept { return m_transfer.result.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_transfer.waiter = waiter; }
    void await_resume() const noexcept {}

private:
    Transfer &m_transfer;
};

QCoro::Task<HttpResult> outcomeOf(std::shared_ptr<Transfer> transfer)
{
    co_await TransferOutcome(*transfer);
    co_return std::move(*transfer->result);
}

size_t onHeaderLine(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    const size_t length = size * count;
    transfer->markProgress();
    transfer->headerBytes += static_cast<qint64>(length);
    if (transfer->headerBytes > std::min(kMaxHeaderBlockBytes, transfer->request.maxResponseBytes)) {
        transfer->tooLarge = true;
        return 0;
    }
    const QByteArrayView line(data, static_cast<qsizetype>(length));
    if (line.startsWith("HTTP/")) {
        // A new status line: an interim 1xx answer's fields do not belong to the final one.
        transfer->response.headers = HttpHeaders{};
        transfer->headInProgress = true;
        return length;
    }
    if (line == "\r\n" || line == "\n") {
        transfer->headInProgress = false;
        return length;
    }
    if (std::optional<HttpHeader> field = parseHeaderField(line))
        transfer->response.headers.append(std::move(field->name), std::move(field->value));
    return length;
}

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    const size_t length = size * count;
    transfer->markProgress();
    if (transfer->response.body.size() + static_cast<qint64>(length) > transfer->request.maxResponseBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->response.body.append(data, static_cast<qsizetype>(length));
    return length;
}

int onProgress(void *user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto *transfer = static_cast<Transfer *>(user);
    if (downloaded != transfer->lastDown || uploaded != transfer->lastUp) {
        transfer->lastDown = downloaded;
        transfer->lastUp = uploaded;
        transfer->markProgress();
    }
    return 0;
}

HttpErrorKind errorKindOf(CURLcode code, const Transfer &transfer)
{
    if (transfer.tooLarge)
        return HttpErrorKind::responseTooLarge;
    // Inside a response head, curl runs out of memory only by refusing to
    // grow its buffer for a header line over its limit.
    if (code == CURLE_OUT_OF_MEMORY && transfer.headInProgress)
        return HttpErrorKind::responseTooLarge;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return HttpErrorKind::timedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return HttpErrorKind::cannotConnect;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return HttpErrorKind::connectionClosed;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CLIENTCERT:
        return HttpErrorKind::tlsFailure;
    case CURLE_FILESIZE_EXCEEDED:
        return HttpErrorKind::responseTooLarge;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return HttpErrorKind::refusedByPolicy;
    case CURLE_URL_MALFORMAT:
        return HttpErrorKind::invalidRequest;
    case CURLE_ABORTED_BY_CALLBACK:
        return HttpErrorKind::cancelled;
    default:
        return HttpErrorKind::other;
    }
}

std::optional<double> milliseconds(curl_off_t microseconds)
{
    return static_cast<double>(microseconds) / 1000.0;
}

HttpTiming timingOf(CURL *easy)
{
    curl_off_t nameLookup = 0, connect = 0, tlsDone = 0, preTransfer = 0, firstByte = 0, total = 0;
    long connects = 0, version = 0;
    curl_easy_getinfo(easy, CURLINFO_NAMELOOKUP_TIME_T, &nameLookup);
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connect);
    curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &tlsDone);
    curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &preTransfer);
    curl_easy_getinfo(easy, CURLINFO_STARTTRANSFER_TIME_T, &firstByte);
    curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &total);
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
    curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);

    HttpTiming timing;
    const bool usedConnection = preTransfer > 0;
    timing.reusedConnection = usedConnection && connects == 0;
    if (!timing.reusedConnection && connect > 0) {
        timing.dnsMilliseconds = milliseconds(nameLookup);
        timing.connectMilliseconds = milliseconds(connect - nameLookup);
        if (tlsDone > 0)
            timing.tlsMilliseconds = milliseconds(tlsDone - connect);
    }
    if (usedConnection)
        timing.requestSentMilliseconds = milliseconds(preTransfer);
    if (firstByte > 0) {
        timing.firstByteMilliseconds = milliseconds(std::max<curl_off_t>(firstByte - preTransfer, 0));
        timing.bodyMilliseconds = milliseconds(std::max<curl_off_t>(total - firstByte, 0));
    }
    if (total > 0)
        timing.totalMilliseconds = milliseconds(total);
    switch (version) {
    case CURL_HTTP_VERSION_1_0: timing.protocolName = QStringLiteral("http/1.0"); break;
    case CURL_HTTP_VERSION_1_1: timing.protocolName = QStringLiteral("http/1.1"); break;
    case CURL_HTTP_VERSION_2_0: timing.protocolName = QStringLiteral("h2"); break;
    case CURL_HTTP_VERSION_3: timing.protocolName = QStringLiteral("h3"); break;
    default: break;
    }
    return timing;
}

QString urlPart(CURLU *url, CURLUPart part)
{
    char *text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK)
        return {};
    QString out = QString::fromUtf8(text);
    curl_free(text);
    return out;
}

// True when the URL holds that part at all, even an empty one: "http://:pw@host"
// has an empty user name, yet curl still sends its password.
bool hasUrlPart(CURLU *url, CURLUPart part)
{
    char *text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK)
        return false;
    curl_free(text);
    return true;
}

bool curlSpeaksHttp3()
{
    static const bool speaks = (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_HTTP3) != 0;
    return speaks;
}

QCoro::Task<HttpResult> failedAtOnce(HttpError error)
{
    co_return HttpResult{std::unexpected(std::move(error)), {}};
}

} // namespace

// Drives every transfer from the thread that made it (the main thread) with
// curl's socket interface: curl names the sockets and the time-out it wants
// watched, the event loop watches them (a QSocketNotifier per socket and
// direction, one QTimer), and each event goes back to curl through
// curl_multi_socket_action. A finished transfer resumes its coroutine right
// there, with no other thread and no queued call in between. Works on any of
// Qt's event dispatchers, GLib's included.
class CurlHttpTransport::Engine : public std::enable_shared_from_this<Engine> {
public:
    explicit Engine(const Options &options) : m_extraCertificates(options.extraCaFile)
    {
        initialiseCurlOnce();
        m_multi = curl_multi_init();
        m_share = curl_share_init();
        // Only the engine's own thread touches the share, so it needs no locks.
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, m_connectionLimit);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Engine::onSocket);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, static_cast<void *>(this));
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Engine::onTimer);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, static_cast<void *>(this));

        m_curlTimer.setSingleShot(true);
        m_curlTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_curlTimer, &QTimer::timeout, &m_curlTimer, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
        m_deadlineTimer.setSingleShot(true);
        QObject::connect(&m_deadlineTimer, &QTimer::timeout, &m_deadlineTimer, [this] { sweep(); });
    }

    ~Engine()
    {
        // Closing the cached connections must not call back into the notifiers.
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, nullptr);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, nullptr);
        for (CURL *easy : m_pooledEasies)
            curl_easy_cleanup(easy); // before the share, which refuses to go while handles use it
        curl_multi_cleanup(m_multi);
        curl_share_cleanup(m_share);
    }

    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // Ends every transfer under way as cancelled and resumes the coroutines
    // that wait for them, which run on from here.
    void cancelAll()
    {
        const std::shared_ptr<Engine> self = shared_from_this();
        Finished ended;
        while (!m_active.empty())
            ended.push_back(take(m_active.begin()->first, HttpError{HttpErrorKind::cancelled, {}}));
        resume(ended);
    }

    void start(const std::shared_ptr<Transfer> &transfer)
    {
        CURL *easy = takeEasy();
        if (!easy || !configure(*transfer, easy)) {
            transfer->complete({std::unexpected(HttpError{HttpErrorKind::other, QStringLiteral("cannot set up the transfer")}), {}});
            recycle(easy);
            return;
        }
        transfer->markProgress();
        if (curl_multi_add_handle(m_multi, easy) != CURLM_OK) {
            transfer->complete({std::unexpected(HttpError{HttpErrorKind::other, QStringLiteral("cannot start the transfer")}), {}});
            recycle(easy);
            return;
        }
        m_active.emplace(easy, transfer);
        raiseConnectionLimit();
        armDeadline(transfer->deadline());
    }

    // From any thread: the engine looks at its transfers at the next turn of
    // its event loop (a cancelled one ends there).
    static void sweepSoon(std::weak_ptr<Engine> engine)
    {
        if (QCoreApplication *application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application, [engine = std::move(engine)] {
                    if (const std::shared_ptr<Engine> alive = engine.lock())
                        alive->sweep();
                },
                Qt::QueuedConnection);
    }

private:
    using Finished = std::vector<std::pair<std::shared_ptr<Transfer>, HttpResult>>;

    // One watched socket: a notifier for each direction, made on first use
    // and kept (disabled) after curl lets go of the socket, since the next
    // socket usually gets the same number.
    struct SocketWatch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };

    static int onSocket(CURL *, curl_socket_t socket, int what, void *self, void *)
    {
        static_cast<Engine *>(self)->watch(socket, what);
        return 0;
    }

    // curl asks for a call after `milliseconds` (0: as soon as possible; -1:
    // none). It must not be called back from inside this callback.
    static int onTimer(CURLM *, long milliseconds, void *self)
    {
        Engine *engine = static_cast<Engine *>(self);
        QTimer &timer = engine->m_curlTimer;
        if (milliseconds < 0) {
            timer.stop();
        } else if (milliseconds == 0) {
            timer.stop();
            engine->actSoon();
        } else {
            timer.start(static_cast<int>(std::min<long>(milliseconds, std::numeric_limits<int>::max())));
        }
        return 0;
    }

    // A call at the loop's next turn, queued like posted work rather than
    // waiting behind it for the timers: a transfer started before the caller
    // posts its next step leaves before that step runs. One at a time; a call
    // that finds nothing due does nothing.
    void actSoon()
    {
        if (std::exchange(m_actQueued, true))
            return;
        QMetaObject::invokeMethod(
            &m_curlTimer,
            [this] {
                m_actQueued = false;
                act(CURL_SOCKET_TIMEOUT, 0);
            },
            Qt::QueuedConnection);
    }

    void watch(curl_socket_t socket, int what)
    {
        SocketWatch &watched = m_sockets[socket];
        const bool reading = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
        const bool writing = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
        setWatched(watched.read, socket, QSocketNotifier::Read, reading);
        setWatched(watched.write, socket, QSocketNotifier::Write, writing);
    }

    void setWatched(std::unique_ptr<QSocketNotifier> &notifier, curl_socket_t socket, QSocketNotifier::Type type, bool on)
    {
        if (!notifier) {
            if (!on)
                return;
            notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(socket), type);
            const int events = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
            QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                             [this, socket, events] { act(socket, events); });
            return;
        }
        notifier->setEnabled(on);
    }

    // One event for curl: a socket ready, or curl's timer due.
    void act(curl_socket_t socket, int events)
    {
        // A coroutine resumed below may drop the transport: the engine stays until this returns.
        const std::shared_ptr<Engine> self = shared_from_this();
        int running = 0;
        curl_multi_socket_action(m_multi, socket, events, &running);
        Finished finished;
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg == CURLMSG_DONE)
                finished.push_back(take(message->easy_handle, message->data.result));
        }
        resume(finished);
    }

    // Ends cancelled transfers and those without progress for their time-out,
    // then waits for the next deadline.
    void sweep()
    {
        const std::shared_ptr<Engine> self = shared_from_this();
        const auto now = SteadyClock::now();
        std::vector<std::pair<CURL *, HttpError>> ending;
        std::optional<SteadyClock::time_point> next;
        for (const auto &[easy, transfer] : m_active) {
            if (transfer->cancellation.isCancelled())
                ending.emplace_back(easy, HttpError{HttpErrorKind::cancelled, {}});
            else if (transfer->deadline() <= now)
                ending.emplace_back(easy, HttpError{HttpErrorKind::timedOut, QStringLiteral("no progress within the time-out")});
            else
                next = next ? std::min(*next, transfer->deadline()) : transfer->deadline();
        }
        Finished finished;
        for (auto &[easy, error] : ending)
            finished.push_back(take(easy, std::move(error)));
        m_deadlineTimer.stop();
        m_deadlineDue.reset();
        if (next)
            armDeadline(*next);
        resume(finished);
    }

    // The sweep runs at the earliest time-out, at the latest; it finds the
    // deadlines that progress moved meanwhile and waits again.
    void armDeadline(SteadyClock::time_point deadline)
    {
        if (m_deadlineDue && *m_deadlineDue <= deadline)
            return;
        m_deadlineDue = deadline;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
        m_deadlineTimer.start(static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
            wait.count(), 0, std::numeric_limits<int>::max())));
    }

    // Resumes the coroutines of finished transfers, after every call into
    // curl is over: a resumed coroutine may start the next request at once.
    void resume(Finished &finished)
    {
        if (m_active.empty()) {
            // Idle: no timer of ours runs.
            m_deadlineTimer.stop();
            m_deadlineDue.reset();
        }
        for (auto &[transfer, outcome] : finished)
            transfer->complete(std::move(outcome));
    }

    // Takes a finished transfer out of the multi handle with its outcome.
    std::pair<std::shared_ptr<Transfer>, HttpResult> take(CURL *easy, CURLcode code)
    {
        auto found = m_active.find(easy);
        std::shared_ptr<Transfer> transfer = std::move(found->second);
        m_active.erase(found);
        curl_multi_remove_handle(m_multi, easy);

        HttpResult result;
        result.timing = timingOf(easy);
        if (code == CURLE_OK && !transfer->tooLarge) {
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            transfer->response.status = static_cast<int>(status);
            result.response = std::move(transfer->response);
        } else {
            const QString detail = transfer->errorBuffer[0] ? QString::fromUtf8(transfer->errorBuffer)
                                                            : QString::fromUtf8(curl_easy_strerror(code));
            result.response = std::unexpected(HttpError{errorKindOf(code, *transfer), detail});
        }
        recycle(easy);
        return {std::move(transfer), std::move(result)};
    }

    std::pair<std::shared_ptr<Transfer>, HttpResult> take(CURL *easy, HttpError error)
    {
        auto found = m_active.find(easy);
        std::shared_ptr<Transfer> transfer = std::move(found->second);
        m_active.erase(found);
        curl_multi_remove_handle(m_multi, easy);
        HttpResult result{std::unexpected(std::move(error)), timingOf(easy)};
        recycle(easy);
        return {std::move(transfer), std::move(result)};
    }

    CURL *takeEasy()
    {
        if (m_pooledEasies.empty())
            return curl_easy_init();
        CURL *easy = m_pooledEasies.back();
        m_pooledEasies.pop_back();
        return easy;
    }

    // Resets the handle at once, so that it keeps no pointer into the
    // transfer it served.
    void recycle(CURL *easy)
    {
        if (!easy)
            return;
        curl_easy_reset(easy);
        if (m_pooledEasies.size() < kPooledEasyHandles)
            m_pooledEasies.push_back(easy);
        else
            curl_easy_cleanup(easy);
    }

    void raiseConnectionLimit()
    {
        const long wanted = kConnectionsPerTransfer * static_cast<long>(m_active.size());
        if (wanted <= m_connectionLimit)
            return;
        m_connectionLimit = wanted;
        curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, m_connectionLimit);
    }

    bool configure(Transfer &transfer, CURL *easy)
    {
        const HttpRequest &request = transfer.request;
        bool ok = true;
        auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };

        set(CURLOPT_CURLU, transfer.url);
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        set(CURLOPT_FOLLOWLOCATION, 0L);
        set(CURLOPT_SHARE, m_share);
        set(CURLOPT_HTTP_VERSION, static_cast<long>(request.mayUseHttp3 && curlSpeaksHttp3() ? CURL_HTTP_VERSION_3
                                                                                             : CURL_HTTP_VERSION_2TLS));
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_extraCertificates.isEmpty()) {
            set(CURLOPT_SSL_CTX_FUNCTION, &ExtraCertificates::addToContext);
            set(CURLOPT_SSL_CTX_DATA, static_cast<void *>(&m_extraCertificates));
        }
        // Loopback traffic never goes through a proxy: it would carry a
        // credential that is allowed in the clear only on this machine.
        if (transfer.loopback)
            set(CURLOPT_PROXY, "");
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_PRIVATE, static_cast<void *>(&transfer));
        set(CURLOPT_ERRORBUFFER, transfer.errorBuffer);
        set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<qint64>(request.timeout.count(), 1)));
        set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxResponseBytes));
        set(CURLOPT_HEADERFUNCTION, &onHeaderLine);
        set(CURLOPT_HEADERDATA, static_cast<void *>(&transfer));
        set(CURLOPT_WRITEFUNCTION, &onBody);
        set(CURLOPT_WRITEDATA, static_cast<void *>(&transfer));
        set(CURLOPT_XFERINFOFUNCTION, &onProgress);
        set(CURLOPT_XFERINFODATA, static_cast<void *>(&transfer));
        set(CURLOPT_NOPROGRESS, 0L);

        const QByteArray &method = request.method;
        if (request.body || method == "POST") {
            // curl reads the body in place: it lives in the transfer's own request.
            static const char kNoBody[] = "";
            set(CURLOPT_POST, 1L);
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body ? request.body->size() : 0));
            set(CURLOPT_POSTFIELDS, request.body ? request.body->constData() : kNoBody);
            if (method != "POST")
                set(CURLOPT_CUSTOMREQUEST, method.constData());
        } else if (method == "GET") {
            set(CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            set(CURLOPT_NOBODY, 1L);
        } else {
            set(CURLOPT_CUSTOMREQUEST, method.constData());
        }

        appendHeaderLines(request.headers, transfer.headerList);
        set(CURLOPT_HTTPHEADER, transfer.headerList);
        return ok;
    }

    // The caller's fields as curl's lines, plus an empty line for each field
    // curl would add of its own, so that the caller's list is what goes out.
    static void appendHeaderLines(const HttpHeaders &fields, curl_slist *&list)
    {
        struct CurlsOwn {
            QByteArrayView name;
            const char *emptyLine;
        };
        static constexpr CurlsOwn kCurlsOwn[] = {{"Accept", "Accept:"}, {"Content-Type", "Content-Type:"}, {"Expect", "Expect:"}};
        bool given[std::size(kCurlsOwn)] = {};
        std::string line; // one buffer for every field
        for (const HttpHeader &field : fields) {
            line.assign(field.name.constData(), size_t(field.name.size()));
            if (field.value.isEmpty())
                line += ';'; // curl's spelling of a field with an empty value
            else
                line.append(": ").append(field.value.constData(), size_t(field.value.size()));
            list = curl_slist_append(list, line.c_str());
            for (size_t i = 0; i < std::size(kCurlsOwn); ++i)
                given[i] = given[i] || field.name.compare(kCurlsOwn[i].name, Qt::CaseInsensitive) == 0;
        }
        for (size_t i = 0; i < std::size(kCurlsOwn); ++i) {
            if (!given[i])
                list = curl_slist_append(list, kCurlsOwn[i].emptyLine);
        }
    }

    ExtraCertificates m_extraCertificates;
    CURLM *m_multi = nullptr;
    CURLSH *m_share = nullptr;
    std::unordered_map<CURL *, std::shared_ptr<Transfer>> m_active;
    std::unordered_map<curl_socket_t, SocketWatch> m_sockets;
    std::vector<CURL *> m_pooledEasies;
    long m_connectionLimit = kMinimumCachedConnections;
    QTimer m_curlTimer;
    bool m_actQueued = false;
    QTimer m_deadlineTimer;
    std::optional<SteadyClock::time_point> m_deadlineDue;
};

CurlHttpTransport::CurlHttpTransport() : CurlHttpTransport(Options{}) {}

CurlHttpTransport::CurlHttpTransport(Options options) : m_engine(std::make_shared<Engine>(options)) {}

CurlHttpTransport::~CurlHttpTransport()
{
    // The engine is taken first: a resumed coroutine that sends again gets
    // a cancelled answer at once.
    const std::shared_ptr<Engine> engine = std::move(m_engine);
    engine->cancelAll();
}

QCoro::Task<HttpResult> CurlHttpTransport::send(HttpRequest request, CancellationToken cancellation)
{
    if (cancellation.isCancelled() || !m_engine)
        return failedAtOnce({HttpErrorKind::cancelled, {}});
    if (!request.url.isValid() || request.url.isRelative())
        return failedAtOnce({HttpErrorKind::invalidRequest, QStringLiteral("not an absolute URL")});

    auto transfer = std::make_shared<Transfer>();
    transfer->url = curl_url();
    const QByteArray text = request.url.toEncoded();
    const CURLUcode parsed = curl_url_set(transfer->url, CURLUPART_URL, text.constData(), 0);
    if (parsed == CURLUE_UNSUPPORTED_SCHEME)
        return failedAtOnce({HttpErrorKind::refusedByPolicy, QStringLiteral("only http and https are allowed")});
    if (parsed != CURLUE_OK)
        return failedAtOnce({HttpErrorKind::invalidRequest, QString::fromUtf8(curl_url_strerror(parsed))});

    // The rules look at the URL as curl will use it, not as another parser reads it.
    const HttpTarget target{urlPart(transfer->url, CURLUPART_SCHEME).toLower(), urlPart(transfer->url, CURLUPART_HOST),
                            hasUrlPart(transfer->url, CURLUPART_USER) || hasUrlPart(transfer->url, CURLUPART_PASSWORD)};
    if (auto refused = checkRequestPolicy(request, target))
        return failedAtOnce(*refused);

    transfer->loopback = isLoopbackHost(target.host);
    transfer->request = std::move(request);
    transfer->cancellation = cancellation;
    transfer->sweepOnCancel = cancellation.onCancel([engine = std::weak_ptr<Engine>(m_engine)] { Engine::sweepSoon(engine); });
    m_engine->start(transfer);
    return outcomeOf(std::move(transfer));
}

} // namespace quill
