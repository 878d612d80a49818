/*
 * Exercises small rules of the polish and fragment flows by calling them directly, without a
 * client or a transport. They cover widening commas in an answer, choosing which validator
 * failures may be repaired under the config, splitting a piece into white space and core, and
 * combining repair context and token counts. Most tests are tables in which a row holds the input
 * and the exact result.
 */
#include "shared/engine/PolishFlowRules.h"
#include "shared/engine/ProtectedFragmentPiece.h"
#include "shared/engine/TextActionResult.h"
#include "shared/resources/config/ConvertConfigStore.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using Failure = PolishOutputValidator::Failure;

TEST(FlowRulesTest, FullWidthCommaFix)
{
    // A comma is widened when an ideograph follows it, directly or after white space, and that
    // white space is kept. In "一,二,\n三" the 二 stands between two commas, so a replacement that
    // consumed the ideographs on both sides would miss the second one.
    const struct {
        QString answer;
        QString expected;
    } cases[] = {
        {"我们,再想想", "我们，再想想"},
        {"好的, 明天见,\t再会", "好的， 明天见，\t再会"},
        // Before Latin text, digits or at the end the comma stays.
        {"我用 React,Vue 和 3,5 个库,", "我用 React,Vue 和 3,5 个库,"},
        // Without CJK ideographs nothing changes, even before kana.
        {"a, b,c", "a, b,c"},
        {"はい,テスト", "はい,テスト"},
        // Every match in the whole answer; ideographs of the extension and
        // compatibility blocks count as Han too.
        {"一,二,\n三,㐀,豈", "一，二，\n三，㐀，豈"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(applyFullWidthCommaFix(c.answer), c.expected) << c.answer.toStdString();
}

TEST(FlowRulesTest, RepairablePolishFailuresFollowThePolicy)
{
    const ConvertConfigDocument defaults = ConvertConfigStore::defaultDocument();
    const QList<Failure> all = allCases<Failure>();
    // Each call edits its own copy, so no row affects another. Both dereferences rely on the
    // default document having an actions section with a polish entry.
    const auto withPolish = [&](auto edit) {
        ConvertConfigDocument d = defaults;
        edit(*d.actions->polish);
        return d;
    };
    using Policy = QMap<QString, QString>;
    // The first row drops the first enumerator with begin() + 1, which is right only while
    // Failure::empty is declared first. An attempt count of zero or less turns repair off, and an
    // absent count still allows it.
    const struct {
        const char *name;
        ConvertConfigDocument document;
        QList<Failure> failures;
        QList<Failure> expected;
    } cases[] = {
        {"default: all but empty", defaults, all, QList<Failure>(all.begin() + 1, all.end())},
        {"default: empty alone", defaults, {Failure::empty}, {}},
        {"no attempts", withPolish([](auto &p) { p.maxRepairAttempts = 0; }), all, {}},
        {"negative attempts", withPolish([](auto &p) { p.maxRepairAttempts = -1; }), all, {}},
        {"more attempts still allow one", withPolish([](auto &p) { p.maxRepairAttempts = 3; }),
         {Failure::lineBreakMismatch}, {Failure::lineBreakMismatch}},
        {"absent attempts", withPolish([](auto &p) { p.maxRepairAttempts.reset(); }),
         {Failure::lineBreakMismatch}, {Failure::lineBreakMismatch}},
        {"no policy map", withPolish([](auto &p) { p.validatorPolicy.reset(); }), all, {}},
        // Only the camelCase raw values are looked up.
        {"snake-case keys are never read",
         withPolish([](auto &p) { p.validatorPolicy = Policy{{"line_break_mismatch", "repair_then_fail"}}; }),
         {Failure::lineBreakMismatch}, {}},
        {"other words fail",
         withPolish([](auto &p) {
             // Only the exact word repair_then_fail permits a repair. "repair" does not, so empty
             // is dropped and the prefix mismatch remains.
             p.validatorPolicy = Policy{{"markdownPrefixMismatch", "repair_then_fail"}, {"empty", "repair"}};
         }),
         {Failure::empty, Failure::markdownPrefixMismatch}, {Failure::markdownPrefixMismatch}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(repairablePolishFailures(c.failures, c.document), c.expected) << c.name;

    // A document without an actions section must yield an empty list, so the section has to be
    // checked before the policy is read.
    ConvertConfigDocument noActions = defaults;
    noActions.actions.reset();
    EXPECT_TRUE(repairablePolishFailures(all, noActions).isEmpty());
}

TEST(FlowRulesTest, FragmentPiecesKeepTheirWhiteSpaceAndSkipPunctuation)
{
    // The expected parts are leading white space, core and trailing white space. A piece of white
    // space alone goes wholly into the leading part, which keeps it from being counted twice.
    // Punctuation stays in the core but does not by itself call for conversion.
    const struct {
        QString piece;
        ProtectedFragmentPiece expected;
        bool needsConversion;
    } cases[] = {
        {" nihao ", {" ", "nihao", " "}, true},
        {"", {"", "", ""}, false},
        {"\n\t \u3000", {"\n\t \u3000", "", ""}, false},
        {", ", {"", ",", " "}, false},
        {" ...!? ", {" ", "...!?", " "}, false},
        {"\u00A0ni hao\r\n", {"\u00A0", "ni hao", "\r\n"}, true},
        // Digits, combining marks and letters outside the BMP count.
        {" 42 ", {" ", "42", " "}, true},
        {"\u0301", {"", "\u0301", ""}, true},
        {"\U00020000", {"", "\U00020000", ""}, true},
        // Symbols (an emoji, a currency sign) are not letters.
        {"\U0001F600 $", {"", "\U0001F600 $", ""}, false},
    };
    for (const auto &c : cases) {
        const ProtectedFragmentPiece piece = ProtectedFragmentPiece::split(c.piece);
        EXPECT_EQ(piece, c.expected) << c.piece.toStdString();
        EXPECT_EQ(piece.needsConversion(), c.needsConversion) << c.piece.toStdString();
        // Putting the unchanged core back must restore the piece exactly, so a split may neither
        // lose nor repeat a character, not even one of "\r\n".
        EXPECT_EQ(piece.joined(piece.core), c.piece);
    }
}

TEST(FlowRulesTest, RepairContextAndTokenSums)
{
    // The newline is a separator, written only when both sides have text. A null QString counts as
    // no context, just like nullopt.
    EXPECT_EQ(protectedFragmentRepairContext("ctx", "src"), "ctx\nsrc");
    EXPECT_EQ(protectedFragmentRepairContext(std::nullopt, "src"), "src");
    EXPECT_EQ(protectedFragmentRepairContext(QString(), "src"), "src");
    EXPECT_EQ(protectedFragmentRepairContext("ctx", ""), "ctx");

    // Two unknown counts stay unknown instead of becoming 0, while a single known count is taken
    // as the sum.
    EXPECT_EQ(addTokenCounts(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(addTokenCounts(3, std::nullopt), 3);
    EXPECT_EQ(addTokenCounts(std::nullopt, 4), 4);
    EXPECT_EQ(addTokenCounts(3, 4), 7);
}

} // namespace
} // namespace quill
