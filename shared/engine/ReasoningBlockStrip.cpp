#include "ReasoningBlockStrip.h"

#include "platform/text/Text.h"

namespace quill {
namespace {

const Regex &leadingReasoningBlockPattern()
{
    static const Regex pattern(
        QStringLiteral(R"(\A[\t\r\n ]*<((?:think|analysis|reasoning)[A-Za-z0-9_-]*)\b[^>]*>[\s\S]*?</\1>[\t ]*)"),
        Regex::caseInsensitive);
    return pattern;
}

// The text after a removed block, without the one line break that may follow it.
QString remainderAfter(const QString &text, qsizetype end)
{
    QStringView rest = QStringView(text).sliced(end);
    if (rest.startsWith(u"\r\n"))
        rest = rest.sliced(2);
    else if (rest.startsWith(u'\n') || rest.startsWith(u'\r'))
        rest = rest.sliced(1);
    return rest.toString();
}

} // namespace

RegexResult<QString> stripLeadingReasoningBlocks(const QString &text)
{
    const Regex &pattern = leadingReasoningBlockPattern();
    QString current = text;
    for (;;) {
        const RegexResult<std::optional<RegexMatch>> match = pattern.firstMatch(current);
        if (!match)
            return std::unexpected(match.error());
        if (!*match || (*match)->range.start != 0)
            return current;
        QString remainder = remainderAfter(current, (*match)->range.length);
        // Never strip down to nothing: the last block stays for the markup check.
        if (text::isBlank(remainder))
            return current;
        current = std::move(remainder);
    }
}

} // namespace quill
