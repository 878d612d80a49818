#include "CurlHttpTransport.h"

#include "platform/http/HttpRequestPolicy.h"
#include "platform/log/Log.h"
#include "platform/log/Loggers.h"

#include <QFile>
#include <QPromise>

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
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
    // Wakes the network thread on cancel; dropped with the transfer.
    CancellationRegistration wakeOnCancel;
    QPromise<HttpResult> promise;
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

    Transfer() = default;
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;
    ~Transfer()
    {
        curl_slist_free_all(headerList);
        curl_url_cleanup(url);
    }

    void markProgress() { lastProgress = SteadyClock::now(); }

    void complete(HttpResult result)
    {
        promise.addResult(std::move(result));
        promise.finish();
    }
};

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

QFuture<HttpResult> failedAtOnce(HttpError error)
{
    QPromise<HttpResult> promise;
    promise.start();
    promise.addResult(HttpResult{std::unexpected(std::move(error)), {}});
    promise.finish();
    return promise.future();
}

} // namespace

class CurlHttpTransport::Engine {
public:
    explicit Engine(const Options &options) : m_extraCertificates(options.extraCaFile)
    {
        initialiseCurlOnce();
        m_multi = curl_multi_init();
        m_share = curl_share_init();
        // Only the network thread touches the share, so it needs no locks.
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, m_connectionLimit);
        m_thread = std::thread([this] { run(); });
    }

    ~Engine()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        wake();
        m_thread.join();
        for (CURL *easy : m_pooledEasies)
            curl_easy_cleanup(easy); // before the share, which refuses to go while handles use it
        curl_multi_cleanup(m_multi);
        curl_share_cleanup(m_share);
    }

    void submit(std::unique_ptr<Transfer> transfer)
    {
        {
            std::lock_guard lock(m_mutex);
            m_incoming.push_back(std::move(transfer));
        }
        wake();
    }

    void wake() { curl_multi_wakeup(m_multi); }

private:
    void run()
    {
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> incoming;
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    break;
                incoming.swap(m_incoming);
            }
            for (auto &transfer : incoming)
                admit(std::move(transfer));

            int running = 0;
            curl_multi_perform(m_multi, &running);
            int left = 0;
            while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
                if (message->msg == CURLMSG_DONE)
                    finish(message->easy_handle, message->data.result);
            }
            const auto wait = sweepCancelledAndIdle();
            curl_multi_poll(m_multi, nullptr, 0, wait, nullptr);
        }
        shutDown();
    }

    void admit(std::unique_ptr<Transfer> transfer)
    {
        if (transfer->cancellation.isCancelled()) {
            transfer->complete({std::unexpected(HttpError{HttpErrorKind::cancelled, {}}), {}});
            return;
        }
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
        m_active.emplace(easy, std::move(transfer));
        raiseConnectionLimit();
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

    void finish(CURL *easy, CURLcode code)
    {
        auto found = m_active.find(easy);
        if (found == m_active.end())
            return;
        std::unique_ptr<Transfer> transfer = std::move(found->second);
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
        transfer->complete(std::move(result));
        recycle(easy);
    }

    void abort(CURL *easy, HttpError error)
    {
        auto found = m_active.find(easy);
        std::unique_ptr<Transfer> transfer = std::move(found->second);
        m_active.erase(found);
        curl_multi_remove_handle(m_multi, easy);
        transfer->complete({std::unexpected(std::move(error)), timingOf(easy)});
        recycle(easy);
    }

    // Ends cancelled transfers and those without progress for their time-out;
    // returns how long the next poll may sleep (milliseconds).
    int sweepCancelledAndIdle()
    {
        const auto now = SteadyClock::now();
        auto wait = std::chrono::milliseconds(1000);
        long curlWait = -1;
        curl_multi_timeout(m_multi, &curlWait);
        if (curlWait >= 0)
            wait = std::min(wait, std::chrono::milliseconds(curlWait));

        std::vector<std::pair<CURL *, HttpError>> ended;
        for (auto &[easy, transfer] : m_active) {
            if (transfer->cancellation.isCancelled()) {
                ended.emplace_back(easy, HttpError{HttpErrorKind::cancelled, {}});
                continue;
            }
            const auto deadline = transfer->lastProgress + transfer->request.timeout;
            if (deadline <= now) {
                ended.emplace_back(easy, HttpError{HttpErrorKind::timedOut, QStringLiteral("no progress within the time-out")});
                continue;
            }
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        }
        for (auto &[easy, error] : ended)
            abort(easy, std::move(error));
        if (!ended.empty())
            wait = std::chrono::milliseconds(0);
        return static_cast<int>(wait.count());
    }

    void shutDown()
    {
        std::vector<std::unique_ptr<Transfer>> incoming;
        {
            std::lock_guard lock(m_mutex);
            incoming.swap(m_incoming);
        }
        for (auto &transfer : incoming)
            transfer->complete({std::unexpected(HttpError{HttpErrorKind::cancelled, {}}), {}});
        while (!m_active.empty())
            abort(m_active.begin()->first, HttpError{HttpErrorKind::cancelled, {}});
    }

    ExtraCertificates m_extraCertificates;
    CURLM *m_multi = nullptr;
    CURLSH *m_share = nullptr;
    std::mutex m_mutex;
    bool m_stopping = false;
    std::vector<std::unique_ptr<Transfer>> m_incoming;
    std::unordered_map<CURL *, std::unique_ptr<Transfer>> m_active;
    std::vector<CURL *> m_pooledEasies;
    long m_connectionLimit = kMinimumCachedConnections;
    std::thread m_thread;
};

CurlHttpTransport::CurlHttpTransport() : CurlHttpTransport(Options{}) {}

CurlHttpTransport::CurlHttpTransport(Options options) : m_engine(std::make_shared<Engine>(options)) {}

CurlHttpTransport::~CurlHttpTransport() = default;

QFuture<HttpResult> CurlHttpTransport::send(HttpRequest request, CancellationToken cancellation)
{
    if (cancellation.isCancelled())
        return failedAtOnce({HttpErrorKind::cancelled, {}});
    if (!request.url.isValid() || request.url.isRelative())
        return failedAtOnce({HttpErrorKind::invalidRequest, QStringLiteral("not an absolute URL")});

    auto transfer = std::make_unique<Transfer>();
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
    transfer->promise.start();
    QFuture<HttpResult> future = transfer->promise.future();

    std::weak_ptr<Engine> engine = m_engine;
    transfer->wakeOnCancel = cancellation.onCancel([engine] {
        if (auto alive = engine.lock())
            alive->wake();
    });
    m_engine->submit(std::move(transfer));
    return future;
}

} // namespace quill
