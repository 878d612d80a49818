#include "tests/engine/TextActionFlowsFixture.h"

#include "shared/engine/PromptAssembly.h"
#include "tests/support/log/CapturingLogSink.h"

#include <gtest/gtest.h>

namespace quill::test {
namespace {

using Kind = OpenAIClientError::Kind;
using PolishFailure = PolishOutputValidator::Failure;

const QString kUrlA = QStringLiteral("https://a.example/one");
const QString kUrlB = QStringLiteral("https://b.example/two");
const QString kUrlC = QStringLiteral("https://c.example/three");

QString token(int nonce, int index)
{
    return ProtectedConversionText::token(nonce, ProtectedConversionText::Kind::url, index);
}

// Plain HTTP: the end-to-end table covers HTTPS.
class TextActionFlowsTest : public TextActionFlowsFixture {
protected:
    TextActionFlowsTest() : TextActionFlowsFixture(LoopbackHttpServer::Scheme::http) {}
};

TEST_F(TextActionFlowsTest, BlankTextNeverReachesTheNetwork)
{
    const QString blank = QStringLiteral(" \n\t\u3000 ");
    EXPECT_EQ(convert(blank), TextActionOutcome(TextActionResult::withoutRequest(blank)));
    EXPECT_EQ(convert(blank, QStringLiteral("some context")), TextActionOutcome(TextActionResult::withoutRequest(blank)));
    EXPECT_EQ(polish(blank), TextActionOutcome(TextActionResult::withoutRequest(blank)));
    EXPECT_EQ(errorKind(explain(blank, std::nullopt)), Kind::emptyResponse);
    EXPECT_TRUE(modelRequests().isEmpty());
}

TEST_F(TextActionFlowsTest, ExactLocalReplacementNeedsNoRequestUnlessThereIsContext)
{
    ScopedLogCapture log;
    EXPECT_EQ(convert(QStringLiteral(" nihao\n")), TextActionOutcome(TextActionResult::withoutRequest("你好")));
    EXPECT_TRUE(modelRequests().isEmpty());
    const auto records = log->withEvent(QStringLiteral("convert"));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].message(), "convert conversionRoute=localExact");

    service.script({AIReply::answer("你好啊")});
    const TextActionOutcome withContext = convert(QStringLiteral("nihao"), QStringLiteral("上一句"));
    ASSERT_TRUE(withContext);
    EXPECT_EQ(withContext->text, "你好啊");
    EXPECT_EQ(withContext->route, TextActionRoute::modelAnswer);
    EXPECT_EQ(modelRequests().size(), 1);
}

TEST_F(TextActionFlowsTest, ContextIsProtectedFirstAndSteersTheTextsNonce)
{
    const QString text = "kan " + kUrlB;
    const QString protectedText = "kan " + token(1, 0);
    service.script({AIReply::answer("看 " + token(1, 0))});

    const TextActionOutcome result = convert(text, "\n  see " + kUrlA + " \n");
    ASSERT_TRUE(result) << errorMessageText(result.error()).toStdString();
    EXPECT_EQ(*result, (TextActionResult{"看 " + kUrlB, TextActionRoute::modelAnswer, 11, 7, 1}));

    const QList<QJsonObject> sent = bodies();
    ASSERT_EQ(sent.size(), 1);
    // The context, trimmed, took nonce 0; the text's tokens avoid it.
    EXPECT_EQ(input(sent[0]), document().userMessage(protectedText, "see " + token(0, 0)));
    EXPECT_EQ(instructions(sent[0]), convertSystemPrompt(document(), packs(), settings, true, protectedText));
    EXPECT_EQ(sent[0]["max_output_tokens"].toInteger(), 1024);
    EXPECT_FALSE(modelRequests()[0].body.contains("example"));
}

TEST_F(TextActionFlowsTest, BlankContextSendsNoContextSection)
{
    service.script({AIReply::answer("我们")});
    ASSERT_TRUE(convert(QStringLiteral("women"), QStringLiteral(" \n\t")));
    const QList<QJsonObject> sent = bodies();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(input(sent[0]), "women");
    EXPECT_EQ(instructions(sent[0]), convertSystemPrompt(document(), packs(), settings, false, "women"));
}

