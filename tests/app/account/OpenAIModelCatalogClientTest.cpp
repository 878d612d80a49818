/*
 * Checks how the list of model ids is fetched from an OpenAI-compatible service, from the address
 * to the decoded result. The two pure steps, making the models URL from a base URL and decoding
 * the body, are tested alone with tables of input. The fixture then runs the whole client over a
 * real curl transport against a loopback server, with fakes for preferences, keychain and clock.
 * There a test scripts the server's answer first, fetches, and looks at both the result and the
 * requests the server received.
 */
#include "app/account/model/OpenAIModelCatalogClient.h"
#include "platform/http/CurlHttpTransport.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/http/LoopbackHttpServer.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/keychain/FakeKeychainStore.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <gtest/gtest.h>

namespace quill::test {
namespace {

TEST(ModelsURLTest, TrimsBlanksAndSlashesAndOneEndpointSuffix)
{
    const struct {
        QString baseURL;
        QString expected; // empty: no URL
    } cases[] = {
        {"https://api.test/v1/chat/completions", "https://api.test/v1/models"},
        {"https://api.test/v1/responses", "https://api.test/v1/models"},
        {"https://api.test/v1/", "https://api.test/v1/models"},
        {"https://api.test/v1/chat/completions/", "https://api.test/v1/models"},
        {"  https://api.test/v1\n", "https://api.test/v1/models"},
        {"https://api.test/v1/Chat/Completions", "https://api.test/v1/Chat/Completions/models"},
        {"https://api.test", "https://api.test/models"},
        // Only one suffix goes, and nothing is trimmed after it.
        {"https://api.test/responses/chat/completions", "https://api.test/responses/models"},
        {"https://api.test/v1 beta", ""},
    };
    for (const auto &c : cases) {
        const std::optional<QUrl> url = modelsURLForBaseURL(c.baseURL);
        // The refused address is compared with nullopt itself, since an empty QUrl would not tell
        // a refusal from a blank result.
        if (c.expected.isEmpty())
            EXPECT_EQ(url, std::nullopt) << c.baseURL.toStdString();
        else
            EXPECT_EQ(url.value_or(QUrl()).toString(), c.expected) << c.baseURL.toStdString();
    }
}

TEST(DecodeModelIDsTest, UniqueSortedByCodePointEmptyDropped)
{
    EXPECT_EQ(decodeModelIDs(R"({"data":[{"id":"b"},{"id":"a"},{"id":"b"},{"id":""}]})"), (QStringList{"a", "b"}));
    EXPECT_EQ(decodeModelIDs(R"({"object":"list","data":[]})"), QStringList{});
    // Digits before upper case before lower case; blanks are ids; composed
    // and decomposed "é" sort together; U+10000 after U+FFFD (UTF-16 order
    // would put it first).
    EXPECT_EQ(decodeModelIDs(QStringLiteral(u"{\"data\":[{\"id\":\"a\"},{\"id\":\"B\"},{\"id\":\"1\"},{\"id\":\" \"},"
                                            u"{\"id\":\"\U00010000\"},{\"id\":\"\uFFFD\"}]}")
                                 .toUtf8()),
              (QStringList{" ", "1", "B", "a", QStringLiteral(u"\uFFFD"), QStringLiteral(u"\U00010000")}));
    // One bad element fails the whole body instead of being skipped, unlike an empty id, which is
    // just dropped. An empty data list is a valid answer with no ids, so callers can tell "no
    // models" from "not a model list".
    EXPECT_FALSE(decodeModelIDs(R"({"models":[]})").has_value()) << "a body without data";
    EXPECT_FALSE(decodeModelIDs(R"({"data":[{"id":"a"},{"name":"b"}]})").has_value()) << "an element without id";
    EXPECT_FALSE(decodeModelIDs(R"({"data":[{"id":7}]})").has_value());
    EXPECT_FALSE(decodeModelIDs("<html></html>").has_value());
}

// Holds the server, the transport and the settings fakes for one test; gtest builds a new fixture
// for each test, so scripted answers and received requests don't carry over.
class ModelCatalogClientTest : public ::testing::Test {
protected:
    void SetUp() override { ensureCoreApplication(); }

    SettingsContext context()
    {
        return SettingsContext{suites, keychain, clock, configCache, ServiceOrigins{}, [] { return QStringList{"en-US"}; }};
    }
    AISettings ownKey(const QString &baseURL, const QString &key = QStringLiteral("sk-own"))
    {
        AISettings settings;
        settings.serviceMode = ServiceMode::customKey;
        settings.byokProviderID = rawValue(BYOKProvider::openAICompatible);
        settings.baseURL = baseURL;
        settings.apiKey = key;
        return settings;
    }
    ModelCatalogResult fetch(const AISettings &settings, CancellationToken token = {})
    {
        // The client is a temporary that lives to the end of this full expression, so it outlasts
        // the task that runTask() drives to its end.
        return runTask(OpenAIModelCatalogClient(settings, context(), transport).fetchModelIDs(token));
    }
    // Gives nullopt both for a success and for an error of another type, so a single ASSERT_TRUE
    // on it proves that the fetch failed and failed with an OpenAIClientError.
    static std::optional<OpenAIClientError> clientError(const ModelCatalogResult &result)
    {
        // The result is tested first because error() may be read only when there is no value.
        if (result || !std::holds_alternative<OpenAIClientError>(result.error()))
            return std::nullopt;
        return std::get<OpenAIClientError>(result.error());
    }

