#include "AccessibleSelection.h"

namespace quill {

namespace {

qint64 codePoints(QStringView text)
{
    qint64 count = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        count += !(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate());
    return count;
}

// The UTF-16 position `characters` code points into `text`, if it lies in it.
std::optional<qint64> utf16At(const QString &text, qint64 characters)
{
    qint64 position = 0;
    for (qint64 counted = 0; counted < characters; ++counted) {
        if (position >= text.size())
            return std::nullopt;
        position += text[position].isHighSurrogate() && position + 1 < text.size()
                            && text[position + 1].isLowSurrogate()
                        ? 2
                        : 1;
    }
    return position;
}

} // namespace

ReportSpan reportSpan(const SurroundingText &report)
{
    const QStringView text(report.text());
    return {codePoints(text.left(report.cursor())), codePoints(text.mid(report.cursor()))};
}

std::optional<SurroundingText> selectionTiedToReport(const SurroundingText &report,
                                                     const AccessibleTextSelection &accessible)
{
    if (report.selection().length != 0)
        return std::nullopt;
    const qint64 start = accessible.selectionStart;
    const qint64 end = accessible.selectionEnd;
    if (start >= end || (accessible.caret != start && accessible.caret != end))
        return std::nullopt;
    // The object's text laid over the report, caret on cursor: the same text
    // at the same place, else they are not one field (or not as reported).
    if (accessible.textStart != accessible.caret - reportSpan(report).before || accessible.text != report.text())
        return std::nullopt;
    const qint64 otherEnd = accessible.caret == start ? end : start;
    if (otherEnd < accessible.textStart)
        return std::nullopt;
    const std::optional<qint64> anchor = utf16At(report.text(), otherEnd - accessible.textStart);
    if (!anchor)
        return std::nullopt;
    return report.withAnchor(*anchor);
}

} // namespace quill
