/*
 * Pins the text forms that the encoding helpers give and accept: a SHA-256 digest in hex, fresh
 * UUIDs, and Base64 in its standard and URL alphabets. The decoders answer with an optional, so a
 * refused text (nullopt) stays distinct from an empty text, which decodes to no bytes. Two tables
 * list accepted and refused texts, and the last test sends bytes of growing length through encoder
 * and decoder, so that the two must agree. The tests share no state and need no order.
 */
#include "platform/encoding/Encoding.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quill::encoding {
namespace {

TEST(EncodingTest, Sha256IsLowerCaseHex)
{
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(EncodingTest, UuidsAreNewAndLowerCase)
{
    const QString a = lowercaseUuid();
    const QString b = lowercaseUuid();
    // The 4 that opens the third group marks a random UUID, and 8, 9, a or b at the start of the
    // fourth is its variant. The classes hold a-f alone, so a single upper-case digit fails the
    // match.
    const QRegularExpression form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b);
}

TEST(EncodingTest, DecodesStandardBase64Strictly)
{
    // Why QR== is refused: Q is 010000 and R is 010001, so the first eight bits give 01000001 (A)
    // and 0001 is left over. QQ== leaves 0000 and passes.
    const struct {
        QByteArray text;
        std::optional<QByteArray> decoded;
    } cases[] = {
        {"", QByteArray()},
        {"QQ==", QByteArray("A")},
        {"QUI=", QByteArray("AB")},
        {"QUJD", QByteArray("ABC")},
        {"+/8=", QByteArray("\xfb\xff")},
        {"QQ", std::nullopt},        // padding is required
        {"QQ=", std::nullopt},
        {"QUI", std::nullopt},
        {"QQ===", std::nullopt},
        {"Q===", std::nullopt},
        {"====", std::nullopt},
        {"Q", std::nullopt},
        {"QQ==QQ==", std::nullopt},  // padding only at the end
        {"QU I=", std::nullopt},     // no white space
        {"QUI=\n", std::nullopt},
        {"-_8=", std::nullopt},      // no URL alphabet
        {"QU*=", std::nullopt},
        {QByteArray("QQ\0=", 4), std::nullopt},
        {"QR==", std::nullopt},      // bits set after the last byte
        {"QUJ=", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(decodeBase64(c.text), c.decoded);
    }
}

TEST(EncodingTest, DecodesBase64UrlWithOptionalButCorrectPadding)
{
    const struct {
        QByteArray text;
        std::optional<QByteArray> decoded;
    } cases[] = {
        {"", QByteArray()},
        {"QQ", QByteArray("A")},
        {"QQ==", QByteArray("A")},
        {"QUI", QByteArray("AB")},
        {"QUI=", QByteArray("AB")},
        {"-_8", QByteArray("\xfb\xff")},
        {"QQ=", std::nullopt},        // padding present but short
        {"QUI==", std::nullopt},
        {"Q", std::nullopt},
        {"+/8=", std::nullopt},       // standard alphabet
        {"QQ==QQ", std::nullopt},
        {"Q Q", std::nullopt},
        {"eyJhbGciOiJIUzI1NiJ9", QByteArray(R"({"alg":"HS256"})")},
        {"QR", std::nullopt},         // bits set after the last byte
        {"QR==", std::nullopt},
        {"QUJ", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(decodeBase64Url(c.text), c.decoded);
    }
}

TEST(EncodingTest, EncodesAndRoundTripsEveryTailLength)
{
    QByteArray bytes;
    // Lengths 0 to 7 meet each remainder of a division by three, hence each padding length. The
    // byte is appended after the checks, so the first round takes the empty array.
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(decodeBase64(encodeBase64(bytes)), bytes);
        const QByteArray url = encodeBase64Url(bytes);
        EXPECT_FALSE(url.contains('='));
        EXPECT_EQ(decodeBase64Url(url), bytes);
        bytes.append(char(0xF8 + n)); // high bits reach the URL-only characters
    }
    EXPECT_EQ(encodeBase64("\xfb\xff"), "+/8=");
    EXPECT_EQ(encodeBase64Url("\xfb\xff"), "-_8");
}

} // namespace
} // namespace quill::encoding
