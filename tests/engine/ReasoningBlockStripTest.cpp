#include "shared/engine/ReasoningBlockStrip.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(ReasoningBlockStripTest, RemovesOnlyLeadingBlocks)
{
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {"<think>plan</think>\nHello", "Hello"},
        {"<THINK>plan</Think>Hello", "Hello"},
        {"\n  <analysis type=x>a</analysis>  \r\nHello", "Hello"},
        {"<think>a</think>\n\nHello", "\nHello"},
        {"<think>a</think>\r\rHello", "\rHello"},
        {"<think>a</think><reasoning>b</reasoning>Hi", "Hi"},
        {"<think>only</think>", "<think>only</think>"},
        {"<think>a</think>\n<think>b</think>\n", "<think>b</think>\n"},
        {"Hello <think>a</think>", "Hello <think>a</think>"},
        {"<thinker>a</thinker>x", "x"},
        {"<reasoning-trace>a\nb</reasoning-trace> x", "x"},
        {"<think>a</thinking>x", "<think>a</thinking>x"},
        {"<think>never closed\nHello", "<think>never closed\nHello"},
        {"<think>a</think>  tail  ", "tail  "},
        {"<thinking>", "<thinking>"},
    };
    for (const auto &c : cases) {
        const RegexResult<QString> stripped = stripLeadingReasoningBlocks(c.input);
        ASSERT_TRUE(stripped.has_value()) << c.input.toStdString();
        EXPECT_EQ(*stripped, c.expected) << c.input.toStdString();
    }
}

TEST(ReasoningBlockStripTest, ManyBlocksAreStrippedInOnePass)
{
    // 1M units of empty blocks and one word. Cutting them one copy of the rest
    // at a time took minutes here (and hours for the 560,000 blocks an 8 MiB
    // answer holds); the test's time-out turns that into a failure.
    const QString block = QStringLiteral("<think></think>");
    const QString blocks = block.repeated((1 << 20) / block.size());
    EXPECT_EQ(stripLeadingReasoningBlocks(blocks + QStringLiteral("word")), QStringLiteral("word"));
    EXPECT_EQ(stripLeadingReasoningBlocks(blocks), block) << "the last block stays";

    const QString lines = QStringLiteral("<think>a</think>\r\n<reasoning x>b</reasoning>\n").repeated(20'000);
    EXPECT_EQ(stripLeadingReasoningBlocks(lines + QStringLiteral("\nend")), QStringLiteral("\nend"));
    EXPECT_EQ(stripLeadingReasoningBlocks(lines), QStringLiteral("<reasoning x>b</reasoning>\n"));
}

} // namespace
} // namespace quill
