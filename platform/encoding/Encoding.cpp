#include "Encoding.h"

#include <QCryptographicHash>
#include <QUuid>

namespace quill::encoding {

namespace {

// Decodes `text` only when it is the one canonical encoding of its bytes: Qt
// alone accepts missing padding and non-zero bits after the last byte ("QR=="
// would read as "A"), so the result must encode back to the same text.
std::optional<QByteArray> decodeCanonical(const QByteArray &text, QByteArray::Base64Options options)
{
    const QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(text, options | QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok || result.decoded.toBase64(options) != text)
        return std::nullopt;
    return result.decoded;
}

} // namespace

QString lowercaseUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

std::optional<QByteArray> decodeBase64(const QByteArray &text)
{
    return decodeCanonical(text, QByteArray::Base64Encoding);
}

std::optional<QByteArray> decodeBase64Url(const QByteArray &text)
{
    // Padding may be left out, but what is there must complete the last group.
    const QByteArray::Base64Options padding =
        text.endsWith('=') ? QByteArray::KeepTrailingEquals : QByteArray::OmitTrailingEquals;
    return decodeCanonical(text, QByteArray::Base64UrlEncoding | padding);
}

QByteArray encodeBase64(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64Encoding);
}

QByteArray encodeBase64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace quill::encoding