TEST_F(TextActionFlowsTest, FailedChecksEndTheConversion)
{
    const struct {
        const char *name;
        QString text;
        QString answer;
        QStringList failures;
    } cases[] = {
        // CR LF holds an empty line for the Markdown check, so only the count differs.
        {"changed line count", "women\r\nchifan", "我们\n吃\n饭", {"lineBreakMismatch"}},
        {"marker copied", "women", "<quillvane_target>我们", {"contextEnvelopeLeak"}},
        {"script of no enabled language", "arigatou", "ありがとう", {"unexpectedScript"}},
        {"several, in raw-value order", "women\nchifan", "ありがとう</quillvane_target>",
         {"contextEnvelopeLeak", "lineBreakMismatch", "markdownPrefixMismatch", "unexpectedScript"}},
        // A token in a text that had none cannot be repaired.
        {"token without entries", "women", "我们 " + token(0, 0), {"protectedTokenMismatch"}},
    };
    for (const auto &c : cases) {
        service.clearReceived();
        service.script({AIReply::answer(c.answer)});
        EXPECT_EQ(failureNames(convert(c.text)), c.failures) << c.name;
        EXPECT_EQ(modelRequests().size(), 1) << c.name;
    }
}

// Nothing of such an answer is handed back for a field, on either road: it
// does not decode, or it is refused for the character it holds.
TEST_F(TextActionFlowsTest, AnAnswerNoFieldMayGetEndsEveryActionOnEitherRoad)
{
    using Unsafe = OpenAIClientError::UnsafeOutput;
    const auto units = [](std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); };
    const QString text = QStringLiteral("wo men qu chi fan");
    const struct {
        const char *name;
        QString answer;
        const char *undecodable; // the reason, or refused as below
        std::optional<Unsafe> refused;
    } cases[] = {
        {"a NUL", QStringLiteral("WO MEN") + QChar(0) + QStringLiteral("QU CHI FAN"), "NUL character", {}},
        {"reversed surrogate escapes", units(u"ni \xDC00\xD800 hao"), "unpaired surrogate", {}},
        {"DEL", units(u"WO MEN\x7FQU CHI FAN"), nullptr, Unsafe::deleteCharacter},
        {"right-to-left override", units(u"WO MEN \x202ENAF IHC UQ"), nullptr, Unsafe::bidiControl},
        {"U+FFFE", units(u"WO MEN\xFFFEQU CHI FAN"), nullptr, Unsafe::noncharacter},
        {"U+FFFF", units(u"WO MEN QU CHI FAN\xFFFF"), nullptr, Unsafe::noncharacter},
    };
    for (const AISettings &road : {managedSettings(), ownKeySettings(BYOKProvider::openAICompatible, "m")}) {
        settings = road;
        for (const auto &c : cases) {
            SCOPED_TRACE(rawValue(road.serviceMode).toStdString() + ": " + c.name);
            service.script({AIReply::answer(c.answer)});
            for (const TextActionOutcome &outcome : {convert(text), polish(text), explain(text, false)}) {
                ASSERT_FALSE(outcome);
                if (c.undecodable) {
                    const auto *error = std::get_if<json::DecodeError>(&outcome.error());
                    ASSERT_NE(error, nullptr) << ::testing::PrintToString(outcome.error());
                    EXPECT_EQ(error->reason, QString::fromLatin1(c.undecodable));
                } else {
                    EXPECT_EQ(outcome.error(), AIClientFailure(OpenAIClientError::unsafeModelOutput(*c.refused)));
                }
            }
        }
    }
}

TEST_F(TextActionFlowsTest, UnchangedAnswerIsLoggedAndRestored)
{
    ScopedLogCapture log;
    service.script({AIReply::answer("see " + token(0, 0))});
    const TextActionOutcome result = convert("see " + kUrlA);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, "see " + kUrlA);
    const auto records = log->withEvent(QStringLiteral("convert"));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].message(), "convert conversionResult=success changed=false");
    EXPECT_FALSE(log->mentions(kUrlA));
}

