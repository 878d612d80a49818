/*
 * Drives the curl transport over real sockets against a scripted server on the loopback address,
 * and checks header parsing and the request policy by themselves. A test scripts the server's
 * answer, builds a request with get(), and has sendNow run it as a coroutine until the result is
 * there; what the server recorded is compared afterwards. The fixture's transport lives for one
 * test, so open connections carry over from one request to the next within a test but not into
 * another test. Failures arrive as typed errors in the result.
 */
#include "platform/http/CurlHttpTransport.h"
#include "platform/http/HttpRequestPolicy.h"
#include "tests/support/http/LoopbackHttpServer.h"
#include "tests/support/http/RunTask.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quill::test {
namespace {

// The request and the token are taken by value because a coroutine outlives the call that started
// it, and references to the caller's temporaries would dangle after the first suspension. The
// transport is a bare pointer and must outlive the task. The thread is checked after co_await
// because the code goes on there on whichever thread resumed it.
QCoro::Task<HttpResult> sendOnMainThread(HttpTransport *transport, HttpRequest request, CancellationToken cancellation)
{
    HttpResult result = co_await transport->send(std::move(request), cancellation);
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread()) << "resumed off the main thread";
    co_return result;
}

// Turns a request into a plain blocking call by handing the coroutine to runTask. Tests that need
// requests side by side, or work between start and end, use sendOnMainThread directly.
HttpResult sendNow(HttpTransport &transport, HttpRequest request, CancellationToken cancellation = {})
{
    return runTask(sendOnMainThread(&transport, std::move(request), cancellation));
}

// Sets the URL alone and leaves the method, body, timeout and size cap at the defaults of
// HttpRequest, which callers then change where a case needs it.
HttpRequest get(const QUrl &url)
{
    HttpRequest request;
    request.url = url;
    return request;
}

// Host is left out because curl adds it itself. The names keep their order and their duplicates,
// so comparing the whole list also finds a field that was moved, added or sent twice.
std::vector<std::string> namesWithoutHost(const HttpHeaders &headers)
{
    std::vector<std::string> names;
    for (const HttpHeader &field : headers) {
        if (!headerNamesEqual(field.name, "Host"))
            names.push_back(field.name.toStdString());
    }
    return names;
}

class HttpTransportTest : public ::testing::Test {
protected:
    void SetUp() override { ensureCoreApplication(); }

    // Members are built before SetUp runs, so their constructors cannot count on the application
    // object being there. They go in reverse order: the transport closes its connections while the
    // server still stands.
    LoopbackHttpServer server;
    CurlHttpTransport transport;
};

TEST_F(HttpTransportTest, SendsTheCallersFieldsInOrderAndReturnsTheWholeAnswer)
{
    server.answer("GET", "/v1/thing?x=1",
                  ScriptedAnswer::json(201, R"({"ok":true})").withHeader("X-Answer", "yes"));
    HttpRequest request = get(server.url("/v1/thing?x=1"));
    // A bearer over plain http is allowed to a loopback host.
    request.headers = {{"X-Second", "2"}, {"X-First", "1"}, {"Authorization", "Bearer t0k"}, {"X-Empty", ""}};

    const HttpResult result = sendNow(transport, request);

    ASSERT_TRUE(result.response.has_value()) << result.response.error().detail.toStdString();
    EXPECT_EQ(result.response->status, 201);
    EXPECT_EQ(result.response->body, R"({"ok":true})");
    // Fields are looked up without regard to case: the server sent X-Answer, and Content-Type is
    // asked for in capitals below.
    EXPECT_EQ(result.response->headers.value("x-answer"), "yes");
    EXPECT_EQ(result.response->headers.value("CONTENT-TYPE"), "application/json");

    const QList<ReceivedRequest> received = server.received();
    // Must be an ASSERT, since the checks below index the list.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].target, "/v1/thing?x=1");
    // Nothing of curl's own (Accept, User-Agent, ...) besides Host.
    EXPECT_EQ(namesWithoutHost(received[0].headers),
              (std::vector<std::string>{"X-Second", "X-First", "Authorization", "X-Empty"}));
    EXPECT_EQ(received[0].headers.value("Authorization"), "Bearer t0k");
    // To libcurl a header line "Name:" without a value means that the field is to be left out; an
    // empty field has to be written "Name;". This check shows that the caller's empty value still
    // reaches the server.
    EXPECT_EQ(received[0].headers.value("X-Empty"), "");

    EXPECT_EQ(result.timing.protocolName, "http/1.1");
    EXPECT_FALSE(result.timing.reusedConnection);
    EXPECT_TRUE(result.timing.dnsMilliseconds && result.timing.connectMilliseconds);
    // A phase that did not take place has no value instead of 0. Plain http has no TLS handshake,
    // while this first request did have to look up and connect.
    EXPECT_FALSE(result.timing.tlsMilliseconds);
    ASSERT_TRUE(result.timing.totalMilliseconds && result.timing.firstByteMilliseconds);
    // Both times count from the same start, so the whole cannot be shorter than the wait for the
    // first byte.
    EXPECT_GE(*result.timing.totalMilliseconds, *result.timing.firstByteMilliseconds);
}

