// Key inspection on any key text, and on a token whose payload is the input's
// bytes (so the claims' JSON is fuzzed without first having to be valid
// Base64url). An expiry it finds lies within the years 1 to 9999, blanks
// around the key change nothing, and the expiry sentence can be written in
// both languages at any distance from now.
#include "fuzz/support/FuzzInput.h"
#include "platform/encoding/Encoding.h"
#include "platform/locale/TextPicker.h"
#include "shared/settings/APIKeyInspection.h"

#include <cstdint>

using namespace quill;

namespace {

void check(bool holds, const char *property)
{
    if (!holds)
        fuzz::fail(QStringLiteral("key-inspection"), QString::fromLatin1(property));
}

void inspect(const QString &key)
{
    const std::optional<APIKeyInspection> inspection = inspectAPIKeyExpiry(key);
    check(inspectAPIKeyExpiry(QStringLiteral(" \n") + key + QStringLiteral("\t ")) == inspection,
          "blanks around the key change nothing");
    if (!inspection)
        return;
    const QDateTime &expiry = inspection->expiresAt;
    check(expiry.isValid() && expiry.timeSpec() == Qt::UTC, "the expiry is a valid UTC date");
    check(expiry.date().year() >= 1 && expiry.date().year() <= 9999, "the expiry lies within the years 1 to 9999");

    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    for (bool chinese : {false, true})
        check(!inspection->expiryMessage(TextPicker::fixed(chinese), now).isEmpty(), "the expiry sentence is written");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    inspect(fuzz::text(data, size));
    const QByteArray payload(reinterpret_cast<const char *>(data), qsizetype(size));
    inspect(QStringLiteral("e30.") + QString::fromLatin1(encoding::encodeBase64Url(payload)) + QStringLiteral(".c2ln"));
    return 0;
}
