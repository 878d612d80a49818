/*
 * Checks how the control-plane records turn JSON into typed values and back, and which input they
 * refuse. Most tests start from a small valid object, change or drop one key through the helpers,
 * and look at whether `fromJson` yields a value or an error. Round trips feed the output of
 * `toJson` back to `fromJson` and compare whole records, so they depend on each record's equality
 * operator. Literal checks on the written keys and strings sit beside them, because a reader and
 * writer sharing the same mistake would still round-trip.
 */
#include "shared/records/ManagedInferenceCredential.h"
#include "shared/records/QuillvaneClientPlatform.h"
#include "shared/records/QuillvaneClientPolicy.h"
#include "shared/records/QuillvaneControlPlaneError.h"
#include "shared/records/QuillvaneDeviceCodeGrant.h"
#include "shared/records/QuillvaneNativeSession.h"
#include "shared/records/QuillvaneWalletSummary.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace quill {
namespace {

// Malformed text gives an empty object here rather than a failure, so a typo in a fixture shows up
// later as missing keys. In a test that expects a rejection, such a typo would pass unnoticed.
QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Taking the object by value keeps the shared fixtures intact: `remove` acts on the copy alone.
QJsonObject without(QJsonObject object, const QString &key)
{
    object.remove(key);
    return object;
}

// `insert` replaces the value of a key that exists and adds one that doesn't, so this serves both
// for spoiling a required key and for supplying an optional one.
QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value)
{
    object.insert(key, value);
    return object;
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Valid baseline for the policy tests. The `extra` key belongs to no field: decoding must tolerate
// it, and writing must drop it.
const QJsonObject kPolicy = parse(R"({"status":"update_available","minimum_build":12,"latest_build":30,
    "minimum_api_version":2,"policy_version":"2026-03","update_url":"https://example.test/update","extra":[1]})");

// The two dates use different notations on purpose. 08:20 at +08:00 is 00:20 UTC, so the refresh
// moment lies eight hours and ten minutes before the expiry, not ten minutes.
const QJsonObject kCredential = parse(R"({"base_url":"https://gw.example.test/v1","api_key":"sk-managed",
    "model":"quill-fast","expires_at":"2026-03-01T08:30:00Z","refresh_after":"2026-03-01T08:20:00+08:00",
    "credential_id":"cred-1"})");

TEST(QuillvaneClientPolicy, DecodesEncodesAndRoundTrips)
{
    const auto policy = QuillvaneClientPolicy::fromJson(kPolicy);
    // The assertion has to stop the test here, since the lines below dereference the result.
    ASSERT_TRUE(policy.has_value()) << policy.error().message().toStdString();
    EXPECT_EQ(policy->status, QuillvaneClientPolicyStatus::updateAvailable);
    EXPECT_EQ(policy->minimumBuild, 12);
    EXPECT_EQ(policy->latestBuild, 30);
    EXPECT_EQ(policy->minimumAPIVersion, 2);
    EXPECT_EQ(policy->policyVersion, u"2026-03");
    EXPECT_EQ(policy->updateURL, QUrl(QStringLiteral("https://example.test/update")));

    const QJsonObject written = policy->toJson();
    EXPECT_EQ(written.value(u"status").toString(), u"update_available");
    EXPECT_EQ(written.value(u"update_url").toString(), u"https://example.test/update");
    EXPECT_FALSE(written.contains(u"extra"));
    // This compares two results, not two bare policies, so a failed second decode also counts as a
    // mismatch.
    EXPECT_EQ(QuillvaneClientPolicy::fromJson(written), policy);

    // Percent-encoded URLs are written back encoded, so the copy kept in the
    // keychain reads back.
    const auto encoded = QuillvaneClientPolicy::fromJson(
        with(kPolicy, u"update_url"_qs, u"https://example.test/caf%C3%A9?v=a%20b"_qs));
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(encoded->toJson().value(u"update_url").toString(), u"https://example.test/caf%C3%A9?v=a%20b");
    EXPECT_EQ(QuillvaneClientPolicy::fromJson(encoded->toJson()), encoded);
}

