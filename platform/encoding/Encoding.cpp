#include "Encoding.h"

#include <QCryptographicHash>
#include <QUuid>

namespace quill::encoding {

namespace {

bool isAlphanumeric(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Length of `text` without its trailing "=" (at most two), or -1 when the
// padding is longer or the rest holds a character outside the alphabet.
qsizetype unpaddedLength(const QByteArray &text, char extra62, char extra63)
{
    qsizetype length = text.size();
    while (length > 0 && text[length - 1] == '=' && text.size() - length < 2)
        --length;
    for (qsizetype i = 0; i < length; ++i) {
        const char c = text[i];
        if (!isAlphanumeric(c) && c != extra62 && c != extra63)
            return -1;
    }
    return length;
}

std::optional<QByteArray> decode(const QByteArray &text, QByteArray::Base64Options alphabet)
{
    const QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(text, alphabet | QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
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
    // Qt alone accepts missing padding; the standard form always pads to
    // whole groups of four.
    const qsizetype length = unpaddedLength(text, '+', '/');
    if (length < 0 || text.size() % 4 != 0 || length % 4 == 1)
        return std::nullopt;
    return decode(text, QByteArray::Base64Encoding);
}

std::optional<QByteArray> decodeBase64Url(const QByteArray &text)
{
    const qsizetype length = unpaddedLength(text, '-', '_');
    if (length < 0 || length % 4 == 1)
        return std::nullopt;
    // Padding may be left out, but what is there must complete the last group.
    if (length != text.size() && text.size() % 4 != 0)
        return std::nullopt;
    return decode(text, QByteArray::Base64UrlEncoding);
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
