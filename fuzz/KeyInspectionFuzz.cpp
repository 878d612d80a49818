// Key inspection on any key text: a token whose payload segment may hold
// anything. An expiry it finds lies within the years 1 to 9999, blanks around
// the key change nothing, and the expiry sentence can be written in both
// languages at any distance from now.
#include "fuzz/support/FuzzInput.h"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString key = fuzz::text(data, size);
    const std::optional<APIKeyInspection> inspection = inspectAPIKeyExpiry(key);
    check(inspectAPIKeyExpiry(QStringLiteral(" \n") + key + QStringLiteral("\t ")) == inspection,
          "blanks around the key change nothing");
    if (!inspection)
        return 0;
    const QDateTime &expiry = inspection->expiresAt;
    check(expiry.isValid() && expiry.timeSpec() == Qt::UTC, "the expiry is a valid UTC date");
    check(expiry.date().year() >= 1 && expiry.date().year() <= 9999, "the expiry lies within the years 1 to 9999");

    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    for (bool chinese : {false, true})
        check(!inspection->expiryMessage(TextPicker::fixed(chinese), now).isEmpty(), "the expiry sentence is written");
    return 0;
}
