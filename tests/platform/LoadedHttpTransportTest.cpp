/*
 * Checks an HTTP transport that lives in a separately loaded module and is reached through
 * LoadedHttpTransport. Requests may be sent before the module is there: they wait for the load and
 * then go through the module's own transport, with the certificate file and the log sink passed on
 * to it. If the load fails, every request ends in a transport error instead of hanging. A loopback
 * server counts what arrives, which shows that nothing is sent twice or by another route.
 */
#include "platform/http/LoadedHttpTransport.h"
#include "tests/support/http/LoopbackHttpServer.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/log/CapturingLogSink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quill::test {
namespace {

HttpRequest get(const QUrl &url)
{
    HttpRequest request;
    request.url = url;
    return request;
}

QCoro::Task<std::vector<HttpResult>> sendBoth(HttpTransport *transport, HttpRequest first, HttpRequest second)
{
    // Both go out before the module has been loaded.
    QCoro::Task<HttpResult> one = transport->send(std::move(first));
    QCoro::Task<HttpResult> two = transport->send(std::move(second));
    std::vector<HttpResult> results;
    // QCoro tasks start running when they are called, so both requests are already under way here.
    // Awaiting the first before creating the second would leave only one request waiting for the
    // load.
    results.push_back(co_await std::move(one));
    results.push_back(co_await std::move(two));
    co_return results;
}

TEST(LoadedHttpTransportTest, RequestsSentBeforeTheModuleIsLoadedGoThroughItsLibcurlTransport)
{
    ensureCoreApplication();
    ScopedLogCapture logs;
    LoopbackHttpServer server(LoopbackHttpServer::Scheme::https);
    server.answer("GET", "/v1/a", ScriptedAnswer::json(200, R"({"a":1})"));
    server.answer("GET", "/v1/b", ScriptedAnswer::json(201, R"({"b":2})"));
    // The server's self-signed certificate is trusted only through the
    // certificates handed to the module.
    LoadedHttpTransport transport(QStringLiteral(QUILL_HTTP_TRANSPORT_MODULE), server.certificateFile());

    const std::vector<HttpResult> results =
        runTask(sendBoth(&transport, get(server.url("/v1/a")), get(server.url("/v1/b"))));

    ASSERT_EQ(results.size(), 2u);
    ASSERT_TRUE(results[0].response.has_value()) << results[0].response.error().detail.toStdString();
    ASSERT_TRUE(results[1].response.has_value()) << results[1].response.error().detail.toStdString();
    EXPECT_EQ(results[0].response->body, R"({"a":1})");
    EXPECT_EQ(results[1].response->status, 201);
    // Each waiting request goes out exactly once after the load, neither lost nor repeated.
    EXPECT_EQ(server.received().size(), 2);
    // Two requests were waiting, yet they share a single load.
    EXPECT_EQ(logs->withEvent(QStringLiteral("httpModuleLoaded")).size(), 1);

    // What the module logs reaches the program's sink.
    LoadedHttpTransport unreadableCertificates(QStringLiteral(QUILL_HTTP_TRANSPORT_MODULE),
                                               QStringLiteral("/nonexistent/ca.pem"));
    // The module itself loads here. It is the certificate file that cannot be read, so the request
    // to the self-signed server is refused.
    const HttpResult refused = runTask(unreadableCertificates.send(get(server.url("/v1/a"))));
    EXPECT_FALSE(refused.response.has_value());
    EXPECT_EQ(logs->withEvent(QStringLiteral("extraCaUnreadable")).size(), 1);
}

TEST(LoadedHttpTransportTest, AModuleThatCannotBeLoadedFailsEveryRequestAsATransportError)
{
    ensureCoreApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The file exists and has the right ending but is no library, so the load fails later than it
    // does for a missing path. Both failures must look the same to the caller.
    const QString notAModule = folder.filePath(QStringLiteral("QuillvaneHttpTransport.so"));
    QFile file(notAModule);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a shared object");
    file.close();

    LoopbackHttpServer server;
    server.answer("GET", "/v1/a", ScriptedAnswer::json(200, "{}"));
    for (const QString &path : {folder.filePath(QStringLiteral("missing.so")), notAModule}) {
        SCOPED_TRACE(path.toStdString());
        ScopedLogCapture logs;
        LoadedHttpTransport transport(path);
        transport.startLoading();
        // The second attempt meets a load that has already failed. It must get the same error at
        // once, and the single log line checked below covers startLoading and both requests.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const HttpResult result = runTask(transport.send(get(server.url("/v1/a"))));
            ASSERT_FALSE(result.response.has_value());
            EXPECT_EQ(result.response.error().kind, HttpErrorKind::other);
            EXPECT_TRUE(result.response.error().detail.startsWith(u"HTTP module not loaded"));
        }
        EXPECT_EQ(logs->withEvent(QStringLiteral("httpModuleNotLoaded")).size(), 1);
    }
    // A failed load does not fall back to another transport, so the working server never sees a
    // request.
    EXPECT_TRUE(server.received().isEmpty());
}

} // namespace
} // namespace quill::test