TEST_F(HttpTransportTest, BodiesGoOutExactlyAsGiven)
{
    struct Case {
        const char *name;
        QByteArray method;
        std::optional<QByteArray> body;
        HttpHeaders headers;
        std::vector<std::string> expectedNames;
    };
    const QByteArray large(5000, 'x'); // large enough for curl to want "Expect: 100-continue"
    const Case cases[] = {
        {"json body", "POST", QByteArray("{}"), {{"Content-Type", "application/json"}}, {"Content-Type", "Content-Length"}},
        {"no body", "POST", std::nullopt, {}, {"Content-Length"}},
        {"large body", "POST", large, {{"Content-Type", "text/plain"}}, {"Content-Type", "Content-Length"}},
        {"other method", "PUT", QByteArray("abc"), {}, {"Content-Length"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the record of the previous case, so that one entry is left and received[0] belongs
        // to this one.
        server.clearReceived();
        HttpRequest request = get(server.url("/echo"));
        request.method = c.method;
        request.body = c.body;
        request.headers = c.headers;
        ASSERT_TRUE(sendNow(transport, request).response.has_value());
        const QList<ReceivedRequest> received = server.received();
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received[0].method, c.method);
        EXPECT_EQ(received[0].body, c.body.value_or(QByteArray()));
        // The whole list is compared, so a field of curl's own fails the case: Expect for the
        // large body, or the form Content-Type that curl gives to posted data when the caller
        // names none.
        EXPECT_EQ(namesWithoutHost(received[0].headers), c.expectedNames);
        // A missing body counts as length 0 here: a POST without a body must still say
        // "Content-Length: 0", so that the server does not wait for one.
        EXPECT_EQ(received[0].headers.value("Content-Length"), QByteArray::number(c.body.value_or("").size()));
    }
}

TEST_F(HttpTransportTest, ASecondRequestTravelsOnTheWarmedConnection)
{
    const HttpResult first = sendNow(transport, get(server.url("/a")));
    const HttpResult second = sendNow(transport, get(server.url("/b")));

    ASSERT_TRUE(first.response && second.response);
    EXPECT_FALSE(first.timing.reusedConnection);
    EXPECT_TRUE(second.timing.reusedConnection);
    // Nothing was looked up or connected for the second request, so these phases are absent, just
    // as TLS is over plain http.
    EXPECT_FALSE(second.timing.dnsMilliseconds || second.timing.connectMilliseconds);
    EXPECT_EQ(server.connectionCount(), 1);
}

// Work posted right after a request was started (an action's badges) runs
// once the request has been written. Only the main thread writes, so a
// request still unwritten cannot arrive while that work waits for it.
TEST_F(HttpTransportTest, ARequestIsWrittenBeforeWorkPostedAfterItsStart)
{
    // Opens the connection beforehand. Without it the next request would first have to connect,
    // which takes further turns of the event loop, and it could not be written before the posted
    // work runs.
    ASSERT_TRUE(sendNow(transport, get(server.url("/warm"))).response);
    // A QCoro task starts to run when it is called and not when it is awaited, so the request is
    // already under way before the timer below is set.
    QCoro::Task<HttpResult> next = sendOnMainThread(&transport, get(server.url("/next")), {});
    bool arrivedBefore = false;
    QTimer::singleShot(0, QCoreApplication::instance(), [this, &arrivedBefore] {
        // This blocks the main thread on purpose: if the request were still unwritten, it could
        // not arrive now and the limit would run out. A count of 2 is the warming request and this
        // one.
        const QDeadlineTimer limit(2s);
        while (server.receivedCount() < 2 && !limit.hasExpired())
            QThread::usleep(100);
        arrivedBefore = server.receivedCount() == 2;
    });
    EXPECT_TRUE(runTask(std::move(next)).response);
    EXPECT_TRUE(arrivedBefore);
}

TEST_F(HttpTransportTest, BurstsOfConcurrentRequestsKeepTheirConnections)
{
    constexpr int kBurst = 8;
    LoopbackHttpServer roomy(LoopbackHttpServer::Scheme::http, 2 * kBurst);
    // Sends kBurst requests side by side and returns how many travelled on a connection that was
    // already open. The requests are started in one loop and awaited in a second; awaiting each
    // right after its start would send them one after another over a single connection.
    auto burst = [&](std::chrono::milliseconds firstAnswer) {
        // Answers a few milliseconds apart, so that the requests finish one by one.
        QList<ScriptedAnswer> answers;
        // With a first answer at 100 ms the eight answers are due at 100, 103 and so on up to 121
        // ms.
        for (int i = 0; i < kBurst; ++i)
            answers.append(ScriptedAnswer::json(200, "{}").after(firstAnswer + std::chrono::milliseconds(3 * i)));
        roomy.script("GET", "/a", answers);
        std::vector<QCoro::Task<HttpResult>> tasks;
        for (int i = 0; i < kBurst; ++i)
            tasks.push_back(sendOnMainThread(&transport, get(roomy.url("/a")), {}));
        int reused = 0;
        for (auto &task : tasks) {
            const HttpResult result = runTask(std::move(task));
            EXPECT_TRUE(result.response.has_value());
            // The flag counts as 0 or 1, so the sum is the number of reused connections.
            reused += result.timing.reusedConnection;
        }
        return reused;
    };
    // The first burst opens one connection per request: none is answered
    // before all are under way.
    burst(100ms);
    // The checks below mean something only if eight connections are open by now, so the test stops
    // here otherwise.
    ASSERT_EQ(roomy.connectionCount(), kBurst);
    // The last requests of a burst to finish must not close the connections
    // the others handed back.
    EXPECT_EQ(burst(0ms), kBurst);
    // A third burst shows that the connections also outlived the end of the second one, in which
    // each of them had been reused.
    EXPECT_EQ(burst(0ms), kBurst);
    // Still eight in all: the later bursts opened none besides those of the first.
    EXPECT_EQ(roomy.connectionCount(), kBurst);
}

TEST_F(HttpTransportTest, HttpsVerifiesTheServerAgainstTrustedCertificates)
{
    LoopbackHttpServer secure(LoopbackHttpServer::Scheme::https);
    secure.answer("GET", "/v1/wallet", ScriptedAnswer::json(200, "{}"));

    // A transport of its own, given the test server's certificate as an additional authority. The
    // fixture's transport stays without it and serves for the opposite case below.
    CurlHttpTransport trusting({.extraCaFile = secure.certificateFile()});
    const HttpResult first = sendNow(trusting, get(secure.url("/v1/wallet")));
    const HttpResult second = sendNow(trusting, get(secure.url("/v1/wallet")));
    ASSERT_TRUE(first.response.has_value()) << first.response.error().detail.toStdString();
    EXPECT_EQ(first.response->status, 200);
    EXPECT_TRUE(first.timing.tlsMilliseconds.has_value());
    ASSERT_TRUE(second.response.has_value());
    EXPECT_TRUE(second.timing.reusedConnection);
    // The handshake belongs to the connection, so a request on an open one has no TLS time.
    EXPECT_FALSE(second.timing.tlsMilliseconds.has_value());
    EXPECT_EQ(secure.receivedCount(), 2);

    // The system's trust store alone does not know the test certificate.
    const HttpResult untrusted = sendNow(transport, get(secure.url("/v1/wallet")));
    ASSERT_FALSE(untrusted.response.has_value());
    EXPECT_EQ(untrusted.response.error().kind, HttpErrorKind::tlsFailure);
    // Still 2: the connection failed at the certificate, before the request and whatever it
    // carried was sent.
    EXPECT_EQ(secure.receivedCount(), 2);
}

TEST_F(HttpTransportTest, RedirectsAreReturnedAndCookiesNeverKept)
{
    server.answer("GET", "/moved",
                  ScriptedAnswer::json(302, "").withHeader("Location", "/elsewhere").withHeader("Set-Cookie", "s=1; Path=/"));

    const HttpResult moved = sendNow(transport, get(server.url("/moved")));
    ASSERT_TRUE(moved.response.has_value());
    // The redirect itself is the answer. Whether to follow Location is left to the caller, who
    // gets the field below.
    EXPECT_EQ(moved.response->status, 302);
    EXPECT_EQ(moved.response->headers.value("location"), "/elsewhere");

    ASSERT_TRUE(sendNow(transport, get(server.url("/moved"))).response.has_value());
    const QList<ReceivedRequest> received = server.received();
    ASSERT_EQ(received.size(), 2); // nothing went to /elsewhere
    // The cookie of the first answer has the path / and would fit this second request to the same
    // host, so a transport that kept cookies would have sent it.
    EXPECT_FALSE(received[1].headers.contains("Cookie"));
}

TEST_F(HttpTransportTest, TransferFailuresAreTypedErrors)
{
    struct Case {
        const char *name;
        ScriptedAnswer answer;
        std::chrono::milliseconds timeout;
        qint64 maxResponseBytes;
        HttpErrorKind expected;
    };
    const QByteArray big(2048, 'b');
    // A chunked answer gives no length in advance, so the cap of 1024 has to be applied to the
    // bytes as they come in. The same 2048 bytes with a declared length cover the other way to
    // find out.
    ScriptedAnswer bigChunked = ScriptedAnswer::json(200, big);
    bigChunked.chunked = true;
    // Header blocks over curl's own limits (100 KiB a line, 300 KiB in all),
    // far below the body cap: many ordinary fields, and one long one.
    ScriptedAnswer bigHead = ScriptedAnswer::json(200, "{}");
    // 256 fields of about 4 KiB make about 1 MiB. No single line comes near the limit for a line,
    // so it is the total that is crossed, after some 75 fields; giantField crosses the limit for a
    // line instead.
    for (int i = 0; i < 256; ++i)
        bigHead.headers.append("X-Filler-" + QByteArray::number(i), QByteArray(4 * 1024 - 16, 'h'));
    const ScriptedAnswer giantField = ScriptedAnswer::json(200, "{}").withHeader("X-Giant", QByteArray(1024 * 1024, 'g'));
    const Case cases[] = {
        {"1 MB of header fields", bigHead, 5s, kDefaultMaxResponseBytes, HttpErrorKind::responseTooLarge},
        {"one header field of 1 MB", giantField, 5s, kDefaultMaxResponseBytes, HttpErrorKind::responseTooLarge},
        {"closed without answer", ScriptedAnswer::closeWithoutAnswer(), 5s, kDefaultMaxResponseBytes,
         HttpErrorKind::connectionClosed},
        {"slow server", ScriptedAnswer::json(200, "{}").after(10s), 150ms, kDefaultMaxResponseBytes,
         HttpErrorKind::timedOut},
        {"declared length over the cap", ScriptedAnswer::json(200, big), 5s, 1024, HttpErrorKind::responseTooLarge},
        {"chunked body over the cap", bigChunked, 5s, 1024, HttpErrorKind::responseTooLarge},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case scripts the same path anew before its request, so the order of the cases does
        // not matter.
        server.answer("GET", "/fail", c.answer);
        HttpRequest request = get(server.url("/fail"));
        // The slow server answers after 10 s but the request may take 150 ms, so the timeout must
        // come first. The 5 s of the other cases leave time for the expected error to arrive
        // before a timeout could replace it.
        request.timeout = c.timeout;
        request.maxResponseBytes = c.maxResponseBytes;
        const HttpResult result = sendNow(transport, request);
        ASSERT_FALSE(result.response.has_value());
        EXPECT_EQ(result.response.error().kind, c.expected) << result.response.error().detail.toStdString();
    }
}

TEST_F(HttpTransportTest, NothingListeningIsCannotConnect)
{
    // A port bound but never listened on refuses connections, and stays ours
    // meanwhile (a closed server's port could be taken by a test running
    // alongside).
    const int reserved = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(reserved, 0);
    // The port stays 0, which asks the kernel for a free one at bind; getsockname below reads back
    // which one it chose. Address and port are kept in network byte order, hence htonl here and
    // ntohs for the URL.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(reserved, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(reserved, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const QUrl closed(QStringLiteral("http://127.0.0.1:%1/x").arg(ntohs(address.sin_port)));

    // The socket must stay open until this returns, because it is what holds the port.
    const HttpResult result = sendNow(transport, get(closed));
    ::close(reserved);
    ASSERT_FALSE(result.response.has_value());
    EXPECT_EQ(result.response.error().kind, HttpErrorKind::cannotConnect);
}

TEST_F(HttpTransportTest, RequestsBreakingTheRulesFailBeforeAnythingIsSent)
{
    struct Case {
        const char *name;
        QUrl url;
        HttpHeaders headers;
        QByteArray method;
        HttpErrorKind expected;
    };
    // Two kinds of refusal: refusedByPolicy is for a well-formed request that must not go to such
    // a place, invalidRequest for one that cannot be sent as HTTP. The line break would end the
    // field and begin another, and the blank in the method would shift the request target. Those
    // cases use the running server's URL, so a request that slipped through would show in the
    // count at the end.
    const Case cases[] = {
        {"bearer to a remote http host", QUrl("http://example.invalid/v1/wallet"), {{"Authorization", "Bearer t"}}, "GET",
         HttpErrorKind::refusedByPolicy},
        {"user name in a remote http URL", QUrl("http://user:pw@example.invalid/"), {}, "GET",
         HttpErrorKind::refusedByPolicy},
        // curl sends a password even without a user name.
        {"password alone in a remote http URL", QUrl("http://:pw@example.invalid/"), {}, "GET",
         HttpErrorKind::refusedByPolicy},
        {"other scheme", QUrl("ftp://127.0.0.1/file"), {}, "GET", HttpErrorKind::refusedByPolicy},
        {"file scheme", QUrl("file:///etc/hostname"), {}, "GET", HttpErrorKind::refusedByPolicy},
        {"relative URL", QUrl("/v1/wallet"), {}, "GET", HttpErrorKind::invalidRequest},
        {"line break in a value", server.url("/x"), {{"X-Id", "a\r\nX-Evil: 1"}}, "GET", HttpErrorKind::invalidRequest},
        {"blank in a name", server.url("/x"), {{"X Id", "a"}}, "GET", HttpErrorKind::invalidRequest},
        {"method with a blank", server.url("/x"), {}, "GET /y", HttpErrorKind::invalidRequest},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request = get(c.url);
        request.headers = c.headers;
        request.method = c.method;
        const HttpResult result = sendNow(transport, request);
        ASSERT_FALSE(result.response.has_value());
        EXPECT_EQ(result.response.error().kind, c.expected);
        // No transfer was begun, so there is no total time either.
        EXPECT_FALSE(result.timing.totalMilliseconds.has_value());
    }
    EXPECT_EQ(server.receivedCount(), 0);
}

TEST(HttpHeadersTest, FieldLinesOfAResponseHead)
{
    // The name ends at the first colon, so "X-Colons: a:b:c" keeps a:b:c as its value. Blanks and
    // tabs around name and value are dropped, and the line may end in CR LF, in LF or in nothing.
    // An empty value is a field; an empty or blank name is none.
    const struct {
        QByteArray line;
        std::optional<HttpHeader> expected;
    } cases[] = {
        {"Content-Type: application/json\r\n", HttpHeader{"Content-Type", "application/json"}},
        {"X-Empty:\r\n", HttpHeader{"X-Empty", ""}},
        {"\tX-Pad \t:\t v \t\n", HttpHeader{"X-Pad", "v"}},
        {"X-Colons: a:b:c", HttpHeader{"X-Colons", "a:b:c"}},
        {"NoColon\r\n", std::nullopt},
        {": empty name\r\n", std::nullopt},
        {"  : blank name\r\n", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseHeaderField(c.line), c.expected) << c.line.toStdString();
}

TEST(HttpRequestPolicyTest, LoopbackHosts)
{
    const std::pair<const char *, bool> cases[] = {
        {"127.0.0.1", true},       {"127.255.1.2", true},        {"localhost", true},
        {"LOCALHOST", true},       {"::1", true},                {"[::1]", true},
        {"128.0.0.1", false},      {"127.0.0", false},           {"127.0.0.1.example.com", false},
        {"localhost.example.com", false}, {"::ffff:127.0.0.1", false}, {"127.0.0.256", false},
        {"", false},
    };
    for (const auto &[host, loopback] : cases)
        EXPECT_EQ(isLoopbackHost(QString::fromLatin1(host)), loopback) << host;
}

TEST(HttpRequestPolicyTest, CredentialsNeedHttpsOrLoopback)
{
    HttpRequest bearer;
    // The name is in lower case here to show that the policy finds the field however it is
    // written.
    bearer.headers = {{"authorization", "Bearer t"}};
    const HttpRequest plain;
    // The call answers with a refusal, so false means that the request may go. A bearer passes
    // over https or to a loopback host and is refused over http to another host, where a request
    // without credentials passes. The last value in the braces, when true, makes even that plain
    // request one to refuse.
    EXPECT_FALSE(checkRequestPolicy(bearer, {"https", "api.example.com", false}));
    EXPECT_FALSE(checkRequestPolicy(bearer, {"http", "127.0.0.1", false}));
    EXPECT_FALSE(checkRequestPolicy(plain, {"http", "api.example.com", false}));
    EXPECT_TRUE(checkRequestPolicy(bearer, {"http", "api.example.com", false}));
    EXPECT_TRUE(checkRequestPolicy(plain, {"http", "api.example.com", true}));
}

TEST_F(HttpTransportTest, CancellingEndsTheRequestAtOnce)
{
    server.answer("GET", "/slow", ScriptedAnswer::json(200, "{}").after(10s));
    // The token is handed on by value, yet cancel() on this one ends the request: copies share one
    // state.
    CancellationToken cancellation;
    std::optional<HttpResult> result;
    auto task = sendOnMainThread(&transport, get(server.url("/slow")), cancellation);
    // The callback writes to a local by reference, so result has to live until the request has
    // ended.
    task.then([&](HttpResult r) { result = std::move(r); });

    // One deadline of 5 s serves both loops. The server would answer only after 10 s, so a result
    // within this time comes from cancelling and not from the answer.
    const QDeadlineTimer deadline(5s);
    while (server.receivedCount() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The request has to be with the server before it is cancelled, or this would test the same as
    // the early case below.
    ASSERT_EQ(server.receivedCount(), 1);
    cancellation.cancel();
    while (!result && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->response.has_value());
    EXPECT_EQ(result->response.error().kind, HttpErrorKind::cancelled);

    // Cancelled before sending: nothing goes out.
    const HttpResult early = sendNow(transport, get(server.url("/slow")), cancellation);
    ASSERT_FALSE(early.response.has_value());
    EXPECT_EQ(early.response.error().kind, HttpErrorKind::cancelled);
    // Still 1: the second request was stopped by a token that stays cancelled once it has been.
    EXPECT_EQ(server.receivedCount(), 1);
}

} // namespace
} // namespace quill::test
