/*
 * Runs the control-plane client against a scripted local server and checks both directions: the
 * request each operation puts on the wire and the result it makes of each answer. A test scripts
 * an answer for a method and target, runs one operation through run(), then compares the result
 * and the requests the server recorded. That record grows until clearReceived() is called, so
 * tests that use onlyRequest() or expect no request have to clear it between steps. Time comes
 * from the fixture's virtual clock, apart from the event-loop wait in the last test.
 */
#include "tests/account/client/ControlPlaneFixture.h"

#include "tests/support/log/CapturingLogSink.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

using namespace std::chrono_literals;

namespace quill::test {
namespace {

using Client = QuillvaneControlPlaneClient;
using E = QuillvaneControlPlaneError;

// Compact form, for use as a scripted answer body.
QByteArray text(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Serves both as the answer, through toJson(), and as the expected value, so comparing with ==
// checks that a pack survives the trip through JSON. The id doubles as the slug.
LexiconSyncPack samplePack(const QString &id)
{
    LexiconSyncPack pack;
    pack.packId = id;
    pack.slug = id;
    pack.kind = QStringLiteral("glossary");
    pack.title = {{QStringLiteral("en"), QStringLiteral("Terms")}};
    pack.visibility = QStringLiteral("public");
    pack.ownerType = QStringLiteral("system");
    pack.actions = {QStringLiteral("convert")};
    pack.localeScope = {QStringLiteral("zh-Hans")};
    pack.version = 3;
    pack.contentHash = QStringLiteral("abc");
    return pack;
}

// The counterpart of samplePack() for the catalogue, with a price and a reason for being locked.
LexiconCatalogItem sampleCatalogItem()
{
    LexiconCatalogItem item;
    item.packId = QStringLiteral("medical");
    item.slug = QStringLiteral("medical");
    item.kind = QStringLiteral("glossary");
    item.title = {{QStringLiteral("en"), QStringLiteral("Medical")}};
    item.visibility = QStringLiteral("public");
    item.ownerType = QStringLiteral("system");
    item.priceCredits = 500;
    item.contentHash = QStringLiteral("h");
    item.lockedReason = QStringLiteral("purchase_required");
    return item;
}

const QByteArray kPolicy = R"({"status":"supported","minimum_build":1,"latest_build":50,"minimum_api_version":2,
    "policy_version":"p1","update_url":"https://example.test/update"})";
// The device-code case reads back "dc" and 5 from this grant.
const QByteArray kGrant = R"({"device_code":"dc","user_code":"ABCD-EFGH","verification_uri":"https://example.test/device",
    "expires_in":600,"interval":5})";
// Holds a renewed refresh token next to the credential, so one answer has to yield both parts,
// "c1" and "r1".
const QByteArray kCredential = R"({"base_url":"https://gw.example.test/v1","api_key":"k","model":"m",
    "expires_at":"2026-03-01T09:00:00Z","refresh_after":"2026-03-01T08:50:00Z","credential_id":"c1",
    "refresh_token":"r1","refresh_token_expires_at":"2026-04-01T00:00:00Z"})";
// The token differs from the "r1" above, so a mix-up of the two endpoints would show.
const QByteArray kRefreshToken = R"({"refresh_token":"r2","refresh_token_expires_at":"2026-04-01T00:00:00Z"})";
// The three values match QuillvaneWalletSummary{3, 90, empty} in the wallet case.
const QByteArray kWallet = R"({"ledger_revision":3,"balance_credits":90,"wallet_status":"empty"})";
// The user's id and email are what the session case looks for; the session object itself may be
// empty.
const QByteArray kSession = R"({"user":{"id":"u-1","email":"a@example.test","name":"A"},"session":{}})";

// Adds nothing to the fixture; it gives the tests their suite name and the case table a type to
// call.
class ControlPlaneEndpointsTest : public ControlPlaneFixture {};

