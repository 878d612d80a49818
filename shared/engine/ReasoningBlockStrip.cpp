#include "ReasoningBlockStrip.h"

#include "platform/text/Text.h"

namespace quill {
namespace {

// One leading block as the strip defines it, anchored with \G where the one
// before ended (or at the start): the blank run it begins with takes in the
// one line break the strip drops after a block, so the matches of one search
// are the blocks the strip removes one by one.
const Regex &leadingReasoningBlockPattern()
{
    static const Regex pattern(
        QStringLiteral(R"(\G[\t\r\n ]*<((?:think|analysis|reasoning)[A-Za-z0-9_-]*)\b[^>]*>[\s\S]*?</\1>[\t ]*)"),
        Regex::caseInsensitive);
    return pattern;
}

// Where the text goes on after a block that ends at `end`: past the one line
// break that may follow it.
qsizetype afterLineBreak(QStringView text, qsizetype end)
{
    const QStringView rest = text.sliced(end);
    if (rest.startsWith(u"\r\n"))
        return end + 2;
    if (rest.startsWith(u'\n') || rest.startsWith(u'\r'))
        return end + 1;
    return end;
}

} // namespace

RegexResult<QString> stripLeadingReasoningBlocks(const QString &text)
{
    // All blocks are found in one search under one budget and the text is
    // copied once at the end: an answer of many small blocks costs its
    // length, not its length times the number of blocks.
    const RegexResult<QList<RegexMatch>> blocks = leadingReasoningBlockPattern().allMatches(text);
    if (!blocks)
        return std::unexpected(blocks.error());
    qsizetype start = 0;
    for (const RegexMatch &block : *blocks) {
        const qsizetype next = afterLineBreak(text, block.range.start + block.range.length);
        // Never strip down to nothing: the last block stays for the markup check.
        if (text::isBlank(QStringView(text).sliced(next)))
            break;
        start = next;
    }
    return start == 0 ? text : text.sliced(start);
}

} // namespace quill
