// Property test: texts built at random from what users paste into a text
// field must survive protection exactly, and no secret may leave in clear.
#include "tests/support/engine/ProtectionOracle.h"
#include "shared/engine/ProtectedConversionText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace quill {
namespace {

// One random input with the list of values hidden in it. Only the value itself is listed: for a
// password line the label may stay readable, and for a key block only the body between the BEGIN
// and END lines counts.
struct GeneratedText {
    QString text;
    QStringList secrets; // what must never appear in the request text
};

class TextGenerator {
public:
    // One engine serves all draws, so the texts depend on the seed and on each draw before them.
    // Adding a choice to any list changes the texts that follow.
    explicit TextGenerator(std::uint32_t seed) : m_random(seed) {}

    GeneratedText next()
    {
        GeneratedText generated;
        const int pieces = between(1, 30);
        for (int i = 0; i < pieces; ++i) {
            // Separators stand only between pieces, so a text can begin or end directly with a
            // link, a code mark or a secret.
            if (i > 0)
                generated.text += pick({" ", "\n", "\r\n", ", ", "。", "\t", "  ", "！", "，"});
            generated.text += piece(generated.secrets);
        }
        return generated;
    }

private:
    // Both ends are included, and low must not exceed high: the standard distribution requires it.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    // Needs at least one choice; an empty list would ask for a number from 0 to -1.
    QString pick(std::initializer_list<QString> choices)
    {
        return *(choices.begin() + between(0, int(choices.size()) - 1));
    }

    // The length is drawn once, from low to high inclusive, before the characters are.
    QString run(const char *alphabet, int low, int high)
    {
        const int size = int(std::strlen(alphabet));
        QString text;
        for (int i = between(low, high); i > 0; --i)
            text += QChar(alphabet[between(0, size - 1)]);
        return text;
    }

    // Adds the bare value to the list and returns it as a user would write it: alone, in a key
    // block or behind a label.
    QString secret(QStringList &secrets)
    {
        static const char *const keyChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
        static const char *const alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        QString value;
        QString written;
        switch (between(0, 3)) {
        case 0:
            // The last character is drawn from the plain letters and digits, so a key never ends
            // in "-" or "_". After the prefix come at least 8 + 1 characters.
            value = "sk-" + pick({"", "proj-"}) + run(keyChars, 8, 40) + run(alnum, 1, 1);
            written = value;
            break;
        case 1:
            value = "AIza" + run(keyChars, 20, 35) + run(alnum, 1, 1);
            written = value;
            break;
        case 2: {
            const QString label = pick({"PRIVATE KEY", "ENCRYPTED PRIVATE KEY", "RSA PRIVATE KEY", "DSA PRIVATE KEY",
                                        "EC PRIVATE KEY", "OPENSSH PRIVATE KEY", "PGP PRIVATE KEY BLOCK"});
            value = run("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", 16, 64);
            written = "-----BEGIN " + label + "-----\n" + value + "\n-----END " + label + "-----";
            break;
        }
        default:
            // These values have no telling prefix and may hold punctuation, so only the label and
            // the separator before them mark them as secret.
            value = run("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%^&*", 8, 20);
            written = pick({"password", "api_key", "Access Token", "密码", "client-secret", "'token'", "PIN",
                            "DB_PASSWORD", "spring.datasource.password", "aws_secret_access_key", "export GITHUB_TOKEN"})
                      + pick({": ", "=", "：", " = "}) + value;
            break;
        }
        secrets.append(value);
        return written;
    }