// Tokens T0 T1 T2: the pieces are "", " nihao ", ", " and "". Only nihao has
// letters, so one fragment request follows the first answer.
TEST_F(TextActionFlowsTest, RepairConvertsOnlyPiecesWithLettersOrDigits)
{
    ScopedLogCapture log;
    const QString text = kUrlA + " nihao " + kUrlB + ", " + kUrlC;
    const QString source = token(0, 0) + " nihao " + token(0, 1) + ", " + token(0, 2);
    service.script({AIReply::answer(token(0, 0) + " 你好 " + token(0, 1) + ", "), AIReply::answer("你好")});

    keychain.clearCalls();
    const TextActionOutcome result = convert(text, QStringLiteral("ctx"));
    ASSERT_TRUE(result) << errorMessageText(result.error()).toStdString();
    EXPECT_EQ(keychain.asyncBatchCount(), 1) << "every request of one action carries the credential read once";
    EXPECT_EQ(keychain.blockingReadCount(), 0);
    EXPECT_EQ(*result, (TextActionResult{kUrlA + " 你好 " + kUrlB + ", " + kUrlC, TextActionRoute::repaired, 22, 14, 2}));

    const QList<QJsonObject> sent = bodies();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(input(sent[1]), document().userMessage("nihao", "ctx\n" + source));
    EXPECT_EQ(instructions(sent[1]), convertSystemPrompt(document(), packs(), settings, true, "nihao"));
    const auto records = log->withEvent(QStringLiteral("convert"));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].message(), "convert conversionRoute=protectedFragmentRepair failures=protectedTokenMismatch");
}

TEST_F(TextActionFlowsTest, RepairWithNothingToSendKeepsTheFirstCounts)
{
    service.script({AIReply::answer(token(0, 0) + ", ")});
    const TextActionOutcome result = convert(kUrlA + ", " + kUrlB);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (TextActionResult{kUrlA + ", " + kUrlB, TextActionRoute::repaired, 11, 7, 1}));
    EXPECT_EQ(modelRequests().size(), 1);
}

TEST_F(TextActionFlowsTest, AnyFailingPieceEndsTheRepair)
{
    const QString text = kUrlA + " nihao " + kUrlB + " zaijian";
    const AIReply lostToken = AIReply::answer("你好 " + token(0, 1) + " 再见");
    const struct {
        const char *name;
        QList<AIReply> replies;
        std::optional<Kind> kind;
        QStringList failures;
        int requests;
    } cases[] = {
        {"a piece gains a line break", {lostToken, AIReply::answer("你\n好")}, Kind::invalidConversion,
         {"protectedFragment.lineBreakMismatch", "protectedFragment.markdownPrefixMismatch"}, 2},
        {"a piece brings a token", {lostToken, AIReply::answer("你好 " + token(0, 0))}, Kind::invalidConversion,
         {"protectedFragment.protectedTokenMismatch"}, 2},
        {"the second piece's request fails",
         {lostToken, AIReply::answer("你好"), AIReply::error(500, "server_error", "boom")}, Kind::httpStatus, {}, 3},
    };
    for (const auto &c : cases) {
        service.clearReceived();
        service.script(c.replies);
        const TextActionOutcome result = convert(text);
        EXPECT_EQ(errorKind(result), c.kind) << c.name;
        EXPECT_EQ(failureNames(result), c.failures) << c.name;
        EXPECT_EQ(modelRequests().size(), c.requests) << c.name;
    }
}

