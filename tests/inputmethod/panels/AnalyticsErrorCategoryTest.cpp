/*
 * Pins the category string under which each kind of AI client failure is counted. A table pairs
 * failures with expected strings, and one loop passes them all to the mapping function.
 */
#include "inputmethod/panels/AnalyticsErrorCategory.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using Kind = OpenAIClientError::Kind;

// HTTP statuses are split by meaning: 402 has a category of its own, 401 and 403 count as
// authentication, while 429 and 500 share "provider". A cancelled request is "unknown", not
// "network", so it does not count as a connection problem.
TEST(AnalyticsErrorCategoryTest, EveryFailureHasItsCategory)
{
    const struct {
        const char *name;
        // Takes client errors, HTTP errors and JSON errors alike, so a single table can cover
        // them.
        AIClientFailure failure;
        const char *category;
    } cases[] = {
        {"402", OpenAIClientError::httpStatus(402, {}), "insufficient_credits"},
        {"500", OpenAIClientError::httpStatus(500, {}), "provider"},
        {"429", OpenAIClientError::httpStatus(429, {}), "provider"},
        {"401", OpenAIClientError::httpStatus(401, {}), "authentication"},
        {"403", OpenAIClientError::httpStatus(403, {}), "authentication"},
        {"time-out", HttpError{HttpErrorKind::timedOut, {}}, "network"},
        {"no connection", HttpError{HttpErrorKind::cannotConnect, {}}, "network"},
        {"TLS", HttpError{HttpErrorKind::tlsFailure, {}}, "network"},
        {"cancelled", HttpError{HttpErrorKind::cancelled, {}}, "unknown"},
        {"managed credential", OpenAIClientError::managedCredentialUnavailable({}), "authentication"},
        {"expired key", OpenAIClientError::expiredAPIKey({}), "authentication"},
        {"base URL", OpenAIClientError::invalidBaseURL({}), "configuration"},
        {"missing key", OpenAIClientError::of(Kind::missingAPIKey), "configuration"},
        {"consent", OpenAIClientError::of(Kind::consentRequired), "privacy"},
        {"invalid conversion", OpenAIClientError::invalidConversion({}), "invalid_output"},
        {"empty", OpenAIClientError::of(Kind::emptyResponse), "invalid_output"},
        {"unsafe", OpenAIClientError::of(Kind::unsafeModelOutput), "invalid_output"},
        {"answer that did not decode", json::DecodeError{"output", "wrong type"}, "unknown"},
        {"request that could not be written", JsonEncodeError{"input"}, "unknown"},
    };
    // The name is printed on a mismatch, and the loop goes on to the remaining rows.
    for (const auto &c : cases)
        EXPECT_EQ(analyticsErrorCategory(c.failure).toStdString(), c.category) << c.name;
}

} // namespace
} // namespace quill