    // Eleven kinds with equal chance, of which only the last adds to the secrets.
    QString piece(QStringList &secrets)
    {
        // Next to ordinary words and links there is input that is easy to mishandle: unclosed code
        // marks, halves of links, text that looks like a token, and lone surrogates, which are not
        // valid UTF-16.
        switch (between(0, 10)) {
        case 0:
            return pick({"nihao", "wo xiang q", "beijing", "zhongguo", "shijie", "jintian tianqi hen hao", "xie xie"});
        case 1:
            return pick({"你好", "世界", "我想去北京", "今天天气很好", "谢谢"});
        case 2:
            return pick({"https://", "http://", "www.", "HTTPS://"}) + pick({"example.com", "a.example.org:8080"})
                   + pick({"", "/path/to", "/a_b-c?q=1&x=%20", "/#frag"}) + pick({"", ".", ",", "!", "?", ";", ":", "。", ")"});
        case 3:
            return pick({"`x = 1`", "``a`b``", "```\nlet a = 1\n```", "~~~\ncode\n~~~", "`unclosed", "~~two~~",
                         "````\nfour\n````", "```js\nconsole.log(1)\n```"});
        case 4:
            return pick({"ann.lee+q@mail.example.org", "x@y.co", "bad@host", "@alone"});
        case 5:
            return pick({"/usr/local/bin", "~/docs/a.txt", "../src/main.cpp", "C:\\Users\\ann\\file.txt", "/single",
                         "./a/b"});
        case 6:
            return pick({"[see](#intro)", "[doc](https://x.example/a)", "[p](./a/b)", "[open](", "](x)"});
        case 7:
            return pick({"[[QUILLVANE_PROTECTED_0_URL_0]]", "[[QUILLVANE_PROTECTED_1_", "[[QUILLVANE_PROTECTED_0_3]]",
                         "[[QUILLVANE_PROTECTED_", "[[QUILLVANE_PROTECTED_2_SECRET_1]]"});
        case 8:
            return pick({"😀", "👩‍💻", "🇨🇳", QString(QChar(0xD83D)), QString(QChar(0xDE00)), "e\u0301"});
        case 9:
            return pick({"# Title", "- item", "> quote", "1. first", "3.5%", "¥100", "2024-01-02"});
        default:
            return secret(secrets);
        }
    }

    std::mt19937 m_random;
};

TEST(ProtectionRoundTripTest, GeneratedTextsRestoreExactlyAndHideEverySecret)
{
    // A fixed seed lets a failing round be repeated with the same build. Another standard library
    // may draw other texts, since the standard leaves the distribution's algorithm open.
    TextGenerator generator(20240611);
    for (int i = 0; i < 500; ++i) {
        const GeneratedText generated = generator.next();
        // Rounds 0, 3, 6 and so on bring a second text, 167 of the 500. Its own secrets are not
        // kept, so the loop below checks those of the main text only.
        const QString other = i % 3 == 0 ? generator.next().text : QString();
        SCOPED_TRACE(i);
        // This has to stop the test on failure, because p is dereferenced from here on.
        const auto p = ProtectedConversionText::make(generated.text, other);
        ASSERT_TRUE(p.has_value());
        // Holds a description only when something is wrong. It is dereferenced in the message,
        // which is evaluated only if the expectation fails.
        const auto fault = test::protectionFault(generated.text, other);
        EXPECT_FALSE(fault) << fault->toStdString();
        for (const QString &secret : generated.secrets) {
            EXPECT_FALSE(p->requestText.contains(secret)) << "secret in clear";
        }
        // Checked one way only: a text with a generated secret must be flagged, while one without
        // may be flagged too.
        EXPECT_TRUE(generated.secrets.isEmpty() || p->containsSensitiveContent);
        // The nonce keeps every token apart from both texts.
        for (const auto &entry : p->entries) {
            // A text can already contain "[[QUILLVANE_PROTECTED_0_URL_0]]" as typed, so a token
            // spelled the same could not be told from it on restoring.
            EXPECT_FALSE(generated.text.contains(entry.token) || other.contains(entry.token));
        }
        // Ends at the first bad round and prints its text once, which the checks above leave out.
        if (testing::Test::HasFailure())
            FAIL() << "text: " << generated.text.toStdString();
    }
}

} // namespace
} // namespace quill
