#include "shared/engine/ProtectedConversionText.h"

#include "tests/support/engine/ProtectionOracle.h"
#include "tests/support/log/CapturingLogSink.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using Kind = ProtectedConversionText::Kind;

QString token(qsizetype nonce, Kind kind, qsizetype index)
{
    return ProtectedConversionText::token(nonce, kind, index);
}

ProtectedConversionText protect(const QString &text, const QString &other = {})
{
    auto protectedText = ProtectedConversionText::make(text, other);
    EXPECT_TRUE(protectedText.has_value());
    return protectedText.value_or(ProtectedConversionText{});
}

TEST(ProtectedConversionTextTest, TextWithoutCandidatesStaysAsItIs)
{
    const QString text = QStringLiteral("nihao shijie, 你好世界. a/b ~~x~~ @ www");
    EXPECT_EQ(protect(text), (ProtectedConversionText{text, false, {}}));
}

// Each text protects to the expected request text; the kinds and spans show
// the detectors, their classification and the overlap rules.
TEST(ProtectedConversionTextTest, ReplacesEachDetectedSpanByItsToken)
{
    const QString fence = QStringLiteral("```\nlet a = 1\n```");
    const struct {
        QString text;
        QString requestText;
        bool sensitive;
    } cases[] = {
        // URLs keep trailing punctuation outside; the host form needs "www.".
        {"see https://a.example/x=1. ok", "see " + token(0, Kind::url, 0) + ". ok", false},
        {"go www.example.com!", "go " + token(0, Kind::url, 0) + "!", false},
        {"Mail ann.lee+q@mail.example.org, now", "Mail " + token(0, Kind::email, 0) + ", now", false},
        // Paths need two segments; Windows paths a drive letter too.
        {"open /usr now", "open /usr now", false},
        {"open /usr/bin and ~/a/b and ../x/y", "open " + token(0, Kind::path, 0) + " and " + token(0, Kind::path, 1)
                                                   + " and " + token(0, Kind::path, 2), false},
        {"in C:\\Users or C:\\Users\\ann", "in C:\\Users or " + token(0, Kind::path, 0), false},
        {"a1/b/c", "a1/b/c", false}, // a path does not start inside a word
        // A Markdown link target that is no URL, address or path.
        {"[see](#intro)", "[see](" + token(0, Kind::link, 0) + ")", false},
        // Code spans: closed by a run of the same length, single runs on one line.
        {"run `ls -la` and ``a`b``", "run " + token(0, Kind::code, 0) + " and " + token(0, Kind::code, 1), false},
        {"half `open\nline` here", "half `open\nline` here", false},
        {"x " + fence + " y", "x " + token(0, Kind::code, 0) + " y", false},
        {"```a```` b ```", token(0, Kind::code, 0), false}, // the run of four is skipped whole
        {"~~~\ncode\n~~~", token(0, Kind::code, 0), false},
        // The value after a secret word, up to the end of the line.
        {"password: hunter2 ok\nnext", "password:" + token(0, Kind::secret, 0) + "\nnext", true},
        {"\"api_key\" = abc", "\"api_key\" =" + token(0, Kind::secret, 0), true},
        {"我的密码：abc123", "我的密码：" + token(0, Kind::secret, 0), true},
        {"passport: abc", "passport: abc", false},
        // Same range: the secret (priority 2) wins over the URL (priority 1).
        {"token=https://x.example/a", "token=" + token(0, Kind::secret, 0), true},
        // A key inside a code span: the earlier span wins, the flag stays.
        {"use `sk-abcDEF123` here", "use " + token(0, Kind::code, 0) + " here", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ProtectedConversionText p = protect(c.text);
        EXPECT_EQ(p.requestText, c.requestText);
        EXPECT_EQ(p.containsSensitiveContent, c.sensitive);
        EXPECT_EQ(p.restore(p.requestText), c.text);
    }
}

TEST(ProtectedConversionTextTest, FindsTheThreeSecretShapesAndNotTheirNearMisses)
{
    const QString pem = QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA0Z3VS5JJcds3\n"
                                       "-----END RSA PRIVATE KEY-----");
    const struct {
        QString text;
        QString secret; // empty: no secret is found
    } cases[] = {
        {"key sk-proj-Ab12_cd34-EF56 end", "sk-proj-Ab12_cd34-EF56"},
        {"key sk-abc123- end", "sk-abc123"}, // a word that ends in a hyphen stops before it
        {"(sk-A)", "sk-A"},
        {"key AIzaSyD-9tSrke72PouQMnMX-a7eZSW0jkFMBWY end", "AIzaSyD-9tSrke72PouQMnMX-a7eZSW0jkFMBWY"},
        {"x " + pem + " y", pem},
        {QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\n-----END OPENSSH PRIVATE KEY-----"),
         QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\n-----END OPENSSH PRIVATE KEY-----")},
        {QStringLiteral("-----BEGIN PGP PRIVATE KEY BLOCK-----\nlQ\n-----END PGP PRIVATE KEY BLOCK-----"),
         QStringLiteral("-----BEGIN PGP PRIVATE KEY BLOCK-----\nlQ\n-----END PGP PRIVATE KEY BLOCK-----")},
        {"task-force", {}},
        {"sk- alone", {}},
        {"sk--- only hyphens", {}},
        {"SK-ABC123 upper case", {}},
        {"xAIzaSyD9 glued", {}},
        {"AIza alone", {}},
        {QStringLiteral("-----BEGIN PUBLIC KEY-----\nMIIB\n-----END PUBLIC KEY-----"), {}},
        {QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\nMIIE\n-----END EC PRIVATE KEY-----"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ProtectedConversionText p = protect(c.text);
        EXPECT_EQ(p.containsSensitiveContent, !c.secret.isEmpty());
        if (c.secret.isEmpty())
            continue;
        EXPECT_FALSE(p.requestText.contains(c.secret));
        ASSERT_EQ(p.entries.size(), 1);
        EXPECT_EQ(p.entries[0], (ProtectedConversionText::Entry{token(0, Kind::secret, 0), c.secret}));
    }
}

TEST(ProtectedConversionTextTest, PemBlocksEndAtTheFirstMatchingEndLine)
{
    const QString block = QStringLiteral("-----BEGIN EC PRIVATE KEY-----\nAA\n-----END EC PRIVATE KEY-----");
    const ProtectedConversionText p = protect(block + " and " + block);
    EXPECT_EQ(p.requestText, token(0, Kind::secret, 0) + " and " + token(0, Kind::secret, 1));
}

// A secret that starts inside an earlier span and runs past it would leave
// its tail in clear; the earlier span grows to hide all of it, as a secret.
TEST(ProtectedConversionTextTest, ASecretRunningPastAnEarlierSpanWidensItWhole)
{
    const struct {
        QString text;
        QString requestText;
        QString value;
    } cases[] = {
        {"see `password: hunter` 2ab", "see " + token(0, Kind::secret, 0), "`password: hunter` 2ab"},
        {"```\n-----BEGIN RSA PRIVATE KEY-----\nQQ\n```\n-----END RSA PRIVATE KEY----- done",
         token(0, Kind::secret, 0) + " done",
         "```\n-----BEGIN RSA PRIVATE KEY-----\nQQ\n```\n-----END RSA PRIVATE KEY-----"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ProtectedConversionText p = protect(c.text);
        EXPECT_EQ(p.requestText, c.requestText);
        EXPECT_EQ(p.entries, (QList<ProtectedConversionText::Entry>{{token(0, Kind::secret, 0), c.value}}));
        EXPECT_EQ(p.restore(p.requestText), c.text);
    }
}

TEST(ProtectedConversionTextTest, ListsEntriesLastToFirstWithIndicesInTextOrder)
{
    const ProtectedConversionText p = protect(QStringLiteral("a https://one.example b https://two.example c"));
    EXPECT_EQ(p.requestText, "a " + token(0, Kind::url, 0) + " b " + token(0, Kind::url, 1) + " c");
    EXPECT_EQ(p.entries, (QList<ProtectedConversionText::Entry>{{token(0, Kind::url, 1), "https://two.example"},
                                                                {token(0, Kind::url, 0), "https://one.example"}}));
}

TEST(ProtectedConversionTextTest, ChoosesANonceNeitherTextHolds)
{
    const QString url = QStringLiteral(" https://a.example");
    const struct {
        QString text;
        QString other;
        qsizetype nonce;
    } cases[] = {
        {"[[QUILLVANE_PROTECTED_0_x" + url, {}, 1},
        {url, "[[QUILLVANE_PROTECTED_0_URL_0]]", 1},
        {"[[QUILLVANE_PROTECTED_1_ [[QUILLVANE_PROTECTED_0_" + url, {}, 2},
        {"[[QUILLVANE_PROTECTED_0_ [[QUILLVANE_PROTECTED_2_" + url, {}, 1},
        // Only the exact decimal followed by "_" blocks a number.
        {"[[QUILLVANE_PROTECTED_00_ [[QUILLVANE_PROTECTED_0x_ [[QUILLVANE_PROTECTED_0" + url, {}, 0},
        {"[[QUILLVANE_PROTECTED_[[QUILLVANE_PROTECTED_0_" + url, {}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ProtectedConversionText p = protect(c.text, c.other);
        ASSERT_EQ(p.entries.size(), 1);
        EXPECT_EQ(p.entries[0].token, token(c.nonce, Kind::url, 0));
    }
}

TEST(ProtectedConversionTextTest, RestoresOnlyWhenEveryTokenOccursExactlyOnce)
{
    const ProtectedConversionText p = protect(QStringLiteral("x `$1 \\0` y https://a.example z"));
    const QString code = token(0, Kind::code, 0);
    const QString url = token(0, Kind::url, 1);
    EXPECT_EQ(p.restore("Y " + url + " X " + code), "Y https://a.example X `$1 \\0`");
    EXPECT_EQ(p.restore("X " + code + " Y"), std::nullopt);
    EXPECT_EQ(p.restore(code + url + url), std::nullopt);
    EXPECT_EQ(ProtectedConversionText{}.restore("as is"), "as is");
}

TEST(ProtectedConversionTextTest, CutsAtTokensAndJoinsConvertedPieces)
{
    const ProtectedConversionText p = protect(QStringLiteral("ni `a` hao https://a.example"));
    const QString code = token(0, Kind::code, 0);
    const QString url = token(0, Kind::url, 1);
    EXPECT_EQ(p.sourceFragments(), (QStringList{"ni ", " hao ", ""}));
    EXPECT_EQ(p.reassemble({"你 ", " 好 ", ""}), "你 " + code + " 好 " + url);
    EXPECT_EQ(p.reassemble({"你 ", " 好 "}), std::nullopt);

    // A request text that lost a token: one piece, and nothing to reassemble.
    ProtectedConversionText broken = p;
    broken.requestText.remove(code);
    EXPECT_EQ(broken.sourceFragments(), QStringList{broken.requestText});
    EXPECT_EQ(broken.reassemble({"a", "b", "c"}), std::nullopt);
}

// Environment files, shell exports and configuration files name secrets as
// identifiers: a secret word that is a whole component of one, with the
// separator right after the whole identifier, marks the value too.
TEST(ProtectedConversionTextTest, SecretWordsCountAsWholeComponentsOfIdentifiers)
{
    const struct {
        QString text;
        QString value; // empty: nothing is protected
    } cases[] = {
        {"DB_PASSWORD=hunter2", "hunter2"},
        {"DB_PASSWORD: hunter2", " hunter2"},
        {"STRIPE_SECRET_KEY=sk_live_51HabcXYZ", "sk_live_51HabcXYZ"},
        {"aws_secret_access_key = wJalrXUtnFEMI/K7MDENG", " wJalrXUtnFEMI/K7MDENG"},
        {"GITHUB_TOKEN: ghp_16C7e42F292c6912E7710c838347Ae178B4a", " ghp_16C7e42F292c6912E7710c838347Ae178B4a"},
        {"spring.datasource.password=s3cr3t", "s3cr3t"},
        {"export OPENAI_API_KEY=abc123", "abc123"},
        {"  \"client_secret\": \"xyz\",", " \"xyz\","},
        {"app__db__password=x", "x"},
        {"passwordless=true", {}},
        {"tokenizer = bpe", {}},
        {"keyboard_layout=us", {}},
        {"secretary: Ann", {}},
        {"password_: x", {}},
        {"max_tokens=1024", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ProtectedConversionText p = protect(c.text);
        EXPECT_EQ(p.restore(p.requestText), c.text);
        const auto fault = test::protectionFault(c.text);
        EXPECT_FALSE(fault) << fault->toStdString();
        if (c.value.isEmpty()) {
            EXPECT_EQ(p.requestText, c.text);
            EXPECT_FALSE(p.containsSensitiveContent);
            continue;
        }
        EXPECT_TRUE(p.containsSensitiveContent);
        EXPECT_EQ(p.entries, (QList<ProtectedConversionText::Entry>{{token(0, Kind::secret, 0), c.value}}));
        EXPECT_EQ(p.requestText, c.text.chopped(c.value.size()) + token(0, Kind::secret, 0));
    }
}

// The detectors search cleverly (a window per separator, alternatives left
// out when the text cannot hold them, e-mail starts only at run starts); on
// inputs chosen to trip those shortcuts they must still agree with their
// plain patterns, and every other property must hold.
TEST(ProtectedConversionTextTest, DetectorShortcutsAgreeWithThePlainPatterns)
{
    const QString texts[] = {
        "a@b.com5x@y.org and q.q@r.st",
        "x:\n password \n\t: v",
        "'Anthropic_API_Key'   : v\r\nnext",
        "\"x-api-key\"=v",
        "passwordpassword: v, apassword: w",
        "a=b=c password=d e:f",
        "password:\npin: 1",
        "password:\r\n",
        QString::fromUtf16(u"PIN\uFF1A1234 \u017Fecret: x to\u212Aen: y"),
        QString::fromUtf16(u"\u201Cpassword\u201D: x"),
        "password :: x :y",
        "](a](b) [t](u v)",
        "C:\\a\\b c:\\x d:\\y\\z",
        "www.x.y@z.co /a/b@c.de http://u@v.w/x",
        "mail@host.c0m..@x.io",
        // Identifiers: joiners after the word, words inside other words,
        // words reaching out of the identifier through a blank.
        "a_password_b_password_c_ : v, x.password-_-y=1",
        "my api key_id: v\nx api_KEY.y-z = w",
        QString::fromUtf16(u"\u4E2D\u6587password_x: v _secret\u0301_x: w"),
        "password.password.password-x :  v",
        // Every secret word on a line of its own, so that a word the quick
        // check before the pattern overlooks shows here.
        "PASSWORD: a\npasswd=b\nPwd: c\npassCODE: d\npin=e\napi key: f\nX_API_KEY=g\nopenai-api-key: h\n"
        "Anthropic Api Key: i\nclaude_api_key=j\ngemini api key: k\nGOOGLE_API_KEY=l\naccess token: m\n"
        "auth-token=n\nrefresh_token: o\nclient secret=p\nAuthorization: q\nprivate_key=r\nseed phrase: s\n"
        "recovery-phrase=t\nmnemonic: u\nmnemonic phrase=v\nwallet seed: w\nSECRET=x\ntoken: y",
        QString::fromUtf16(u"\u5BC6\u7801\uFF1Aa\n\u53E3\u4EE4: b\n\u79C1\u94A5=c\n\u52A9\u8BB0\u8BCD: d\n"
                           u"\u6062\u590D\u77ED\u8BED\uFF1Ae\n\u4E2D\u6587\uFF1Af"),
        // Characters beyond ASCII that case folding may take for letters.
        QString::fromUtf16(u"pa\u00DFword: x pa\u1E9Eword: y \u212Aey: z api_\u212AEY=w"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const auto fault = test::protectionFault(text);
        EXPECT_FALSE(fault) << fault->toStdString();
    }
}

// A detector that cannot finish fails the whole protection: the text is not
// safe to send. The log line names the detector, never the text.
TEST(ProtectedConversionTextTest, FailsClosedWhenADetectorRunsOutOfItsLimits)
{
    test::ScopedLogCapture log;
    const QString header = QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\nsecretword\n");
    const QString text = header.repeated(2000);
    EXPECT_EQ(ProtectedConversionText::make(text), std::unexpected(RegexError::timedOut));
    const auto records = log->withEvent(QStringLiteral("patternLimit"));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].value(QStringLiteral("check")), "protection.secretPattern");
    EXPECT_EQ(records[0].value(QStringLiteral("reason")), "timedOut");
    EXPECT_EQ(records[0].value(QStringLiteral("length")), QString::number(text.size()));
    EXPECT_FALSE(log->mentions(QStringLiteral("secretword")));
}

} // namespace
} // namespace quill