// The model answers every request, repair requests too, with a damaged or
// missing token: neither convert nor polish may hand back a text to write.
TEST_F(TextActionFlowsTest, DamagedOrMissingTokensAreNeverWritten)
{
    const QString oneUrl = "wo men kan " + kUrlA + " ba";
    const QString twoUrls = "kan " + kUrlA + " he " + kUrlB + " ba";
    const QString t0 = token(0, 0);
    const struct {
        const char *name;
        QString text;
        QString answer;
    } cases[] = {
        {"kind garbled", oneUrl, "我仮看 [[QUILLVANE_PROTECTED_0RL_0]] 吧"},
        {"index bracketed", oneUrl, "我们看 [[QUILLVANE_PROTECTED_0_URL{0]] 吧"},
        {"prefix cut short", oneUrl, "我们看 [[QUILLVANE_PROTEC_0_URL_0]] 吧"},
        {"prefix cut off the front", oneUrl, "我们看 PROTECTED_0_URL_0]] 吧"},
        {"index changed", oneUrl, "我们看 " + token(0, 1) + " 吧"},
        {"digit turned letter", oneUrl, "我们看 [[QUILLVANE_PROTECTED_O_URL_0]] 吧"},
        {"brackets lost", oneUrl, "我们看 QUILLVANE_PROTECTED_0_URL_0 吧"},
        {"lower case", oneUrl, "我们看 [[quillvane_protected_0_url_0]] 吧"},
        {"token doubled", oneUrl, "我们看 " + t0 + " " + t0 + " 吧"},
        {"doubled, the copy cut", oneUrl, "我们看 " + t0 + " 吧 " + t0.left(22)},
        {"one of two missing", twoUrls, "看 " + t0 + " 和吧"},
        {"one of two damaged", twoUrls, "看 " + t0 + " 和 " + token(0, 1).mid(2) + " 吧"},
    };
    for (const AISettings &road : {managedSettings(), ownKeySettings(BYOKProvider::openAICompatible, "m")}) {
        settings = road;
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on " + rawValue(road.serviceMode).toStdString());
            service.script({AIReply::answer(c.answer)});
            for (const TextActionOutcome &outcome : {convert(c.text), polish(c.text)}) {
                EXPECT_FALSE(outcome) << "written: " << outcome->text.toStdString();
                EXPECT_EQ(errorKind(outcome), Kind::invalidConversion);
                EXPECT_TRUE(failureNames(outcome).join(u',').contains(u"protectedTokenMismatch"))
                    << failureNames(outcome).join(u',').toStdString();
            }
        }
    }
}

TEST_F(TextActionFlowsTest, PolishFixesCommasBeforeTheChecksAndSendsTheProtectedText)
{
    service.script({AIReply::answer("详情见 " + token(0, 0) + ",有问题联系我")});
    const TextActionOutcome result = polish("详情见 " + kUrlA + ",有问题联系我");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (TextActionResult{"详情见 " + kUrlA + "，有问题联系我", TextActionRoute::modelAnswer, 11, 7, 1}));

    const QList<QJsonObject> sent = bodies();
    ASSERT_EQ(sent.size(), 1);
    const QString protectedText = "详情见 " + token(0, 0) + ",有问题联系我";
    EXPECT_EQ(input(sent[0]), protectedText);
    EXPECT_EQ(instructions(sent[0]), polishSystemPrompt(document(), packs(), std::nullopt, protectedText));
    EXPECT_EQ(sent[0]["max_output_tokens"].toInteger(), 1024);
}

TEST_F(TextActionFlowsTest, PolishRepairsOnceAtMost)
{
    // CR LF holds an empty line for the Markdown check, so only the count differs.
    service.script({AIReply::answer("第一行\n第\n二行"), AIReply::answer("第一\n行\n第二行")});
    EXPECT_EQ(failureNames(polish("第一行\r\n第二行")), QStringList{"polish.lineBreakMismatch"});
    EXPECT_EQ(modelRequests().size(), 2);
}

TEST_F(TextActionFlowsTest, PolishWithoutRepairAttemptsFailsWithEveryFailure)
{
    for (qint64 attempts : {0, -2}) {
        ConvertConfigDocument d = document();
        d.actions->polish->maxRepairAttempts = attempts;
        storeDocument(d);
        service.clearReceived();
        service.script({AIReply::answer("价格 12 元\n一\n行")});
        EXPECT_EQ(failureNames(polish("价格 10 元\r\n一行")),
                  (QStringList{"polish.informationAnchorMismatch", "polish.lineBreakMismatch"}));
        EXPECT_EQ(modelRequests().size(), 1);
    }
}

