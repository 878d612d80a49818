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

} // namespace
} // namespace quill
