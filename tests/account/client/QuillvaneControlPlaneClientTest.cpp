/*
 * Exercises the control-plane client from both sides: the requests it puts together and the
 * results it makes of the answers. Tests that need an exchange script an answer on the fixture's
 * loopback server, make a client, drive its coroutine to the end with run(), and then inspect the
 * result and the requests the server recorded. The build number reaches the client through the
 * fixture's buildVersion, so a test changes that before making the call it should affect.
 * Build-number parsing, status validation, error texts and path escaping need no exchange and are
 * called directly over tables of cases.
 */
#include "tests/account/client/ControlPlaneFixture.h"

#include "shared/account/client/ControlPlanePath.h"
#include "tests/support/http/FakeHttpTransport.h"

using namespace std::chrono_literals;

namespace quill::test {
namespace {

using Client = QuillvaneControlPlaneClient;

// Leaves out Host and Content-Length, which belong to the HTTP exchange rather than to the
// client's own list. What remains keeps its order, spelling and duplicates, so comparing two
// results also catches a field that moved, was sent twice or changed its letter case.
std::vector<std::pair<std::string, std::string>> fieldsWithoutTransportOnes(const HttpHeaders &headers)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const HttpHeader &field : headers) {
        if (!headerNamesEqual(field.name, "Host") && !headerNamesEqual(field.name, "Content-Length"))
            out.emplace_back(field.name.toStdString(), field.value.toStdString());
    }
    return out;
}

