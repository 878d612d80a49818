/*
 * Tests the way from a service's error body to the text and decisions drawn from it. A body is
 * parsed into an APIServiceError, from its envelope or as raw text, and that value then feeds the
 * bounded HTTP description, the English text of each client error and the choice to refresh the
 * managed credential. The tests call each stage on its own with hand-made values.
 */
#include "shared/engine/OpenAIClientError.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using Kind = OpenAIClientError::Kind;

// An argument of nullopt leaves the field absent, which is not the same as an empty string; the
// description test below passes both.
APIServiceError serviceError(std::optional<QString> code, std::optional<QString> message,
                             std::optional<QString> rawBody = {}, std::optional<QString> requestID = {})
{
    APIServiceError e;
    e.code = std::move(code);
    e.message = std::move(message);
    e.rawBody = std::move(rawBody);
    e.requestID = std::move(requestID);
    return e;
}

TEST(OpenAIClientErrorTest, ParsesTheErrorEnvelopeOrKeepsTheRawBody)
{
    APIServiceError codeAndParam;
    codeAndParam.code = "bad";
    codeAndParam.parameter = "max_tokens";
    APIServiceError messageOnly;
    messageOnly.message = "m";
    // Stays without any field on purpose: a body that is not valid UTF-8 cannot be kept as text,
    // so nothing of it survives parsing.
    APIServiceError raw;

    struct Case {
        const char *name;
        QByteArray body;
        APIServiceError expected;
    };
    // Builds the result for a body that does not fit the envelope, with the whole body as raw
    // text. A single field of the wrong type is enough for this: with the numeric code 400, the
    // valid message beside it is not extracted either. An empty body gives a raw body that is
    // present but empty.
    const auto rawOf = [](const char *text) {
        APIServiceError e;
        e.rawBody = QString::fromUtf8(text);
        return e;
    };
    const Case cases[] = {
        {"code and param", R"({"error":{"code":"bad","param":"max_tokens"}})", codeAndParam},
        {"message only, nulls absent", R"({"error":{"message":"m","type":null}})", messageOnly},
        {"numeric code", R"({"error":{"code":400,"message":"m"}})", rawOf(R"({"error":{"code":400,"message":"m"}})")},
        {"null error", R"({"error":null})", rawOf(R"({"error":null})")},
        {"no error key", R"({"detail":"x"})", rawOf(R"({"detail":"x"})")},
        {"html", "<html>oops</html>", rawOf("<html>oops</html>")},
        {"empty body", "", rawOf("")},
        {"not UTF-8", QByteArray("\xff\xfe broken", 9), raw},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseAPIServiceError(c.body), c.expected);
    }
}

TEST(OpenAIClientErrorTest, HttpStatusDescription)
{
    // The parts are joined in a fixed order, with the request ID last, and the parameter is not
    // involved.
    EXPECT_EQ(httpStatusDescription(429, serviceError("rate_limit", "Too many requests", {}, "r1")),
              "OpenAI-compatible HTTP 429: rate_limit: Too many requests: request id: r1");
    EXPECT_EQ(httpStatusDescription(500, {}), "OpenAI-compatible HTTP 500");
    // Empty strings are skipped as if absent, so no stray separators appear, and the raw body
    // steps in when neither code nor message has text.
    EXPECT_EQ(httpStatusDescription(502, serviceError("", "", "<html>bad gateway</html>", "")),
              "OpenAI-compatible HTTP 502: <html>bad gateway</html>");
}

TEST(OpenAIClientErrorTest, LongServiceTextIsCutTo512Characters)
{
    const QString hostile(5000, u'x');
    const QString description = httpStatusDescription(500, serviceError({}, {}, hostile));
    // The limit applies to the service's text alone; the status prefix comes on top of the 512
    // characters.
    EXPECT_EQ(description, "OpenAI-compatible HTTP 500: " + QString(512, u'x'));
    // A cut never leaves half of a surrogate pair behind.
    const QString emoji = QString(511, u'a') + QStringLiteral("😀tail");
    // Length is counted in UTF-16 units. The emoji takes units 512 and 513, so a plain cut at 512
    // would keep its first half; the result therefore ends after the 511 letters.
    EXPECT_EQ(boundedServiceText(emoji), QString(511, u'a'));
}

TEST(OpenAIClientErrorTest, EnglishDescriptions)
{
    APIServiceError e = serviceError("expired", {});
    // The managed credential error takes no status, and its text names HTTP 401. The Base URL is
    // quoted with its surrounding spaces, which is why two spaces follow the colon. An empty issue
    // list still ends in a full stop, and unsafe output created through of() gets the reasoning
    // markup text.
    const struct {
        OpenAIClientError error;
        QString description;
    } cases[] = {
        {OpenAIClientError::managedCredentialUnavailable(e),
         "The gateway rejected the managed access credential: OpenAI-compatible HTTP 401: expired"},
        {OpenAIClientError::expiredAPIKey(QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC)),
         "API key expired at 2026-03-01T08:00:00Z. Create a new text API key."},
        {OpenAIClientError::invalidBaseURL(" ark.example "), "Base URL is invalid:  ark.example "},
        {OpenAIClientError::httpStatus(404, {}), "OpenAI-compatible HTTP 404"},
        {OpenAIClientError::invalidConversion({"a", "polish.b"}), "The model output failed conversion validation: a, polish.b."},
        {OpenAIClientError::invalidConversion({}), "The model output failed conversion validation: ."},
        {OpenAIClientError::of(Kind::consentRequired), "AI data processing permission is required."},
        {OpenAIClientError::of(Kind::missingAPIKey), "API key is missing."},
        {OpenAIClientError::of(Kind::emptyResponse), "The model returned an empty message."},
        {OpenAIClientError::of(Kind::unsafeModelOutput), "The model returned internal reasoning markup instead of answer text."},
        {OpenAIClientError::unsafeModelOutput(OpenAIClientError::UnsafeOutput::bidiControl),
         "The model's answer holds a bidirectional embedding, override or isolate control."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.error.errorDescription(), c.description);
}

TEST(OpenAIClientErrorTest, WhenTheManagedCredentialIsRefreshed)
{
    // 401 refreshes even with an empty error. 400, 402 and 429 do so only when "budget" occurs in
    // the code, message or raw body, in any case and even inside a word such as "overbudgeted".
    // 403 and 500 do not refresh despite the word, so this rule is narrower than the one for the
    // usage message, which also accepts a 503.
    const struct {
        int status;
        APIServiceError error;
        bool refresh;
    } cases[] = {
        {401, {}, true},
        {400, {}, false},
        {403, serviceError({}, "budget exceeded"), false},
        {429, serviceError("overbudgeted", {}), true},
        {402, serviceError({}, "Your BUDGET is spent"), true},
        {400, serviceError({}, {}, "budget"), true},
        {402, serviceError({}, "payment required"), false},
        {500, serviceError({}, "budget"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shouldRefreshManagedCredential(c.status, c.error), c.refresh) << c.status;
}

} // namespace
} // namespace quill
