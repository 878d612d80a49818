// The AI client's readers on any service answer: both answer formats, the
// error envelope, the Server-Timing field and the reasoning strip. Besides
// "no crash": an unreadable envelope keeps only the raw body, a described
// refusal stays bounded however long the body, and the strip only ever cuts
// a prefix and leaves nothing more to cut.
#include "fuzz/support/FuzzInput.h"
#include "shared/engine/AIWireFormat.h"
#include "shared/engine/NetworkTimingSnapshot.h"
#include "shared/engine/OpenAIClientError.h"
#include "shared/engine/ReasoningBlockStrip.h"

#include <cstdint>

using namespace quill;

namespace {

void check(bool holds, const char *property)
{
    if (!holds)
        fuzz::fail(QStringLiteral("aiwire"), QString::fromLatin1(property));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    if (const auto responses = ResponsesResponse::decode(body))
        (void)responses->text();
    if (const auto chat = ChatResponse::decode(body))
        (void)chat->text();

    const APIServiceError error = parseAPIServiceError(body);
    if (error.rawBody)
        check(!error.code && !error.message && !error.parameter && !error.requestID && !error.type,
              "a raw body comes alone");
    const QString description = httpStatusDescription(500, error);
    check(description.size() <= 64 + 3 * kMaxServiceTextLength, "a described refusal is bounded");
    (void)shouldRefreshManagedCredential(402, error);

    (void)gatewayDurationFromServerTiming(HttpHeaders{{"Server-Timing", body}});

    const QString text = fuzz::text(data, size);
    if (const RegexResult<QString> stripped = stripLeadingReasoningBlocks(text)) {
        check(text.endsWith(*stripped), "the strip cuts a prefix only");
        const RegexResult<QString> again = stripLeadingReasoningBlocks(*stripped);
        check(!again || *again == *stripped, "the strip leaves nothing more to cut");
    }
    return 0;
}