TEST(ControlPlaneBuildNumberTest, FollowsTheBuildNumberRule)
{
    // Accepted values run from 1 to 9223372036854775807, the largest signed 64-bit integer; one
    // more is refused, not wrapped. A leading plus and leading zeros vanish, so "0042" and "42"
    // give the same build. The JSON number 42 is refused although the string "42" passes: the
    // value has to be a string.
    const std::pair<QJsonValue, std::optional<QString>> cases[] = {
        {QStringLiteral("42"), QStringLiteral("42")},
        {QStringLiteral("0042"), QStringLiteral("42")},
        {QStringLiteral("+7"), QStringLiteral("7")},
        {QStringLiteral("9223372036854775807"), QStringLiteral("9223372036854775807")},
        {QStringLiteral("0"), std::nullopt},
        {QStringLiteral("-3"), std::nullopt},
        {QStringLiteral("+0"), std::nullopt},
        {QStringLiteral("1.0"), std::nullopt},
        {QStringLiteral("12a"), std::nullopt},
        {QStringLiteral(" 42"), std::nullopt},
        {QStringLiteral("+"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("٤٢"), std::nullopt}, // digits, but not ASCII ones
        {QStringLiteral("9223372036854775808"), std::nullopt},
        {QJsonValue(42), std::nullopt},
        {QJsonValue(QJsonValue::Null), std::nullopt},
    };
    for (const auto &[value, expected] : cases) {
        // The string "42" and the number 42 leave the same trace text, and null traces as empty
        // like "", so tell such cases apart by whether a value was expected.
        SCOPED_TRACE(value.toVariant().toString().toStdString());
        const auto build = Client::buildNumber(BundleInfo(QJsonObject{{QStringLiteral("CFBundleVersion"), value}}));
        // ASSERT leaves the test at the first mismatch, which keeps the next line from reading a
        // value or an error that isn't there.
        if (expected) {
            ASSERT_TRUE(build.has_value());
            EXPECT_EQ(*build, *expected);
        } else {
            ASSERT_FALSE(build.has_value());
            EXPECT_EQ(build.error(), QuillvaneControlPlaneError::invalidBuild());
        }
    }
    EXPECT_FALSE(Client::buildNumber(BundleInfo()).has_value());
}

// Adds nothing to the fixture; TEST_F takes its suite name from the class, so this gives the tests
// below a name of their own.
class ControlPlaneClientTest : public ControlPlaneFixture {};

TEST_F(ControlPlaneClientTest, AnInvalidBuildNumberSendsNothing)
{
    buildVersion = QJsonValue(QStringLiteral("0"));
    const auto wallet = run(client().fetchWallet(QStringLiteral("s")));
    ASSERT_FALSE(wallet.has_value());
    EXPECT_EQ(std::get<QuillvaneControlPlaneError>(wallet.error()), QuillvaneControlPlaneError::invalidBuild());
    // Leaves CFBundleVersion out of the information file altogether, whereas "0" above was present
    // but refused. Both must fail.
    buildVersion.reset();
    EXPECT_FALSE(run(client().fetchClientPolicy()).has_value());
    // Counted once at the end, so it covers the wallet call and the policy call together.
    EXPECT_EQ(server.receivedCount(), 0);
}

TEST_F(ControlPlaneClientTest, APostWithBearerAndBodyCarriesTheFieldsInTheirOrder)
{
    server.answer("POST", "/v1/thing", ScriptedAnswer::json(200, "{}"));
    const auto response = run(client().send(ControlPlaneRequest::post(
        QStringLiteral("/v1/thing"), QStringLiteral("s3ss10n"), QJsonObject{{QStringLiteral("device_id"), QStringLiteral("d-1")}})));
    ASSERT_TRUE(response.has_value());

    const ReceivedRequest request = onlyRequest();
    using Fields = std::vector<std::pair<std::string, std::string>>;
    // Whole vectors are compared, so an additional field or a different order fails as well as a
    // wrong value.
    EXPECT_EQ(fieldsWithoutTransportOnes(request.headers), (Fields{
                                                                {"X-Client-Platform", "macos"},
                                                                {"X-Client-Build", "42"},
                                                                {"X-API-Version", "2"},
                                                                {"X-Client-Channel", "stable"},
                                                                {"Accept", "application/json"},
                                                                {"Authorization", "Bearer s3ss10n"},
                                                                {"Content-Type", "application/json"},
                                                            }));
    EXPECT_EQ(request.body, R"({"device_id":"d-1"})");
}

TEST_F(ControlPlaneClientTest, WithoutBearerOrBodyNeitherAuthorizationNorContentType)
{
    server.answer("GET", "/v1/thing", ScriptedAnswer::json(200, "{}"));
    // The header below must read 42, which shows that the normalised number is sent and not the
    // text from the information file.
    buildVersion = QJsonValue(QStringLiteral("+0042"));
    ASSERT_TRUE(run(client().send(ControlPlaneRequest::get(QStringLiteral("/v1/thing")))).has_value());
    using Fields = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(fieldsWithoutTransportOnes(onlyRequest().headers), (Fields{
                                                                     {"X-Client-Platform", "macos"},
                                                                     {"X-Client-Build", "42"},
                                                                     {"X-API-Version", "2"},
                                                                     {"X-Client-Channel", "stable"},
                                                                     {"Accept", "application/json"},
                                                                 }));
}

TEST_F(ControlPlaneClientTest, ExtraFieldsReplaceEarlierOnesOfTheSameName)
{
    // In bearer, body and expectedBody, nullopt means absent, which differs from present but
    // empty. The bearer case with QString() relies on this: an empty bearer still yields an
    // Authorization field, with nothing after "Bearer ".
    struct Case {
        const char *name;
        std::optional<QString> bearer;
        std::optional<QByteArray> body;
        HttpHeaders extra;
        HttpHeaders expected;
        std::optional<QByteArray> expectedBody;
    };
    const HttpHeaders fixed = {{"X-Client-Platform", "macos"},
                               {"X-Client-Build", "42"},
                               {"X-API-Version", "2"},
                               {"X-Client-Channel", "stable"}};
    // Appends to a copy of the four fixed fields and replaces nothing, so each case has to list
    // its further fields in the order the client is expected to produce them.
    const auto plus = [&](std::initializer_list<HttpHeader> more) {
        HttpHeaders all = fixed;
        for (const HttpHeader &field : more)
            all.append(field.name, field.value);
        return all;
    };
    // Only the encoded body of this request is used; its path and missing bearer play no part. The
    // table then expects the compact bytes {"a":1} to pass through unchanged.
    const std::optional<QByteArray> jsonObject =
        ControlPlaneRequest::post(QStringLiteral("/"), std::nullopt, QJsonObject{{QStringLiteral("a"), 1}}).body;
    // Precedence differs by field. An extra "accept" overrides the default value, yet the field
    // keeps its place and its spelling Accept. An extra Content-Type of text/plain stands only
    // when there is no body; with a body, application/json wins. Raw bytes are labelled
    // application/json too, whatever they hold.
    const Case cases[] = {
        {"extra accept", std::nullopt, std::nullopt, {{"accept", "text/plain"}}, plus({{"Accept", "text/plain"}}),
         std::nullopt},
        {"extra content type with a body", std::nullopt, QByteArray("{}"), {{"Content-Type", "text/plain"}},
         plus({{"Accept", "application/json"}, {"Content-Type", "application/json"}}), QByteArray("{}")},
        {"extra content type without a body", std::nullopt, std::nullopt, {{"Content-Type", "text/plain"}},
         plus({{"Accept", "application/json"}, {"Content-Type", "text/plain"}}), std::nullopt},
        {"empty bearer and an entity tag", QString(), std::nullopt, {{"If-None-Match", "\"v1\""}},
         plus({{"Accept", "application/json"}, {"Authorization", "Bearer "}, {"If-None-Match", "\"v1\""}}), std::nullopt},
        {"a JSON object, compact", std::nullopt, jsonObject, {},
         plus({{"Accept", "application/json"}, {"Content-Type", "application/json"}}), QByteArray(R"({"a":1})")},
        {"bytes as given", std::nullopt, QByteArray("raw"), {},
         plus({{"Accept", "application/json"}, {"Content-Type", "application/json"}}), QByteArray("raw")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only builds the request, so no answer is scripted and the server merely supplies the
        // base URL.
        const auto request = client().buildRequest(ControlPlaneRequest{QStringLiteral("/v1/x"), "POST", c.bearer, c.body, c.extra});
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(fieldsWithoutTransportOnes(request->headers), fieldsWithoutTransportOnes(c.expected));
        EXPECT_EQ(request->body, c.expectedBody);
        // This is the fixture's requestTimeout, which shows that the client's setting is carried
        // into the request.
        EXPECT_EQ(request->timeout, 5000ms);
        EXPECT_EQ(request->url, server.url(QStringLiteral("/v1/x")));
    }
}

TEST_F(ControlPlaneClientTest, APathThatIsNoURLSendsNothing)
{
    // The space is what spoils the URL. The build number is the valid default here, so the failure
    // can't be mistaken for invalidBuild.
    const auto response = run(client().send(ControlPlaneRequest::get(QStringLiteral("/v1/a b"))));
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(std::get<QuillvaneControlPlaneError>(response.error()), QuillvaneControlPlaneError::invalidResponse());
    EXPECT_EQ(server.receivedCount(), 0);
}

TEST_F(ControlPlaneClientTest, AnAnswerWithoutAnHttpStatusIsAnInvalidResponse)
{
    FakeHttpTransport fake;
    fake.enqueue(HttpResponse{0, {}, R"({"ledger_revision":1,"balance_credits":1,"wallet_status":"empty"})"});
    Client viaFake = client();
    // Swaps only the transport: the base URL is still the loopback server's, which the last check
    // relies on. The client holds a pointer, so the fake is declared first and outlives it.
    viaFake.session = &fake;
    const auto wallet = run(viaFake.fetchWallet(QStringLiteral("s")));
    ASSERT_FALSE(wallet.has_value());
    EXPECT_EQ(std::get<QuillvaneControlPlaneError>(wallet.error()), QuillvaneControlPlaneError::invalidResponse());
    // One recorded request shows that the call failed on the answer, not before sending.
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.lastRequest().url, server.url(QStringLiteral("/v1/wallet")));
}

TEST(ControlPlaneValidateTest, StatusOutsideSuccessBecomesAServerError)
{
    struct Case {
        int status;
        QByteArray body;
        std::optional<QuillvaneControlPlaneError> expected;
    };
    using E = QuillvaneControlPlaneError;
    // Statuses 200 to 299 pass without a look at the body, so "not json" is fine there. Otherwise
    // the code falls back to http_ plus the status when the body gives none. A null counts as
    // missing, but a code of the wrong type discards the whole object: with code 5, the message
    // "Sign in" is lost too. An empty code string is kept as it is.
    const Case cases[] = {
        {204, "", std::nullopt},
        {200, "not json", std::nullopt},
        {299, "", std::nullopt},
        {304, "", E::server(304, "http_304")},
        {199, "", E::server(199, "http_199")},
        {500, R"({"code":"maintenance","message":"Back soon"})", E::server(500, "maintenance", "Back soon")},
        {502, "<html><body>Bad gateway</body></html>", E::server(502, "http_502")},
        {401, R"({"message":"Sign in"})", E::server(401, "http_401", "Sign in")},
        {401, R"({"code":null,"message":null})", E::server(401, "http_401")},
        {401, R"({"code":5,"message":"Sign in"})", E::server(401, "http_401")},
        {403, R"({"code":""})", E::server(403, "")},
        {400, R"(["code"])", E::server(400, "http_400")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        // Several cases share status 401, so the body is needed to identify the failing one.
        SCOPED_TRACE(c.body.toStdString());
        const auto result = QuillvaneControlPlaneClient::validate(HttpResponse{c.status, {}, c.body});
        if (!c.expected) {
            EXPECT_TRUE(result.has_value());
            continue;
        }
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), *c.expected);
    }
}