// One table row per operation. The loop scripts the row's answer, runs its call and compares the
// recorded request with the row, so a new endpoint needs only a new row.
TEST_F(ControlPlaneEndpointsTest, EveryEndpointSendsItsMethodPathBearerAndBody)
{
    struct Case {
        const char *name;
        QByteArray method;
        // The path as it appears on the wire. It is also the key under which the answer is
        // scripted, so a client asking for another path would not get this answer.
        QByteArray target;
        QByteArray answer;
        // Runs the operation; true when it succeeded.
        std::function<bool(ControlPlaneEndpointsTest &)> call;
        // None expects the header to be missing, not empty: the policy, device sign-in and
        // telemetry calls must not carry a bearer token.
        std::optional<QByteArray> authorization;
        std::optional<QByteArray> body; // also means Content-Type application/json
    };
    const QByteArray syncAnswer = text({{QStringLiteral("packs"), QJsonArray{samplePack(QStringLiteral("p1")).toJson()}}});
    const QByteArray catalogAnswer = text({{QStringLiteral("packs"), QJsonArray{sampleCatalogItem().toJson()}}});
    const QByteArray downloadAnswer = text({{QStringLiteral("pack"), samplePack(QStringLiteral("p1")).toJson()}});
    const QString sessionToken = QStringLiteral("sess");
    // The answers to purchase, revoke and delete-user are no JSON or empty on purpose: these
    // operations succeed on the 200 alone and must not fail over a body they have no use for.
    const Case cases[] = {
        {"client policy", "GET", "/v1/client-policy", kPolicy,
         [](auto &t) { return t.run(t.client().fetchClientPolicy()).has_value(); }, std::nullopt, std::nullopt},
        {"lexicon sync without session", "GET", "/v1/lexicon/sync", syncAnswer,
         [](auto &t) {
             const auto packs = t.run(t.client().fetchLexiconSync(std::nullopt));
             // Compares the whole list, so a lost or changed field fails the case, not only a
             // missing pack.
             return packs && *packs == QList{samplePack(QStringLiteral("p1"))};
         },
         std::nullopt, std::nullopt},
        {"lexicon sync with session", "GET", "/v1/lexicon/sync", syncAnswer,
         [](auto &t) { return t.run(t.client().fetchLexiconSync(QStringLiteral("sess"))).has_value(); },
         QByteArray("Bearer sess"), std::nullopt},
        {"catalogue", "GET", "/v1/language-packs/catalog", catalogAnswer,
         [](auto &t) {
             const auto items = t.run(t.client().fetchLanguagePackCatalog(QStringLiteral("sess")));
             return items && *items == QList{sampleCatalogItem()};
         },
         QByteArray("Bearer sess"), std::nullopt},
        {"purchase", "POST", "/v1/language-packs/medical/purchase", "not even json",
         [](auto &t) { return t.run(t.client().purchaseLanguagePack(QStringLiteral("medical"), QStringLiteral("sess"))).has_value(); },
         QByteArray("Bearer sess"), QByteArray("{}")},
        {"download", "GET", "/v1/language-packs/p1/download", downloadAnswer,
         [](auto &t) {
             const auto pack = t.run(t.client().downloadLanguagePack(QStringLiteral("p1"), QStringLiteral("sess")));
             return pack && *pack == samplePack(QStringLiteral("p1"));
         },
         QByteArray("Bearer sess"), std::nullopt},
        {"device code", "POST", "/api/auth/device/code", kGrant,
         [](auto &t) {
             const auto grant = t.run(t.client().requestDeviceCode());
             return grant && grant->deviceCode == u"dc" && grant->interval == 5;
         },
         std::nullopt, QByteArray(R"({"client_id":"quillvane-macos"})")},
        {"device token", "POST", "/api/auth/device/token", R"({"access_token":"at"})",
         [](auto &t) {
             // The result has two layers: an error or a success, and within the success a token or
             // none yet. Comparing with "at" rules out the empty success as well.
             const auto token = t.run(t.client().pollDeviceToken(QStringLiteral("dc"), t.texts()));
             return token && *token == u"at";
         },
         std::nullopt,
         QByteArray(R"({"client_id":"quillvane-macos","device_code":"dc","grant_type":"urn:ietf:params:oauth:grant-type:device_code"})")},
        {"current session", "GET", "/api/auth/get-session", kSession,
         [](auto &t) {
             const auto user = t.run(t.client().fetchCurrentSession(QStringLiteral("at"), t.texts()));
             return user && user->email == u"a@example.test" && user->id == u"u-1";
         },
         QByteArray("Bearer at"), std::nullopt},
        {"inference credential", "POST", "/v1/inference-credentials", kCredential,
         [](auto &t) {
             // The bearer is the refresh token "rt" here, not the session token the neighbouring
             // calls use, and the device id travels in the body.
             const auto issue = t.run(t.client().issueInferenceCredential(QStringLiteral("rt"), QStringLiteral("dev-1")));
             return issue && issue->credential.credentialID == u"c1" && issue->renewedRefreshToken
                 && issue->renewedRefreshToken->token == u"r1";
         },
         QByteArray("Bearer rt"), QByteArray(R"({"device_id":"dev-1"})")},
        {"refresh token", "POST", "/v1/credential-refresh-token", kRefreshToken,
         [](auto &t) {
             const auto token = t.run(t.client().issueRefreshToken(QStringLiteral("sess"), QStringLiteral("dev-1")));
             return token && token->token == u"r2";
         },
         QByteArray("Bearer sess"), QByteArray(R"({"device_id":"dev-1"})")},
        {"wallet", "GET", "/v1/wallet", kWallet,
         [](auto &t) {
             const auto wallet = t.run(t.client().fetchWallet(QStringLiteral("sess")));
             return wallet && *wallet == QuillvaneWalletSummary{3, 90, QuillvaneWalletStatus::empty};
         },
         QByteArray("Bearer sess"), std::nullopt},
        {"revoke", "POST", "/v1/session/revoke", "",
         [](auto &t) { return t.run(t.client().revokeSession(QStringLiteral("sess"))).has_value(); },
         QByteArray("Bearer sess"), std::nullopt},
        {"delete user", "POST", "/api/auth/delete-user", "<html>ok</html>",
         [](auto &t) { return t.run(t.client().deleteUser(QStringLiteral("sess"))).has_value(); },
         QByteArray("Bearer sess"), QByteArray("{}")},
        {"telemetry", "POST", "/v1/telemetry/network", "{}",
         [](auto &t) { return t.run(t.client().uploadNetworkTelemetry({})).has_value(); }, std::nullopt,
         QByteArray(R"({"samples":[]})")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The server's record outlives a row; without this, onlyRequest() would also see the
        // requests of earlier rows.
        server.clearReceived();
        server.answer(c.method, c.target, ScriptedAnswer::json(200, c.answer));
        // EXPECT rather than ASSERT, so a failed row still has its request compared and the
        // remaining rows still run.
        EXPECT_TRUE(c.call(*this));
        const ReceivedRequest request = onlyRequest();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.headers.value("Authorization"), c.authorization);
        // These four headers are the same for all rows, with or without a session.
        EXPECT_EQ(request.headers.value("X-Client-Platform"), "macos");
        EXPECT_EQ(request.headers.value("X-API-Version"), "2");
        EXPECT_EQ(request.headers.value("X-Client-Channel"), "stable");
        EXPECT_EQ(request.headers.value("Accept"), "application/json");
        if (c.body) {
            EXPECT_EQ(request.headers.value("Content-Type"), "application/json");
            // Key order of a JSON object is not significant; compare the objects.
            EXPECT_EQ(QJsonDocument::fromJson(request.body), QJsonDocument::fromJson(*c.body)) << request.body.toStdString();
        } else {
            // A request without a body must not announce a content type either. This covers the
            // GET rows and revoke, a POST without a body.
            EXPECT_FALSE(request.headers.contains("Content-Type"));
            EXPECT_TRUE(request.body.isEmpty());
        }
    }
}

