/*
 * Tables of literal texts pin which numbers count as anchors, which failures an input and output
 * pair yields, and how tokens are listed by line. Results are compared as whole ordered lists, so
 * a missing, extra or reordered entry fails. The tokens come from url(), which takes their
 * spelling from ProtectedConversionText.
 */
#include "shared/engine/PolishOutputValidator.h"
#include "shared/engine/ProtectedConversionText.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using namespace PolishOutputValidator;

QString url(qsizetype index)
{
    return ProtectedConversionText::token(12, ProtectedConversionText::Kind::url, index);
}

// Anchors keep their spelling: full-width digits are not folded to ASCII, and a currency or
// percent sign stays attached. A space ends one, so "2024-01-02 12:30" gives two. The last row
// cuts two characters off one token's front and one off another's end; their digits still don't
// count.
TEST(PolishOutputValidatorTest, CollectsNumbersAmountsDatesAndPercentagesAsWritten)
{
    const struct {
        QString text;
        QStringList anchors;
    } cases[] = {
        {QString::fromUtf16(u"共 3 件，¥100，€2.50，50%，2024-01-02 12:30，1,000,000"),
         {"3", QString::fromUtf16(u"¥100"), QString::fromUtf16(u"€2.50"), "50%", "2024-01-02", "12:30", "1,000,000"}},
        {QString::fromUtf16(u"\uFF11\uFF12 and \u0663"), {QString::fromUtf16(u"\uFF11\uFF12"), QString::fromUtf16(u"\u0663")}},
        {"v1.2. and 3/4", {"1.2", "3/4"}},
        // Digits inside protected tokens never count.
        {"see " + url(3), {}},
        {url(0) + "7", {"7"}},
        {"see " + url(3).mid(2) + " " + url(4).chopped(1), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(informationAnchors(c.text), c.anchors);
    }
}

// Order matters as well as value: 5 then 3 against 3 then 5 is a mismatch, while a lone 100 may
// move among the words.
TEST(PolishOutputValidatorTest, ReportsEachFailedCheckOnceInRawValueOrder)
{
    const QString t0 = url(0);
    const struct {
        QString input;
        QString output;
        QList<Failure> failures;
    } cases[] = {
        {"it costs 5 and takes 3 days " + t0, "It takes 3 days and costs 5 " + t0, {Failure::informationAnchorMismatch}},
        {"It costs 5 and 3.", "It costs 5.", {Failure::informationAnchorMismatch}},
        {"On 2024-01-02.", "On 2024/01/02.", {Failure::informationAnchorMismatch}},
        {"3.5 or 50%", "3,5 or 50 %", {Failure::informationAnchorMismatch}},
        {"pay ¥100", "pay 100", {Failure::informationAnchorMismatch}},
        {"pay 100 now", "now pay 100", {}},
        // A token may move within its line, not to another.
        {"see " + t0 + " now\nok", t0 + " see now\nok", {}},
        {"see " + t0 + " now\nok", "see now\n" + t0 + " ok", {Failure::protectedTokenMismatch}},
        // The whole token kept, a damaged copy of it beside.
        {"see " + t0, "see " + t0 + " " + t0.mid(2), {Failure::protectedTokenMismatch}},
        {"costs 5", " \n", {Failure::empty, Failure::informationAnchorMismatch, Failure::lineBreakMismatch,
                            Failure::markdownPrefixMismatch}},
        {"costs 5", "", {Failure::empty, Failure::informationAnchorMismatch}},
        {"- a\n- b", "* a\n- b", {Failure::markdownPrefixMismatch}},
        {"fine", "<analysis>fine", {Failure::metaExplanation}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.input + " -> " + c.output).toStdString());
        EXPECT_EQ(validate(c.input, c.output), c.failures);
    }
}

TEST(PolishOutputValidatorTest, ListsTokenLinesInTextOrder)
{
    EXPECT_EQ(protectedTokenLines(url(1) + "\r\na " + url(0)), (QStringList{"0:" + url(1), "1:" + url(0)}));
}

} // namespace
} // namespace quill