TEST_F(TextActionFlowsTest, PolishRepairNamesOnlyTheRepairableFailures)
{
    ConvertConfigDocument d = document();
    d.actions->polish->validatorPolicy = QMap<QString, QString>{{"markdownPrefixMismatch", "repair_then_fail"}};
    storeDocument(d);
    ScopedLogCapture log;
    service.script({AIReply::answer("* 共 3 项"), AIReply::answer("- 共 2 项")});

    const TextActionOutcome result = polish(QStringLiteral("- 共 2 项"));
    ASSERT_TRUE(result) << errorMessageText(result.error()).toStdString();
    EXPECT_EQ(*result, (TextActionResult{"- 共 2 项", TextActionRoute::repaired, 22, 14, 2}));

    const QList<QJsonObject> sent = bodies();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(instructions(sent[1]), polishRepairPrompt(document(), packs(), {PolishFailure::markdownPrefixMismatch},
                                                        std::nullopt, "- 共 2 项"));
    EXPECT_EQ(input(sent[1]), "- 共 2 项");
    const auto records = log->withEvent(QStringLiteral("polish"));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].message(), "polish polishRoute=repair failures=informationAnchorMismatch,markdownPrefixMismatch");
}

TEST_F(TextActionFlowsTest, ExplainFollowsTheInterfaceLanguageUnlessTold)
{
    suites.standardSuite()->seed(kInterfaceLanguageKey, QStringLiteral("simplifiedChinese"));
    const struct {
        std::optional<bool> preferChinese;
        QString language;
    } cases[] = {{std::nullopt, "zh-Hans"}, {false, "en"}, {true, "zh-Hans"}};
    for (const auto &c : cases) {
        service.clearReceived();
        // Shown, never written back: neither checked nor comma-fixed.
        service.script({AIReply::answer("意思是,你好 " + token(0, 0) + "\n\n")});
        const TextActionOutcome result = explain("nihao " + kUrlA, c.preferChinese);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, (TextActionResult{"意思是,你好 " + kUrlA + "\n\n", TextActionRoute::modelAnswer, 11, 7, 1}));
        const QList<QJsonObject> sent = bodies();
        ASSERT_EQ(sent.size(), 1);
        const QString protectedText = "nihao " + token(0, 0);
        EXPECT_EQ(input(sent[0]), protectedText);
        EXPECT_EQ(instructions(sent[0]),
                  explainSystemPrompt(document(), packs(), c.language, std::nullopt, protectedText));
        EXPECT_EQ(sent[0]["max_output_tokens"].toInteger(), 300);
    }
}

TEST_F(TextActionFlowsTest, LostTokensOfPolishAndExplainCannotBeRestored)
{
    service.script({AIReply::answer("这是一个链接")});
    EXPECT_EQ(failureNames(explain("zhe shi " + kUrlA, false)), QStringList{"explain.protectedContentRestore"});
}

TEST_F(TextActionFlowsTest, TextWhoseProtectionCannotFinishIsNeverSent)
{
    const QString unreadable = QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\nsecretword\n").repeated(2000);
    EXPECT_EQ(failureNames(convert(unreadable)), QStringList{"protectedContentDetection"});
    EXPECT_EQ(failureNames(convert(QStringLiteral("women"), unreadable)), QStringList{"protectedContentDetection"});
    EXPECT_EQ(failureNames(polish(unreadable)), QStringList{"polish.protectedContentDetection"});
    EXPECT_EQ(failureNames(explain(unreadable, false)), QStringList{"explain.protectedContentDetection"});
    EXPECT_TRUE(modelRequests().isEmpty());
}

TEST_F(TextActionFlowsTest, CancelledActionSendsNothing)
{
    CancellationToken cancellation;
    cancellation.cancel();
    const TextActionOutcome result = runTask(client(settings).convert(QStringLiteral("women"), std::nullopt, cancellation));
    ASSERT_FALSE(result);
    const HttpError *error = std::get_if<HttpError>(&result.error());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, HttpErrorKind::cancelled);
    EXPECT_TRUE(modelRequests().isEmpty());
}

} // namespace
} // namespace quill::test