// One bad key must fail the whole decode instead of leaving a default in its field. The cases
// cover an unknown status, null, absent keys, wrong types, a URL with an unclosed IPv6 bracket,
// and a build number with a fraction. The number 12 is accepted, but the string "12" is not
// converted.
TEST(QuillvaneClientPolicy, FailsAsAWholeOnBadRequiredKeys)
{
    const QList<QJsonObject> bad = {
        with(kPolicy, u"status"_qs, u"deprecated"_qs),
        with(kPolicy, u"status"_qs, QJsonValue::Null),
        without(kPolicy, u"update_url"_qs),
        with(kPolicy, u"update_url"_qs, 42),
        with(kPolicy, u"update_url"_qs, u"http://[::1"_qs),
        with(kPolicy, u"minimum_build"_qs, 1.5),
        with(kPolicy, u"minimum_build"_qs, u"12"_qs),
        without(kPolicy, u"policy_version"_qs),
    };
    for (const QJsonObject &object : bad)
        EXPECT_FALSE(QuillvaneClientPolicy::fromJson(object).has_value()) << QJsonDocument(object).toJson().toStdString();
}

// Error text may end up where the payload should not, so it has to identify the failing key
// without quoting what the key held.
TEST(QuillvaneClientPolicy, DecodeErrorNamesTheKeyNotTheValue)
{
    const auto result = QuillvaneClientPolicy::fromJson(with(kPolicy, u"status"_qs, u"secret-value"_qs), u"policy"_qs);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().path.contains(u"status"));
    EXPECT_FALSE(result.error().message().contains(u"secret-value"));
}

TEST(QuillvaneClientPolicy, EqualityCoversEveryField)
{
    const QuillvaneClientPolicy base = *QuillvaneClientPolicy::fromJson(kPolicy);
    QuillvaneClientPolicy other = base;
    EXPECT_EQ(base, other);
    other.updateURL = QUrl(QStringLiteral("https://example.test/other"));
    EXPECT_NE(base, other);
    // Starting again from `base` isolates the next difference. Without the reset, the changed URL
    // would keep the two unequal and hide a comparison that skips `policyVersion`.
    other = base;
    other.policyVersion = QStringLiteral("2026-04");
    EXPECT_NE(base, other);
    other = base;
    other.status = QuillvaneClientPolicyStatus::updateRequired;
    EXPECT_NE(base, other);
}

TEST(QuillvaneWalletSummary, DecodesStatusesAndRejectsOthers)
{
    // A negative balance is valid input, and the unknown key `x` is ignored.
    const QJsonObject wallet = parse(R"({"ledger_revision":7,"balance_credits":-20,"wallet_status":"overdrawn","x":1})");
    const auto decoded = QuillvaneWalletSummary::fromJson(wallet);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, (QuillvaneWalletSummary{7, -20, QuillvaneWalletStatus::overdrawn}));
    EXPECT_EQ(QuillvaneWalletSummary::fromJson(decoded->toJson()), decoded);

    // The balance stays at -20 in these cases, so decoding does not check the status against the
    // amount.
    for (const char *status : {"available", "empty"})
        EXPECT_TRUE(QuillvaneWalletSummary::fromJson(with(wallet, u"wallet_status"_qs, QString::fromLatin1(status))));
    // Matching is case-sensitive, so `Available` is as unknown as `frozen`.
    for (const QJsonValue &status : {QJsonValue(u"frozen"_qs), QJsonValue(u"Available"_qs), QJsonValue(3)})
        EXPECT_FALSE(QuillvaneWalletSummary::fromJson(with(wallet, u"wallet_status"_qs, status)));
    EXPECT_FALSE(QuillvaneWalletSummary::fromJson(without(wallet, u"ledger_revision"_qs)));
}

TEST(ManagedInferenceCredential, ReadsDatesWithZOrOffsetAndWritesUtc)
{
    const auto credential = ManagedInferenceCredential::fromJson(kCredential);
    ASSERT_TRUE(credential.has_value()) << credential.error().message().toStdString();
    // QDateTime equality compares instants, whatever the notation. The written strings are
    // therefore checked separately below to prove that the output is in UTC.
    EXPECT_EQ(credential->expiresAt, utc(2026, 3, 1, 8, 30, 0));
    EXPECT_EQ(credential->refreshAfter, utc(2026, 3, 1, 0, 20, 0));
    EXPECT_EQ(credential->credentialID, u"cred-1");

    const QJsonObject written = credential->toJson();
    EXPECT_EQ(written.value(u"expires_at").toString(), u"2026-03-01T08:30:00Z");
    EXPECT_EQ(written.value(u"refresh_after").toString(), u"2026-03-01T00:20:00Z");
    EXPECT_EQ(ManagedInferenceCredential::fromJson(written), credential);
}