// A pack id is put into the path, so characters with a meaning there must be escaped. An unescaped
// "a/b" would become two segments and name another resource.
TEST_F(ControlPlaneEndpointsTest, PackIdentifiersTravelAsOneEscapedSegment)
{
    // Scripted under the escaped targets: "my pack" has to arrive as my%20pack and "a/b" as a%2Fb.
    server.answer("POST", "/v1/language-packs/my%20pack/purchase", ScriptedAnswer::json(200, "{}"));
    server.answer("GET", "/v1/language-packs/a%2Fb/download",
                  ScriptedAnswer::json(200, text({{QStringLiteral("pack"), samplePack(QStringLiteral("a/b")).toJson()}})));

    EXPECT_TRUE(run(client().purchaseLanguagePack(QStringLiteral("my pack"), QStringLiteral("s"))).has_value());
    EXPECT_TRUE(run(client().downloadLanguagePack(QStringLiteral("a/b"), QStringLiteral("s"))).has_value());
    // Escaping does not help with "..", because dots are ordinary characters in a URL: the segment
    // would still mean one level up. The client has to refuse the id instead.
    const auto refused = run(client().downloadLanguagePack(QStringLiteral(".."), QStringLiteral("s")));
    ASSERT_FALSE(refused.has_value());
    // std::get throws when the error holds another alternative, so this line checks the kind of
    // error as well as its content.
    EXPECT_EQ(std::get<E>(refused.error()), E::invalidResponse());

    const QList<ReceivedRequest> received = server.received();
    // Three calls but two requests: the refused id did not reach the server. ASSERT, because the
    // lines below index into the list.
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0].target, "/v1/language-packs/my%20pack/purchase");
    EXPECT_EQ(received[1].target, "/v1/language-packs/a%2Fb/download");
}

