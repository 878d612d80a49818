// Strict Base64 and Base64url on any bytes. Only the one canonical text of
// some bytes decodes, so whatever decodes must encode back to the same text;
// and any bytes, encoded, decode back to themselves.
#include "fuzz/support/FuzzInput.h"
#include "platform/encoding/Encoding.h"

#include <cstdint>

using namespace quill;

namespace {

void check(bool holds, const char *property)
{
    if (!holds)
        fuzz::fail(QStringLiteral("base64"), QString::fromLatin1(property));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const auto decoded = encoding::decodeBase64(input))
        check(encoding::encodeBase64(*decoded) == input, "decoded standard text is the canonical encoding");
    if (const auto decoded = encoding::decodeBase64Url(input)) {
        QByteArray unpadded = input;
        while (unpadded.endsWith('='))
            unpadded.chop(1);
        check(encoding::encodeBase64Url(*decoded) == unpadded, "decoded URL text is the canonical encoding");
        check(input == unpadded || input.size() % 4 == 0, "URL padding, when present, completes the last group");
    }

    check(encoding::decodeBase64(encoding::encodeBase64(input)) == input, "standard encoding round-trips");
    check(encoding::decodeBase64Url(encoding::encodeBase64Url(input)) == input, "URL encoding round-trips");
    return 0;
}