// What the user reads of a failed call: a server's own words as they came;
// a server fault that brought none (a proxy's 503 page) says the service is
// unavailable, in the interface language, never "http_503".
TEST(ControlPlaneDescribeTest, AServerFaultWithoutWordsOfItsOwnSaysTheServiceIsUnavailable)
{
    using E = QuillvaneControlPlaneError;
    const QString unavailableEnglish = u"The Quillvane service is unavailable right now. Try again later."_qs;
    const QString unavailableChinese = u"Quillvane 服务暂时不可用，请稍后重试。"_qs;
    // Status alone doesn't decide: 503 appears with both outcomes. The general sentence needs a
    // code of the http_503 kind and a missing or empty message. A code such as "busy" is shown
    // itself when there is no message, and a message wins over either kind of code.
    const struct {
        E error;
        QString english;
        QString chinese;
    } cases[] = {
        {E::server(503, "http_503"), unavailableEnglish, unavailableChinese},
        {E::server(502, "http_502", u""_qs), unavailableEnglish, unavailableChinese},
        {E::server(503, "busy"), u"busy"_qs, u"busy"_qs},
        {E::server(500, "maintenance", u"Back soon"_qs), u"Back soon"_qs, u"Back soon"_qs},
        {E::server(500, "http_500", u"The sign-in code expired."_qs), u"The sign-in code expired."_qs,
         u"The sign-in code expired."_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error.code.toStdString());
        EXPECT_EQ(describe(ControlPlaneFailure(c.error), TextPicker::fixed(false)), c.english);
        EXPECT_EQ(describe(ControlPlaneFailure(c.error), TextPicker::fixed(true)), c.chinese);
    }
}