// The accepted form is whole seconds with a zone. The number 1772353800 is the very instant of the
// fixture's expiry, 08:30 UTC, as Unix seconds, so it is refused for its type and not its value.
TEST(ManagedInferenceCredential, RejectsMalformedDatesAndMissingKeys)
{
    const QList<QJsonObject> bad = {
        with(kCredential, u"expires_at"_qs, u"2026-03-01T08:30:00.250Z"_qs),
        with(kCredential, u"expires_at"_qs, u"2026-03-01T08:30:00"_qs),
        with(kCredential, u"expires_at"_qs, u"2026-03-01"_qs),
        with(kCredential, u"expires_at"_qs, 1772353800),
        without(kCredential, u"credential_id"_qs),
        with(kCredential, u"api_key"_qs, QJsonValue::Null),
    };
    for (const QJsonObject &object : bad)
        EXPECT_FALSE(ManagedInferenceCredential::fromJson(object).has_value())
            << QJsonDocument(object).toJson().toStdString();
}

// An issue reads the credential and the optional refresh token from one flat object. The
// credential decides whether the decode succeeds.
TEST(ManagedCredentialIssue, RefreshTokenPartIsOptionalAndNeverFailsTheIssue)
{
    const auto plain = ManagedCredentialIssue::fromJson(kCredential);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->credential, *ManagedInferenceCredential::fromJson(kCredential));
    EXPECT_FALSE(plain->renewedRefreshToken.has_value());

    QJsonObject renewed = with(kCredential, u"refresh_token"_qs, u"rt-1"_qs);
    renewed.insert(u"refresh_token_expires_at"_qs, u"2026-04-01T00:00:00Z"_qs);
    const auto withToken = ManagedCredentialIssue::fromJson(renewed);
    ASSERT_TRUE(withToken.has_value());
    EXPECT_EQ(withToken->renewedRefreshToken, (ManagedRefreshToken{u"rt-1"_qs, utc(2026, 4, 1, 0, 0, 0)}));

    // The token needs both a string and a readable expiry. If either half is bad, the token is
    // dropped and the credential is still delivered.
    for (const QJsonObject &object : {with(renewed, u"refresh_token_expires_at"_qs, u"next month"_qs),
                                      without(renewed, u"refresh_token_expires_at"_qs),
                                      with(renewed, u"refresh_token"_qs, 5)}) {
        const auto issue = ManagedCredentialIssue::fromJson(object);
        ASSERT_TRUE(issue.has_value());
        EXPECT_FALSE(issue->renewedRefreshToken.has_value());
    }

    // The reverse does not hold: a good token cannot rescue an incomplete credential.
    EXPECT_FALSE(ManagedCredentialIssue::fromJson(without(renewed, u"credential_id"_qs)).has_value());
}

TEST(ManagedRefreshToken, RoundTripsUnderItsOwnKeys)
{
    const ManagedRefreshToken token{u"rt-9"_qs, utc(2027, 1, 2, 3, 4, 5)};
    const QJsonObject written = token.toJson();
    EXPECT_EQ(written, parse(R"({"refresh_token":"rt-9","refresh_token_expires_at":"2027-01-02T03:04:05Z"})"));
    EXPECT_EQ(ManagedRefreshToken::fromJson(written), token);
}

TEST(QuillvaneDeviceCodeGrant, OptionalCompleteUriAndRequiredInterval)
{
    const QJsonObject grant = parse(R"({"device_code":"dc","user_code":"ABCD-EFGH",
        "verification_uri":"https://example.test/device","expires_in":600,"interval":5})");
    const auto decoded = QuillvaneDeviceCodeGrant::fromJson(grant);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_FALSE(decoded->verificationUriComplete.has_value());
    EXPECT_EQ(decoded->interval, 5);
    // An absent value leaves its key out of the output instead of writing null.
    EXPECT_FALSE(decoded->toJson().contains(u"verification_uri_complete"));

    // Reading treats an explicit null like a missing key, which only an optional field allows.
    const auto nullComplete = QuillvaneDeviceCodeGrant::fromJson(with(grant, u"verification_uri_complete"_qs, QJsonValue::Null));
    ASSERT_TRUE(nullComplete.has_value());
    EXPECT_FALSE(nullComplete->verificationUriComplete.has_value());

    const auto complete = QuillvaneDeviceCodeGrant::fromJson(
        with(grant, u"verification_uri_complete"_qs, u"https://example.test/device?code=ABCD"_qs));
    ASSERT_TRUE(complete.has_value());
    EXPECT_EQ(QuillvaneDeviceCodeGrant::fromJson(complete->toJson()), complete);

    EXPECT_FALSE(QuillvaneDeviceCodeGrant::fromJson(without(grant, u"interval"_qs)).has_value());
    EXPECT_FALSE(QuillvaneDeviceCodeGrant::fromJson(with(grant, u"expires_in"_qs, u"600"_qs)).has_value());
}

