#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quill::encoding {

// A new random UUID in lower case ("3f2b...-...").
QString lowercaseUuid();

// Strict standard Base64 (with padding; no white space, no URL alphabet, no
// set bits after the last byte: only the canonical encoding decodes).
std::optional<QByteArray> decodeBase64(const QByteArray &text);
// Strict Base64url (URL alphabet; padding optional but, when present, correct;
// canonical like decodeBase64).
std::optional<QByteArray> decodeBase64Url(const QByteArray &text);
QByteArray encodeBase64(const QByteArray &bytes);
QByteArray encodeBase64Url(const QByteArray &bytes); // without padding

// SHA-256 of the bytes as 64 lower-case hex digits.
QString sha256Hex(const QByteArray &bytes);

} // namespace quill::encoding