TEST_F(ControlPlaneClientTest, FailuresOfTheExchangeArePassedOn)
{
    // The time-out comes last so that cases can omit it and get the 5 s default.
    struct Case {
        const char *name;
        ScriptedAnswer answer;
        std::function<bool(const ControlPlaneFailure &)> check;
        // Short only where the time-out is the point: a loaded machine may
        // take longer than that to answer the other cases.
        std::chrono::milliseconds timeout = 5s;
    };
    const Case cases[] = {
        {"connection closed", ScriptedAnswer::closeWithoutAnswer(),
         [](const ControlPlaneFailure &f) {
             // The type is tested first because std::get throws when the variant holds another
             // alternative.
             return std::holds_alternative<HttpError>(f) && std::get<HttpError>(f).kind == HttpErrorKind::connectionClosed;
         }},
        {"slow server", ScriptedAnswer::json(200, "{}").after(10s),
         [](const ControlPlaneFailure &f) {
             // The answer is held back for 10 s, longer even than the default, so the 150 ms only
             // shortens the wait.
             return std::holds_alternative<HttpError>(f) && std::get<HttpError>(f).kind == HttpErrorKind::timedOut;
         },
         150ms},
        {"500 with an HTML page", ScriptedAnswer::html(500, "<html><h1>Internal error</h1></html>"),
         [](const ControlPlaneFailure &f) {
             // The status is judged before the body is decoded: this HTML page gives a server
             // error, while the one sent with 200 in the next case gives a decode error.
             return std::holds_alternative<QuillvaneControlPlaneError>(f)
                 && std::get<QuillvaneControlPlaneError>(f) == QuillvaneControlPlaneError::server(500, "http_500");
         }},
        {"body that is not JSON", ScriptedAnswer::html(200, "<html>wallet</html>"),
         [](const ControlPlaneFailure &f) { return std::holds_alternative<json::DecodeError>(f); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.answer("GET", "/v1/wallet", c.answer);
        Client timed = client();
        // Has to follow client(), which sets the time-out to 5000 ms itself.
        timed.requestTimeout = c.timeout;
        const auto wallet = run(timed.fetchWallet(QStringLiteral("s")));
        ASSERT_FALSE(wallet.has_value());
        EXPECT_TRUE(c.check(wallet.error())) << ::testing::PrintToString(wallet.error());
    }
}

TEST_F(ControlPlaneClientTest, SpeaksHttpsToAServerWithATrustedCertificate)
{
    LoopbackHttpServer secure(LoopbackHttpServer::Scheme::https);
    secure.answer("GET", "/v1/wallet",
                  ScriptedAnswer::json(200, R"({"ledger_revision":7,"balance_credits":1200,"wallet_status":"available"})"));
    // The server's certificate is handed over as an additional authority for this transport alone;
    // the fixture's own transport takes no part in this test.
    CurlHttpTransport trusting({.extraCaFile = secure.certificateFile()});

    const auto wallet = run(client(secure, trusting).fetchWallet(QStringLiteral("s")));
    ASSERT_TRUE(wallet.has_value()) << ::testing::PrintToString(wallet.error());
    EXPECT_EQ(*wallet, (QuillvaneWalletSummary{7, 1200, QuillvaneWalletStatus::available}));
    // Must be an ASSERT, since the next line takes the first element of the list.
    ASSERT_EQ(secure.receivedCount(), 1);
    EXPECT_EQ(secure.received().first().headers.value("Authorization"), "Bearer s");
}

TEST(ControlPlanePathTest, IdentifiersBecomeOneEscapedSegment)
{
    // The result must stay a single path segment, so a slash becomes %2F, and a percent sign is
    // escaped even when it looks like an escape already: "%41" gives "%2541". Other characters go
    // through UTF-8, three bytes for each of the two Chinese ones. "." and ".." are refused
    // because URLs treat them as steps within the path, while "..a" is an ordinary name. A lone
    // surrogate such as 0xD800 has no UTF-8 form, so it gives no segment, and neither does an
    // empty identifier.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral("zh-glossary_2"), QStringLiteral("zh-glossary_2")},
        {QStringLiteral("a b"), QStringLiteral("a%20b")},
        {QStringLiteral("a/b"), QStringLiteral("a%2Fb")},
        {QStringLiteral("100%"), QStringLiteral("100%25")},
        {QStringLiteral("%41"), QStringLiteral("%2541")},
        {QStringLiteral("a;b?c#d[e]"), QStringLiteral("a%3Bb%3Fc%23d%5Be%5D")},
        {QStringLiteral("!$&'()*+,-.:=@_~"), QStringLiteral("!$&'()*+,-.:=@_~")},
        {QStringLiteral("词库"), QStringLiteral("%E8%AF%8D%E5%BA%93")},
        {QStringLiteral("..a"), QStringLiteral("..a")},
        {QStringLiteral("."), std::nullopt},
        {QStringLiteral(".."), std::nullopt},
        {QString(), std::nullopt},
        {QString(QChar(0xD800)), std::nullopt},
    };
    for (const auto &[identifier, expected] : cases)
        EXPECT_EQ(encodedPathSegment(identifier), expected) << identifier.toStdString();
}

} // namespace
} // namespace quill::test
