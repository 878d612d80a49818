/*
 * Runs a scripted HTTP or HTTPS server on a free loopback port, on top of cpp-httplib. Each
 * accepted socket is served by process_and_close_socket(), which wraps it in a Connection and has
 * the library parse one request after another from it. The library then calls handle(), which
 * builds the record from the raw bytes the Connection kept, picks the answer and fills the
 * response. m_mutex guards what the test and the serving threads share, and m_wake ends scripted
 * waits when the server stops.
 */
#include "LoopbackHttpServer.h"

#include "tests/support/http/TestCertificate.h"

#include <httplib.h>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace quill::test {

ScriptedAnswer ScriptedAnswer::json(int status, QByteArray body)
{
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

ScriptedAnswer ScriptedAnswer::html(int status, QByteArray body)
{
    ScriptedAnswer answer;
    answer.status = status;
    answer.contentType = "text/html";
    answer.body = std::move(body);
    return answer;
}

ScriptedAnswer ScriptedAnswer::closeWithoutAnswer()
{
    ScriptedAnswer answer;
    answer.kind = Kind::closeWithoutAnswer;
    return answer;
}

// Callable only on a temporary or a moved answer, which is passed on by move, so that calls can be
// chained: json(...).withHeader(...).after(...).
ScriptedAnswer ScriptedAnswer::withHeader(QByteArray name, QByteArray value) &&
{
    headers.append(name, value);
    return std::move(*this);
}

ScriptedAnswer ScriptedAnswer::after(std::chrono::milliseconds wait) &&
{
    delay = wait;
    return std::move(*this);
}

ScriptedAnswer ScriptedAnswer::dripping(qsizetype bytes, std::chrono::milliseconds pause) &&
{
    dripBytes = bytes;
    dripPause = pause;
    return std::move(*this);
}

namespace {

using SteadyClock = std::chrono::steady_clock;
// Used for the wait before a write as well as before a read.
constexpr int kReadTimeoutMs = 5000;
constexpr int kKeepAliveTimeoutMs = 5000;
constexpr int kMaxRequestsPerConnection = 1'000'000;

// One accepted connection, as the stream cpp-httplib reads requests from and
// writes answers to. It buffers reads (the library reads a request head byte
// by byte) and keeps the bytes of the current request, so that the header
// fields can be recorded in the order they arrived.
class Connection final : public httplib::Stream {
public:
    Connection(int fd, SSL *ssl, int number) : m_fd(fd), m_ssl(ssl), m_number(number) {}

    using httplib::Stream::write;

    bool is_readable() const override { return hasBuffered() || pollFor(POLLIN, kReadTimeoutMs); }
    bool is_writable() const override { return !m_dropped && pollFor(POLLOUT, kReadTimeoutMs); }

    ssize_t read(char *ptr, size_t size) override
    {
        // The socket is read only when the buffer is used up, so bytes that arrived beyond the
        // current request stay for the next one. A timeout or error gives -1, and the end of the
        // stream gives 0.
        if (m_position == m_buffer.size()) {
            if (!is_readable())
                return -1;
            char chunk[16 * 1024];
            const ssize_t n = m_ssl ? SSL_read(m_ssl, chunk, sizeof chunk) : ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return n < 0 ? -1 : 0;
            m_buffer.assign(chunk, static_cast<size_t>(n));
            m_position = 0;
        }
        // Taken when the first bytes of a request are at hand, so the idle time before it on a
        // kept-alive connection does not count as handling time.
        if (!m_requestStart)
            m_requestStart = SteadyClock::now();
        const size_t n = std::min(size, m_buffer.size() - m_position);
        std::memcpy(ptr, m_buffer.data() + m_position, n);
        m_consumed.append(m_buffer.data() + m_position, n);
        m_position += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (m_dropped)
            return -1;
        if (m_ssl)
            return SSL_write(m_ssl, ptr, static_cast<int>(size));
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
        // and by default end the whole test process.
        return ::send(m_fd, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { address(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { address(::getsockname, ip, port); }
    socket_t socket() const override { return m_fd; }

    // Bytes already taken off the socket, into m_buffer or by OpenSSL, no longer make poll()
    // report it readable. Waiting on the socket alone could then time out although the data is at
    // hand.
    bool hasBuffered() const { return m_position < m_buffer.size() || (m_ssl && SSL_pending(m_ssl) > 0); }

    // Waits for the next request on a kept-alive connection; false when the
    // peer stays silent, hangs up, or the server stops.
    bool awaitNextRequest(const std::atomic<bool> &stopping) const
    {
        // Waits in steps of 50 ms, at most 100 of them for the 5000 ms, so that a stopping server
        // is noticed between two steps.
        for (int waited = 0; waited < kKeepAliveTimeoutMs && !stopping; waited += 50) {
            if (hasBuffered() || pollFor(POLLIN, 50))
                return !stopping;
        }
        return false;
    }

    // Must run before each request is processed: headersOf() and targetOf() read from the front of
    // m_consumed and would otherwise find the previous request there.
    void beginRequest()
    {
        m_consumed.clear();
        m_requestStart.reset();
    }

    // Ends the connection without an answer; the library's attempt to write
    // one then fails.
    void drop()
    {
        m_dropped = true;
        ::shutdown(m_fd, SHUT_RDWR);
    }

    bool dropped() const { return m_dropped; }
    int number() const { return m_number; }
    const std::string &consumed() const { return m_consumed; }
    std::optional<SteadyClock::time_point> requestStart() const { return m_requestStart; }

private:
    bool pollFor(short events, int timeoutMs) const
    {
        pollfd entry{m_fd, events, 0};
        // Also true on a hang-up or a socket error, which poll() reports unasked; the read or
        // write that follows then meets it. A timeout and a failed poll() both give false.
        return ::poll(&entry, 1, timeoutMs) > 0;
    }

    // `get` is getpeername or getsockname, which take the same arguments. On failure `ip` and
    // `port` keep their values. IPv4 is enough because the server binds to 127.0.0.1.
    template<class Get>
    void address(Get get, std::string &ip, int &port) const
    {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (get(m_fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
            return;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(peer.sin_port);
    }

    int m_fd;
    // Null for plain HTTP. The Connection owns neither this nor the socket;
    // process_and_close_socket() releases both after the Connection is gone.
    SSL *m_ssl;
    int m_number;
    std::string m_buffer;
    // The bytes of m_buffer before this position have been handed out; equal to its size, it means
    // that the buffer is used up.
    size_t m_position = 0;
    std::string m_consumed;
    std::optional<SteadyClock::time_point> m_requestStart;
    std::atomic<bool> m_dropped = false;
};

// The library gives a handler only the request and the response. This leads handle() to its
// Connection, as the handler runs on the thread that called process_request().
thread_local Connection *tCurrentConnection = nullptr;

// The head of the request that `raw` starts with: request line, then fields.
HttpHeaders headersOf(const std::string &raw)
{
    HttpHeaders headers;
    const size_t end = raw.find("\r\n\r\n");
    const QByteArray head = QByteArray::fromStdString(raw.substr(0, end == std::string::npos ? raw.size() : end));
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            headers.append(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return headers;
}

// The target exactly as sent, query included: "GET /a?b=1 HTTP/1.1" gives "/a?b=1". A line with
// fewer than two parts gives an empty target.
QByteArray targetOf(const std::string &raw)
{
    const size_t lineEnd = raw.find("\r\n");
    const QList<QByteArray> parts = QByteArray::fromStdString(raw.substr(0, lineEnd)).split(' ');
    return parts.size() >= 2 ? parts[1] : QByteArray();
}

} // namespace

// Derives from the library's server in order to replace its loop over the requests of a socket.
class LoopbackHttpServer::Impl final : public httplib::Server {
public:
    Impl(Scheme scheme, int connections)
    {
        // A connection holds its pool thread until it ends, also while idle, so `connections`
        // limits how many are served at the same time; further ones wait for a free thread.
        new_task_queue = [connections] { return new httplib::ThreadPool(static_cast<size_t>(connections)); };
        if (scheme == Scheme::https) {
            m_certificate = std::make_unique<TestCertificate>();
            m_tls = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate(m_tls, m_certificate->certificate());
            SSL_CTX_use_PrivateKey(m_tls, m_certificate->key());
        }
        const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
            handle(request, response);
        };
        Get(".*", handler);
        Post(".*", handler);
        Put(".*", handler);
        Patch(".*", handler);
        Delete(".*", handler);
        Options(".*", handler);
        // Binding comes before the thread starts, so the port is known when the constructor
        // returns.
        m_port = bind_to_any_port("127.0.0.1");
        EXPECT_GT(m_port, 0) << "cannot bind a loopback port";
        m_thread = std::thread([this] { listen_after_bind(); });
        // stop() has an effect only on a running server, so destroying this object before the loop
        // runs could leave join() waiting forever. After a failed bind the port is not positive
        // and the wait is skipped.
        while (!is_running() && m_port > 0)
            std::this_thread::yield();
    }

    ~Impl() override
    {
        // The flag is set before the notification, and the notification is sent under the lock. A
        // waiting answer therefore either sees the flag or is already asleep and gets woken.
        // Shutting the sockets down ends reads that wait for a client.
        m_stopping = true;
        {
            std::lock_guard lock(m_mutex);
            m_wake.notify_all();
            for (int fd : m_openSockets)
                ::shutdown(fd, SHUT_RDWR);
        }
        stop();
        // Joined before the TLS context is freed, because connections create their sessions from
        // it.
        m_thread.join();
        if (m_tls)
            SSL_CTX_free(m_tls);
    }

    QUrl baseUrl() const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? u"https" : u"http").arg(m_port));
    }
    QString certificateFile() const { return m_certificate ? m_certificate->certificateFile() : QString(); }

    void script(const QByteArray &method, const QByteArray &target, QList<ScriptedAnswer> answers)
    {
        std::lock_guard lock(m_mutex);
        // Replaces an earlier script for the same key. The key holds the target as sent, so "GET
        // /a" and "GET /a?x=1" are scripted separately.
        m_scripts[method + ' ' + target] = std::move(answers);
    }

    void setHandler(LoopbackHttpServer::Handler handler)
    {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }

    QList<ReceivedRequest> received() const
    {
        // The list is returned by value, so the caller can go through it while further requests
        // are being recorded.
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    void clearReceived()
    {
        std::lock_guard lock(m_mutex);
        m_received.clear();
    }
    int connectionCount() const { return m_connections; }

private:
    bool process_and_close_socket(socket_t fd) override
    {
        {
            std::lock_guard lock(m_mutex);
            // Registered so that the destructor can shut down a socket whose thread is blocked on
            // it.
            m_openSockets.insert(fd);
        }
        // Answers go out in several writes; without this the client's delayed
        // acknowledgement would hold each one back.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        SSL *ssl = nullptr;
        bool ready = true;
        if (m_tls) {
            ssl = SSL_new(m_tls);
            SSL_set_fd(ssl, fd);
            // After a failed handshake no request is read and the connection is not counted, but
            // the cleanup below still runs.
            ready = SSL_accept(ssl) == 1;
        }
        if (ready) {
            Connection connection(fd, ssl, ++m_connections);
            tCurrentConnection = &connection;
            for (int left = kMaxRequestsPerConnection; left > 0; --left) {
                if (!connection.awaitNextRequest(m_stopping))
                    break;
                connection.beginRequest();
                bool closed = false;
                // The second argument announces the last permitted request, after which the
                // library closes the connection. A failed request, a close asked for by either
                // side and drop() end the loop too.
                const bool ok = process_request(connection, left == 1, closed, {});
                if (!ok || closed || connection.dropped())
                    break;
            }
            tCurrentConnection = nullptr;
        }
        if (ssl)
            SSL_free(ssl);
        {
            // Removed before the close: afterwards the system may give the same number to a new
            // socket, which the destructor or this erase would then mistake for the old one.
            std::lock_guard lock(m_mutex);
            m_openSockets.erase(fd);
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        return true;
    }

    // Needs m_mutex held, as it takes answers out of the script. A script for the exact method and
    // target goes first, then the handler, then a 404. The handler runs under that lock, so it
    // must not call back into methods that take it, such as received().
    ScriptedAnswer nextAnswer(const ReceivedRequest &record)
    {
        auto found = m_scripts.find(record.method + ' ' + record.target);
        if (found == m_scripts.end() || found->second.isEmpty()) {
            if (m_handler) {
                if (std::optional<ScriptedAnswer> answer = m_handler(record))
                    return std::move(*answer);
            }
            return ScriptedAnswer::json(404, R"({"code":"not_found"})");
        }
        // The last answer stays and repeats: a script of A, B gives A, B, B.
        if (found->second.size() == 1)
            return found->second.first();
        return found->second.takeFirst();
    }

    void handle(const httplib::Request &request, httplib::Response &response)
    {
        Connection *connection = tCurrentConnection;
        // The body has been read by now, so these bytes hold the complete head. The reference is
        // good until the next beginRequest().
        const std::string &raw = connection->consumed();
        ReceivedRequest record;
        record.method = QByteArray::fromStdString(request.method);
        record.target = targetOf(raw);
        record.headers = headersOf(raw);
        record.body = QByteArray::fromStdString(request.body);
        record.connection = connection->number();

        const int sequence = ++m_sequence;
        record.sequence = sequence;

        ScriptedAnswer answer;
        {
            std::unique_lock lock(m_mutex);
            m_received.append(record); // visible at once, also while a slow answer waits
            answer = nextAnswer(record);
            // The wait releases the mutex, so other connections are served during the delay, and a
            // stopping server cuts it short.
            if (answer.delay.count() > 0)
                m_wake.wait_for(lock, answer.delay, [this] { return m_stopping.load(); });
        }

        if (answer.kind == ScriptedAnswer::Kind::respond) {
            response.status = answer.status;
            for (const HttpHeader &field : answer.headers)
                response.set_header(field.name.toStdString(), field.value.toStdString());
            if (answer.dripBytes > 0) {
                setDrippingContent(response, answer);
            } else if (answer.chunked) {
                // Shared with the callback, which the library calls after handle() has returned
                // and `answer` is gone. A 10-byte body is written whole at offset 0, and the call
                // at offset 10 ends it; an empty body ends at the first call.
                auto body = std::make_shared<std::string>(answer.body.toStdString());
                response.set_chunked_content_provider(answer.contentType.toStdString(),
                                                      [body](size_t offset, httplib::DataSink &sink) {
                                                          if (offset < body->size())
                                                              sink.write(body->data() + offset, body->size() - offset);
                                                          else
                                                              sink.done();
                                                          return true;
                                                      });
            } else {
                response.set_content(answer.body.toStdString(), answer.contentType.toStdString());
            }
        }

        // Runs from the first bytes read to the prepared answer. It includes a scripted delay, but
        // not the writing of the body or the pauses of a dripping one.
        const auto start = connection->requestStart().value_or(SteadyClock::now());
        const double handling = std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count();
        {
            std::lock_guard lock(m_mutex);
            // Searched by sequence number, since other connections may have added entries
            // meanwhile. If clearReceived() removed the entry, nothing is updated.
            for (ReceivedRequest &entry : m_received) {
                if (entry.sequence == sequence)
                    entry.handlingMicroseconds = handling;
            }
        }
        // Comes last, so that the record is complete before the client can see the connection
        // close.
        if (answer.kind == ScriptedAnswer::Kind::closeWithoutAnswer)
            connection->drop();
    }

    // Announces the whole length, then writes a piece at a time with a pause
    // before every piece but the first.
    void setDrippingContent(httplib::Response &response, const ScriptedAnswer &answer)
    {
        auto body = std::make_shared<std::string>(answer.body.toStdString());
        const auto piece = static_cast<size_t>(answer.dripBytes);
        const auto pause = answer.dripPause;
        response.set_content_provider(
            body->size(), answer.contentType.toStdString(),
            [this, body, piece, pause](size_t offset, size_t, httplib::DataSink &sink) {
                // With 10 bytes in pieces of 4 the offsets are 0, 4 and 8, which write 4, 4 and 2
                // bytes with two pauses. The piece must be above zero to make progress, which
                // handle() checks. Returning false at a stop breaks the transfer off.
                if (offset > 0) {
                    std::unique_lock lock(m_mutex);
                    if (m_wake.wait_for(lock, pause, [this] { return m_stopping.load(); }))
                        return false;
                }
                // The lock has been released here, so a slow client does not hold up other
                // connections.
                return sink.write(body->data() + offset, std::min(piece, body->size() - offset));
            });
    }

    std::unique_ptr<TestCertificate> m_certificate;
    // Null for plain HTTP; baseUrl() and the connection loop tell the scheme by it.
    SSL_CTX *m_tls = nullptr;
    int m_port = -1;
    std::thread m_thread;
    std::atomic<bool> m_stopping = false;
    std::atomic<int> m_connections = 0;
    std::atomic<int> m_sequence = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::set<int> m_openSockets;
    std::map<QByteArray, QList<ScriptedAnswer>> m_scripts;
    LoopbackHttpServer::Handler m_handler;
    QList<ReceivedRequest> m_received;
};

LoopbackHttpServer::LoopbackHttpServer(Scheme scheme, int connections)
    : m_impl(std::make_unique<Impl>(scheme, connections))
{
}
// Defined here because destroying the unique_ptr needs the complete Impl.
LoopbackHttpServer::~LoopbackHttpServer() = default;

QUrl LoopbackHttpServer::baseUrl() const { return m_impl->baseUrl(); }

QUrl LoopbackHttpServer::url(const QString &pathAndQuery) const
{
    // Strict parsing makes a badly encoded path an invalid URL, where the tolerant mode would
    // quietly correct it.
    return QUrl(m_impl->baseUrl().toString() + pathAndQuery, QUrl::StrictMode);
}

QString LoopbackHttpServer::certificateFile() const { return m_impl->certificateFile(); }

void LoopbackHttpServer::script(const QByteArray &method, const QByteArray &target, QList<ScriptedAnswer> answers)
{
    m_impl->script(method, target, std::move(answers));
}

void LoopbackHttpServer::setHandler(Handler handler) { m_impl->setHandler(std::move(handler)); }

QList<ReceivedRequest> LoopbackHttpServer::received() const { return m_impl->received(); }
int LoopbackHttpServer::receivedCount() const { return static_cast<int>(m_impl->received().size()); }
void LoopbackHttpServer::clearReceived() { m_impl->clearReceived(); }
int LoopbackHttpServer::connectionCount() const { return m_impl->connectionCount(); }

} // namespace quill::test