    LoopbackHttpServer server;
    CurlHttpTransport transport;
    FakePreferenceSuites suites;
    FakeKeychainStore keychain;
    ManualClock clock;
    ConvertConfigCache configCache{ConvertConfigStore::defaultCopyText()};
};

TEST_F(ModelCatalogClientTest, SendsExactlyTwoFieldsAndReturnsSortedIDs)
{
    server.answer("GET", "/v1/models", ScriptedAnswer::json(200, R"({"data":[{"id":"b"},{"id":"a"},{"id":"b"},{"id":""}]})"));
    // The address carries an endpoint suffix and the key has blanks around it, so the scripted
    // path and the header checked below are met only if both were cleaned.
    const ModelCatalogResult result = fetch(ownKey(server.url("/v1/chat/completions").toString(), " sk-own \n"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, (QStringList{"a", "b"}));

    ASSERT_EQ(server.receivedCount(), 1);
    const ReceivedRequest request = server.received().value(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.body, QByteArray());
    QList<QByteArray> ours;
    for (const HttpHeader &field : request.headers) {
        // Host comes from the HTTP transport and changes with the server's port, so it is left
        // out. The fields that remain are compared as a whole list, which makes an extra, missing
        // or reordered field fail the test.
        if (field.name.compare("Host", Qt::CaseInsensitive) != 0)
            ours.append(field.name + ": " + field.value);
    }
    EXPECT_EQ(ours, (QList<QByteArray>{"Authorization: Bearer sk-own", "Accept: application/json"}))
        << "no request id, client fields or anything else";
}

TEST_F(ModelCatalogClientTest, RefusalsCarryTheServiceMessageAndBadBodiesFailToDecode)
{
    server.answer("GET", "/denied/models",
                  ScriptedAnswer::json(401, R"({"error":{"message":"Invalid API key","type":"auth"}})"));
    const ModelCatalogResult denied = fetch(ownKey(server.url("/denied").toString()));
    // Guards the dereferences that follow.
    ASSERT_TRUE(clientError(denied));
    EXPECT_EQ(clientError(denied)->kind, OpenAIClientError::Kind::httpStatus);
    EXPECT_EQ(clientError(denied)->status, 401);
    EXPECT_EQ(clientError(denied)->serviceError.message, u"Invalid API key"_qs);

    server.answer("GET", "/html/models", ScriptedAnswer::html(200, "<html>hi</html>"));
    const ModelCatalogResult html = fetch(ownKey(server.url("/html").toString()));
    ASSERT_FALSE(html.has_value());
    // A 200 with a body that isn't JSON ends as a decoding error, not as an OpenAIClientError, so
    // the two failures can be told apart.
    EXPECT_TRUE(std::holds_alternative<json::DecodeError>(html.error()));
}

TEST_F(ModelCatalogClientTest, FailsBeforeSendingForABlankKeyOrAnAddressThatMayNotCarryIt)
{
    // The address is one the server could answer, so only the key can stop this fetch; a key of
    // nothing but blanks counts as missing.
    const ModelCatalogResult blank = fetch(ownKey(server.url("/v1").toString(), " \n"));
    ASSERT_TRUE(clientError(blank));
    EXPECT_EQ(clientError(blank)->kind, OpenAIClientError::Kind::missingAPIKey);
    // The key is checked first, even when the URL is broken too.
    EXPECT_EQ(clientError(fetch(ownKey("https://api.test/v1 beta", " ")))->kind, OpenAIClientError::Kind::missingAPIKey);
    EXPECT_EQ(clientError(fetch(ownKey("https://api.test/v1 beta")))->kind, OpenAIClientError::Kind::invalidBaseURL);

    // A file address, a relative one and plain http to a host that isn't loopback. They get past
    // the client's own checks of key and base URL, and fail with an HttpError instead.
    for (const QString &baseURL : {QStringLiteral("file:///etc"), QStringLiteral("models"),
                                  QStringLiteral("http://192.0.2.1/v1")}) {
        const ModelCatalogResult refused = fetch(ownKey(baseURL));
        ASSERT_FALSE(refused.has_value()) << baseURL.toStdString();
        ASSERT_TRUE(std::holds_alternative<HttpError>(refused.error())) << baseURL.toStdString();
        const HttpErrorKind kind = std::get<HttpError>(refused.error()).kind;
        // Either kind will do, as the test only asks that the address is turned down before a
        // connection, not by which rule.
        EXPECT_TRUE(kind == HttpErrorKind::refusedByPolicy || kind == HttpErrorKind::invalidRequest)
            << baseURL.toStdString();
    }
    // Covers the blank key above as well, whose address does point at this server.
    EXPECT_EQ(server.receivedCount(), 0);
}

TEST_F(ModelCatalogClientTest, ACancelledFetchFailsAsCancelled)
{
    // A good answer is ready, so the cancelled token is the only reason left for the fetch to
    // fail.
    server.answer("GET", "/v1/models", ScriptedAnswer::json(200, R"({"data":[]})"));
    CancellationToken token;
    // Cancelled before the fetch begins, so the outcome doesn't depend on timing.
    token.cancel();
    const ModelCatalogResult result = fetch(ownKey(server.url("/v1").toString()), token);
    ASSERT_FALSE(result.has_value());
    ASSERT_TRUE(std::holds_alternative<HttpError>(result.error()));
    EXPECT_EQ(std::get<HttpError>(result.error()).kind, HttpErrorKind::cancelled);
}

} // namespace
} // namespace quill::test
