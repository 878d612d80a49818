#pragma once

#include "fuzz/support/FuzzInput.h"
#include "platform/json/Json.h"

#include <QJsonObject>

namespace quill::fuzz {

// Decodes `object` as T; when that succeeds, the record written as JSON text
// and read back must decode to the same record.
template<class T>
void checkRoundTrip(const QJsonObject &object, const QString &target, const char *record)
{
    const json::Decoded<T> decoded = T::fromJson(object);
    if (!decoded)
        return;
    const json::Decoded<QJsonObject> written = json::parseObject(json::encode(decoded->toJson()));
    const json::Decoded<T> again = written ? T::fromJson(*written) : std::unexpected(written.error());
    if (!again || !(*again == *decoded))
        fail(target, QStringLiteral("%1: decode, encode, decode gives the same record").arg(QLatin1String(record)));
}

} // namespace quill::fuzz