TEST(QuillvaneNativeSession, UserIDIsOptionalAndSpelledExactly)
{
    const auto session = QuillvaneNativeSession::fromJson(parse(R"({"token":"tok","email":"a@example.test"})"));
    ASSERT_TRUE(session.has_value());
    EXPECT_FALSE(session->userID.has_value());
    EXPECT_EQ(session->toJson(), parse(R"({"token":"tok","email":"a@example.test"})"));

    // `userId` is not `userID`. The misspelled key counts as unknown, so the field stays empty and
    // the decode still succeeds.
    const auto lowerCase = QuillvaneNativeSession::fromJson(parse(R"({"token":"tok","email":"e","userId":"u1"})"));
    ASSERT_TRUE(lowerCase.has_value());
    EXPECT_FALSE(lowerCase->userID.has_value());

    const QuillvaneNativeSession full{u"tok"_qs, u"e"_qs, u"u1"_qs};
    EXPECT_EQ(full.toJson().value(u"userID").toString(), u"u1");
    EXPECT_EQ(QuillvaneNativeSession::fromJson(full.toJson()), full);
    EXPECT_FALSE(QuillvaneNativeSession::fromJson(parse(R"({"email":"e"})")).has_value());
}

TEST(QuillvaneDeviceIdentity, RoundTrips)
{
    const QuillvaneDeviceIdentity identity{u"3f2b9c1e-0000-4000-8000-000000000001"_qs};
    EXPECT_EQ(identity.toJson(), parse(R"({"id":"3f2b9c1e-0000-4000-8000-000000000001"})"));
    EXPECT_EQ(QuillvaneDeviceIdentity::fromJson(identity.toJson()), identity);
    // The id must be a JSON string; a number is not turned into text.
    EXPECT_FALSE(QuillvaneDeviceIdentity::fromJson(parse(R"({"id":7})")).has_value());
}

TEST(QuillvaneEnumerations, RawValuesRoundTrip)
{
    for (auto platform : {QuillvaneClientPlatform::ios, QuillvaneClientPlatform::ipados, QuillvaneClientPlatform::macos})
        EXPECT_EQ(fromRawValue<QuillvaneClientPlatform>(rawValue(platform)), platform);
    // The loop above would pass with any distinct raw strings, so the literal pins the actual
    // spelling.
    EXPECT_EQ(rawValue(QuillvaneClientPlatform::macos), u"macos");
    EXPECT_FALSE(fromRawValue<QuillvaneClientPlatform>(u"linux"_qs).has_value());
    EXPECT_EQ(rawValue(QuillvaneClientPolicyStatus::updateRequired), u"update_required");
    // Only the raw string is recognised, not the enumerator's own name.
    EXPECT_FALSE(fromRawValue<QuillvaneClientPolicyStatus>(u"updateRequired"_qs).has_value());
}

// A server error is described by its message, or by its code when the message is empty or left
// out: with status 503 and no message, the text is `http_503`.
TEST(QuillvaneControlPlaneError, Descriptions)
{
    struct Case {
        QuillvaneControlPlaneError error;
        QString description;
    };
    const QList<Case> cases = {
        {QuillvaneControlPlaneError::keychain(-25300), u"Secure storage failed (-25300)."_qs},
        {QuillvaneControlPlaneError::server(503, u"http_503"_qs, u""_qs), u"http_503"_qs},
        {QuillvaneControlPlaneError::server(503, u"http_503"_qs), u"http_503"_qs},
        {QuillvaneControlPlaneError::server(401, u"unauthorized"_qs, u"请先登录。"_qs), u"请先登录。"_qs},
        {QuillvaneControlPlaneError::invalidBuild(), u"The app build number is invalid."_qs},
        {QuillvaneControlPlaneError::invalidResponse(), u"The server returned an invalid response."_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.error.description(), c.description);
    EXPECT_TRUE(QuillvaneControlPlaneError::server(401, u"x"_qs).isServer(401));
    // The kind of error counts as well as the number, so a keychain status that happens to be 401
    // is not mistaken for an HTTP 401.
    EXPECT_FALSE(QuillvaneControlPlaneError::keychain(401).isServer(401));
}

} // namespace
} // namespace quill