// Polling has three outcomes: a token, no token yet, or a final error. The table fixes which
// answer leads to which, in particular that a strange 2xx answer counts as no token yet and does
// not end the sign-in.
TEST_F(ControlPlaneEndpointsTest, DeviceTokenPollMapsEachAnswer)
{
    // Also the text for failures without a known error code, as the 500 and 403 rows show.
    const QString expired = QStringLiteral("The sign-in code expired. Try again.");
    struct Case {
        const char *name;
        ScriptedAnswer answer;
        // An empty optional is a success without a token; the unexpected side is a failure that
        // ends the sign-in.
        std::expected<std::optional<QString>, E> expected;
    };
    // Where the body names no error, the code is made from the status: 403 gives "http_403". The
    // 2xx rows cover a token that is missing, null or a number, and a body that is not JSON. The
    // two 400 answers "authorization_pending" and "slow_down" are no failures in spite of their
    // status.
    const Case cases[] = {
        {"granted", ScriptedAnswer::json(200, R"({"access_token":"at"})"), QStringLiteral("at")},
        {"2xx without a token", ScriptedAnswer::json(200, "{}"), std::nullopt},
        {"2xx token null", ScriptedAnswer::json(200, R"({"access_token":null})"), std::nullopt},
        {"2xx not JSON", ScriptedAnswer::html(200, "<html></html>"), std::nullopt},
        {"2xx token of the wrong type", ScriptedAnswer::json(200, R"({"access_token":7})"), std::nullopt},
        {"pending", ScriptedAnswer::json(400, R"({"error":"authorization_pending"})"), std::nullopt},
        {"slow down", ScriptedAnswer::json(400, R"({"error":"slow_down","interval":10})"), std::nullopt},
        {"denied", ScriptedAnswer::json(400, R"({"error":"access_denied"})"),
         std::unexpected(E::server(400, "access_denied", QStringLiteral("The sign-in request was denied.")))},
        {"expired token", ScriptedAnswer::json(400, R"({"error":"expired_token"})"),
         std::unexpected(E::server(400, "expired_token", expired))},
        {"500 with an HTML page", ScriptedAnswer::html(500, "<html>oops</html>"),
         std::unexpected(E::server(500, "http_500", expired))},
        {"error body without error", ScriptedAnswer::json(403, R"({"message":"no"})"),
         std::unexpected(E::server(403, "http_403", expired))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.answer("POST", "/api/auth/device/token", c.answer);
        const auto token = run(client().pollDeviceToken(QStringLiteral("dc"), texts()));
        if (c.expected) {
            // Stops the test here on a failure, since the next line reads the value.
            ASSERT_TRUE(token.has_value()) << ::testing::PrintToString(token.error());
            EXPECT_EQ(*token, *c.expected);
        } else {
            ASSERT_FALSE(token.has_value());
            EXPECT_EQ(std::get<E>(token.error()), c.expected.error());
        }
    }

    // The texts follow the interface language at the moment of the failure.
    chineseInterface = true;
    server.answer("POST", "/api/auth/device/token", ScriptedAnswer::json(400, R"({"error":"access_denied"})"));
    const auto denied = run(client().pollDeviceToken(QStringLiteral("dc"), texts()));
    ASSERT_FALSE(denied.has_value());
    // Only the text is compared; the table above covers status and code.
    EXPECT_EQ(std::get<E>(denied.error()).message, QStringLiteral("登录请求被拒绝。"));
}

// The service may answer 200 although nobody is signed in. The client must turn that into the same
// kind of error as a real 401, so that callers have one case to handle.
TEST_F(ControlPlaneEndpointsTest, CurrentSessionWithoutAUserIsAnExpiredSession)
{
    // The status 401 and the code are made up by the client here; the server's answer in those
    // rows was a 200.
    const E expiredSession = E::server(401, "authentication_required", QStringLiteral("Your session expired. Sign in again."));
    struct Case {
        const char *name;
        ScriptedAnswer answer;
        E expected;
    };
    // Valid JSON without a complete user means an expired session, even a bare null. A body that
    // is not JSON says nothing about the session and is an invalid response. A real 401 keeps the
    // service's own code and message instead of the client's text.
    const Case cases[] = {
        {"user without email", ScriptedAnswer::json(200, R"({"user":{"id":"u"}})"), expiredSession},
        {"JSON null", ScriptedAnswer::json(200, "null"), expiredSession},
        {"no user", ScriptedAnswer::json(200, R"({"session":{}})"), expiredSession},
        {"not JSON at all", ScriptedAnswer::html(200, "<html>signed in</html>"), E::invalidResponse()},
        {"the service's own 401", ScriptedAnswer::json(401, R"({"code":"UNAUTHORIZED","message":"Token revoked"})"),
         E::server(401, "UNAUTHORIZED", QStringLiteral("Token revoked"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.answer("GET", "/api/auth/get-session", c.answer);
        const auto user = run(client().fetchCurrentSession(QStringLiteral("at"), texts()));
        ASSERT_FALSE(user.has_value());
        EXPECT_EQ(std::get<E>(user.error()), c.expected);
    }

    chineseInterface = true;
    // An empty object has no user, so this is again the expired session, now with its Chinese
    // text.
    server.answer("GET", "/api/auth/get-session", ScriptedAnswer::json(200, "{}"));
    const auto user = run(client().fetchCurrentSession(QStringLiteral("at"), texts()));
    ASSERT_FALSE(user.has_value());
    EXPECT_EQ(std::get<E>(user.error()).message, QStringLiteral("登录已过期，请重新登录。"));
}

// One run through the life of the stored configuration. Each step builds on the stored tag, the
// stored document and the time of the last check left by the step before, so the order of the
// steps cannot be changed.
TEST_F(ControlPlaneEndpointsTest, ConfigurationRefreshHonoursEntityTagAndThrottle)
{
    // Starting from the built-in document keeps the answer decodable; only the version number is
    // changed, and it tells later which document is stored.
    QJsonObject document = QJsonDocument::fromJson(ConvertConfigStore::defaultCopyText()).object();
    document.insert(QStringLiteral("config_version"), 777);
    const QByteArray newDocument = text(document);
    // The refreshes below work on stores of their own from configStore(). Reading the results
    // through this one shows that the state is shared and not kept inside a single store object.
    const ConvertConfigStore store = configStore();

    // First check: no tag stored, so none is sent; the new document and its tag are stored.
    server.answer("GET", "/v1/convert-config", ScriptedAnswer::json(200, newDocument).withHeader("ETag", "\"v777\""));
    auto refreshed = run(client().refreshConvertConfig(configStore(), clock));
    ASSERT_TRUE(refreshed.has_value()) << ::testing::PrintToString(refreshed.error());
    // True means a new document was stored; false is a success that changed nothing.
    EXPECT_TRUE(*refreshed);
    EXPECT_FALSE(onlyRequest().headers.contains("If-None-Match"));
    EXPECT_EQ(store.cachedETag(), QStringLiteral("\"v777\""));
    EXPECT_EQ(configStore().current().configVersion, 777);

    // Within 30 s: nothing is asked.
    server.clearReceived();
    // 29 s lie within the 30 s limit. The skipped call does not restart the period: 2 s later, 31
    // s after the first check, the next refresh does go out.
    clock.advance(29s);
    refreshed = run(client().refreshConvertConfig(configStore(), clock));
    ASSERT_TRUE(refreshed.has_value());
    EXPECT_FALSE(*refreshed);
    EXPECT_EQ(server.receivedCount(), 0);

    // Unchanged: the stored tag goes out, 304 comes back and counts as a check.
    clock.advance(2s);
    // A 304 has no body, so the client must not try to decode one.
    server.answer("GET", "/v1/convert-config", ScriptedAnswer::json(304, ""));
    refreshed = run(client().refreshConvertConfig(configStore(), clock));
    ASSERT_TRUE(refreshed.has_value());
    EXPECT_FALSE(*refreshed);
    EXPECT_EQ(onlyRequest().headers.value("If-None-Match"), "\"v777\"");
    // The 304 starts a new 30 s period although no document was stored.
    EXPECT_TRUE(store.wasCheckedRecently(clock.now()));

    // A document that does not decode: the reader's error, nothing stored, no check recorded.
    clock.advance(31s);
    // The version is text where a number belongs. The answer brings a tag of its own, which must
    // not replace the stored one: "bad" would then stand for a document that was not kept.
    server.answer("GET", "/v1/convert-config", ScriptedAnswer::json(200, R"({"config_version":"x"})").withHeader("ETag", "\"bad\""));
    refreshed = run(client().refreshConvertConfig(configStore(), clock));
    ASSERT_FALSE(refreshed.has_value());
    EXPECT_TRUE(std::holds_alternative<json::DecodeError>(refreshed.error()));
    EXPECT_EQ(store.cachedETag(), QStringLiteral("\"v777\""));
    // Since no check was recorded, the next refresh goes out at once; the two steps below
    // therefore do not advance the clock.
    EXPECT_FALSE(store.wasCheckedRecently(clock.now()));

    // A failed status is the service's error and leaves everything as it was.
    server.answer("GET", "/v1/convert-config", ScriptedAnswer::json(503, R"({"code":"maintenance"})"));
    refreshed = run(client().refreshConvertConfig(configStore(), clock));
    ASSERT_FALSE(refreshed.has_value());
    // The body gives a code but no message, and the expected error is built without one too.
    EXPECT_EQ(std::get<E>(refreshed.error()), E::server(503, "maintenance"));
    EXPECT_EQ(store.cachedETag(), QStringLiteral("\"v777\""));

    // A new document without a tag removes the stored tag.
    document.insert(QStringLiteral("config_version"), 778);
    server.answer("GET", "/v1/convert-config", ScriptedAnswer::json(200, text(document)));
    refreshed = run(client().refreshConvertConfig(configStore(), clock));
    ASSERT_TRUE(refreshed.has_value());
    EXPECT_TRUE(*refreshed);
    // The old tag belonged to version 777. Kept beside version 778, it would describe a document
    // that is no longer stored.
    EXPECT_EQ(store.cachedETag(), std::nullopt);
    EXPECT_EQ(configStore().current().configVersion, 778);
}

// A tag the transport refuses in If-None-Match must not stop the refreshes
// for good: it is not kept, and the next check goes out without a tag.
TEST_F(ControlPlaneEndpointsTest, AnEntityTagThatCannotBeSentBackDoesNotStopRefreshes)
{
    QJsonObject document = QJsonDocument::fromJson(ConvertConfigStore::defaultCopyText()).object();
    document.insert(QStringLiteral("config_version"), 777);
    // The tag contains the control character 0x01, which is not allowed in a header value.
    server.answer("GET", "/v1/convert-config", ScriptedAnswer::json(200, text(document)).withHeader("ETag", "\"v1\x01\""));
    auto refreshed = run(client().refreshConvertConfig(configStore(), clock));
    // The unusable tag must not cost the document: the refresh as a whole succeeds.
    ASSERT_TRUE(refreshed.has_value()) << ::testing::PrintToString(refreshed.error());

    // Beyond the 30 s limit, so the second refresh really asks the server.
    clock.advance(31s);
    // Leaves only the second request for onlyRequest() below.
    server.clearReceived();
    document.insert(QStringLiteral("config_version"), 778);
    server.answer("GET", "/v1/convert-config", ScriptedAnswer::json(200, text(document)).withHeader("ETag", "\"v778\""));
    refreshed = run(client().refreshConvertConfig(configStore(), clock));
    ASSERT_TRUE(refreshed.has_value()) << ::testing::PrintToString(refreshed.error());
    EXPECT_TRUE(*refreshed);
    EXPECT_FALSE(onlyRequest().headers.contains("If-None-Match"));
    EXPECT_EQ(configStore().current().configVersion, 778);
    // A usable tag is stored again, so refreshes with If-None-Match can resume from here.
    EXPECT_EQ(configStore().cachedETag(), QStringLiteral("\"v778\""));
}

// A list with one bad pack is an error as a whole; the client does not hand out the good packs and
// drop the rest in silence.
TEST_F(ControlPlaneEndpointsTest, PackListsDecodeWholeOrNotAtAll)
{
    // A valid pack with one required key taken out, so the missing content_hash is the only reason
    // for the failure.
    QJsonObject broken = samplePack(QStringLiteral("p2")).toJson();
    broken.remove(QStringLiteral("content_hash"));
    struct Case {
        const char *name;
        QByteArray body;
        std::optional<qsizetype> expectedCount; // none: the reader's error
    };
    // An empty list is a valid answer with 0 packs, whereas a missing "packs" key is an error; the
    // two must not be confused.
    const Case cases[] = {
        {"empty list", R"({"packs":[]})", 0},
        {"one malformed pack among good ones",
         text({{QStringLiteral("packs"), QJsonArray{samplePack(QStringLiteral("p1")).toJson(), broken}}}), std::nullopt},
        {"no packs key", R"({"pack":[]})", std::nullopt},
        {"not JSON", "<html></html>", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.answer("GET", "/v1/lexicon/sync", ScriptedAnswer::json(200, c.body));
        const auto packs = run(client().fetchLexiconSync(std::nullopt));
        if (c.expectedCount) {
            ASSERT_TRUE(packs.has_value());
            EXPECT_EQ(packs->size(), *c.expectedCount);
        } else {
            ASSERT_FALSE(packs.has_value());
            // The status was 200, so the failure has to be the reader's and not an error of the
            // service.
            EXPECT_TRUE(std::holds_alternative<json::DecodeError>(packs.error()));
        }
    }
}

// Compares the body as bytes, not as a parsed object, because here the order of the keys is part
// of what is checked.
TEST_F(ControlPlaneEndpointsTest, TelemetrySamplesAreWrittenInTheirKeyOrder)
{
    // The values are given in field order and reappear in that order in the expected body, from
    // "inference" to the total of 60 ms.
    NetworkTelemetrySample full{QStringLiteral("inference"), QStringLiteral("managed"), QStringLiteral("gw.example.test"),
                                QStringLiteral("h2"), true, 200, true, 1.5, 2.0, 3.25, 40.0, 12.5, 0.5, 60.0};
    // Sets only three fields. The expected body shows what happens to the rest: unset
    // measurements, protocol, reuse and status are left out, while host and ok are written with
    // their defaults, "" and false.
    NetworkTelemetrySample sparse;
    sparse.kind = QStringLiteral("preconnect");
    sparse.route = QStringLiteral("managed");
    sparse.totalMilliseconds = 7;
    // 202 with an empty body has to count as success.
    server.answer("POST", "/v1/telemetry/network", ScriptedAnswer::json(202, ""));

    ASSERT_TRUE(run(client().uploadNetworkTelemetry({full, sparse})).has_value());
    // Whole numbers are written without a fraction: 2.0 becomes 2 and 40.0 becomes 40, while 3.25
    // stays as it is.
    EXPECT_EQ(onlyRequest().body,
              R"({"samples":[{"kind":"inference","route":"managed","host":"gw.example.test","protocol":"h2","reused":true,)"
              R"("status":200,"ok":true,"dns_ms":1.5,"tcp_ms":2,"tls_ms":3.25,"ttfb_ms":40,"gateway_ms":12.5,"body_ms":0.5,)"
              R"("total_ms":60},{"kind":"preconnect","route":"managed","host":"","ok":false,"total_ms":7}]})");

    // A duration that JSON cannot hold fails before anything is sent.
    server.clearReceived();
    // JSON has no notation for infinity. The value sits in the second sample, so the error path
    // has to read samples[1], counted from zero.
    sparse.dnsMilliseconds = std::numeric_limits<double>::infinity();
    const auto failed = run(client().uploadNetworkTelemetry({full, sparse}));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(std::get<JsonEncodeError>(failed.error()).path, QStringLiteral("samples[1].dns_ms"));
    // The good first sample is not sent on its own either.
    EXPECT_EQ(server.receivedCount(), 0);
}

// Joins the reporter to the client's real upload function, to show that a full batch reaches the
// server and that a failed upload ends in a log line.
TEST_F(ControlPlaneEndpointsTest, TheTelemetryReporterUploadsThroughTheClient)
{
    // Answers in order: the first upload succeeds, the second fails with a 500.
    server.script("POST", "/v1/telemetry/network",
                  {ScriptedAnswer::json(202, ""), ScriptedAnswer::json(500, R"({"code":"unavailable"})")});
    ScopedLogCapture logs;
    // The same virtual clock fills both clock parameters, so the test alone decides when due work
    // runs.
    NetworkTelemetryReporter reporter(client().networkTelemetryFlush(), clock, clock);
    // Ten samples are enough to start an upload: the clock is not advanced, runDue() only runs
    // what is already due.
    const auto recordTen = [&] {
        for (int n = 0; n < 10; ++n) {
            NetworkTelemetrySample sample;
            sample.kind = QStringLiteral("inference");
            sample.route = QStringLiteral("byok");
            sample.totalMilliseconds = n;
            reporter.record(sample);
        }
        clock.runDue();
    };
    // The upload needs the Qt event loop, so the wait has to process events instead of sleeping.
    // The limit of 10 s is real time, as the virtual clock does not move by itself.
    const auto waitFor = [](const std::function<bool()> &done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // Asked once more, so a condition that came true in the last round still counts.
        return done();
    };

    recordTen();
    ASSERT_TRUE(waitFor([&] { return server.receivedCount() == 1; }));
    const QJsonObject body = QJsonDocument::fromJson(onlyRequest().body).object();
    // All ten samples travel in one request.
    EXPECT_EQ(body.value(QStringLiteral("samples")).toArray().size(), 10);
    EXPECT_FALSE(onlyRequest().headers.contains("Authorization"));

    // A failed upload names the client's error type in the reporter's log line.
    recordTen();
    // Waits for the log line and not for the second request: the server has recorded the request
    // before the client has read the 500 and logged it.
    ASSERT_TRUE(waitFor([&] { return !logs->withEvent(QStringLiteral("telemetryFlush=failed")).isEmpty(); }));
    EXPECT_EQ(logs->withEvent(QStringLiteral("telemetryFlush=failed"))[0].value(QStringLiteral("errorType")),
              QStringLiteral("QuillvaneControlPlaneError"));
    // The record was not cleared, so this is one request per batch; up to this point the failed
    // batch has not been sent again.
    EXPECT_EQ(server.receivedCount(), 2);
}

} // namespace
} // namespace quill::test
