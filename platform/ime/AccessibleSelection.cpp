/*
 * Works out what is selected in a field whose report shows only a caret, by matching the report
 * against the object's text from the accessibility bus or against the PRIMARY selection, and
 * judges whether a write has reached the object. Report positions count UTF-16 units,
 * accessibility positions count code points from the object's start, so `textStart` comes off
 * before utf16At converts one into an index. The functions keep no state, and those that build a
 * report return nothing when the evidence is missing or fits two ways.
 */
#include "AccessibleSelection.h"

#include "platform/text/Text.h"

namespace quill {

namespace {

// The UTF-16 position `characters` code points into `text`, if it lies in it.
std::optional<qint64> utf16At(const QString &text, qint64 characters)
{
    // A surrogate pair is one character in two units: in "a😀b", 2 characters lead to position 3.
    // The end of the text is a valid answer, one character further is not. A negative count gives
    // 0, so reportLiesAt tests for one before it calls.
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
    // The cursor is a UTF-16 index, so both sides are recounted in code points to be comparable
    // with the object's positions.
    const QString &text = report.text();
    return {text::codePointCount(text.left(report.cursor())), text::codePointCount(text.mid(report.cursor()))};
}

namespace {

// Whether the object's text, laid with the report's cursor at `position`,
// reads as the report's text.
bool reportLiesAt(const SurroundingText &report, const AccessibleTextSelection &accessible, qint64 position)
{
    // With 2 characters before the report's cursor and `position` 10, the window starts at
    // character 8; if the text read starts at 5, the comparison begins 3 characters into it.
    const qint64 windowStart = position - reportSpan(report).before;
    if (windowStart < accessible.textStart)
        return false;
    const std::optional<qint64> from = utf16At(accessible.text, windowStart - accessible.textStart);
    // Text that ends before the window does is cut short by mid and so compares unequal.
    return from && QStringView(accessible.text).mid(*from, report.length()) == report.text();
}

} // namespace

std::optional<SurroundingText> selectionFromPrimary(const SurroundingText &report, const QString &primary)
{
    if (primary.isEmpty() || report.selection().length != 0)
        return std::nullopt;
    const QString &text = report.text();
    const qint64 cursor = report.cursor();
    const qint64 length = primary.size();
    // In "foo bar" with the cursor at 4, "bar" fits after it and the anchor becomes 7. In "abab"
    // with the cursor at 2, "ab" fits on both sides, which the equality test below turns down
    // along with no fit at all.
    const bool after = cursor + length <= text.size() && QStringView(text).mid(cursor, length) == primary;
    const bool before = cursor >= length && QStringView(text).mid(cursor - length, length) == primary;
    if (after == before)
        return std::nullopt;
    return report.withAnchor(after ? cursor + length : cursor - length);
}

bool caretTiedToReport(const SurroundingText &report, const AccessibleTextSelection &accessible)
{
    return report.selection().length == 0 && accessible.selectionStart == accessible.caret
           && accessible.selectionEnd == accessible.caret && reportLiesAt(report, accessible, accessible.caret);
}

std::optional<SurroundingText> reportWithObjectSelection(const SurroundingText &report,
                                                         const AccessibleTextSelection &accessible)
{
    const qint64 start = accessible.selectionStart;
    const qint64 end = accessible.selectionEnd;
    // A start of 0, equal text and an equal character count together show that the whole object
    // was read, so its positions need no shift to serve as the report's.
    if (report.selection().length != 0 || start > end || (accessible.caret != start && accessible.caret != end)
        || accessible.textStart != 0 || accessible.text != report.text()
        || accessible.characterCount != text::codePointCount(report.text()))
        return std::nullopt;
    // The report's own cursor is replaced, not compared: it may predate keys the object has since
    // applied.
    const std::optional<qint64> cursor = utf16At(report.text(), accessible.caret);
    const std::optional<qint64> anchor = utf16At(report.text(), accessible.caret == start ? end : start);
    return cursor && anchor ? SurroundingText::fromUtf16(report.text(), *cursor, *anchor) : std::nullopt;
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
    // The report's cursor stands at one end of the selection (not always the
    // end the object calls its caret: GTK 4 names the selection's end): the
    // object's text laid there, cursor on that end, is the report's text.
    const ReportSpan span = reportSpan(report);
    // Both candidates are tried even after one fits, since a second fit makes the answer
    // ambiguous.
    std::optional<qint64> cursorEnd;
    for (const qint64 candidate : {start, end}) {
        if (!reportLiesAt(report, accessible, candidate))
            continue;
        // Both ends fit (text that repeats itself): no telling which it is.
        if (cursorEnd)
            return std::nullopt;
        cursorEnd = candidate;
    }
    if (!cursorEnd)
        return std::nullopt;
    // For the report "world" with its cursor at 5 and the object "hello world" with 6 to 11
    // selected, only end 11 fits. The window then starts at 6, and the other end, 6, becomes
    // anchor 0.
    const qint64 windowStart = *cursorEnd - span.before;
    const qint64 otherEnd = *cursorEnd == start ? end : start;
    // The other end may lie outside the report: before the window it is caught here, past its end
    // utf16At finds no position.
    if (otherEnd < windowStart)
        return std::nullopt;
    const std::optional<qint64> anchor = utf16At(report.text(), otherEnd - windowStart);
    if (!anchor)
        return std::nullopt;
    return report.withAnchor(*anchor);
}

std::optional<SurroundingText> accessibleWindow(const AccessibleTextSelection &accessible)
{
    const qint64 start = accessible.selectionStart;
    const qint64 end = accessible.selectionEnd;
    if (start > end || (accessible.caret != start && accessible.caret != end))
        return std::nullopt;
    const qint64 cursor = accessible.caret - accessible.textStart;
    const qint64 anchor = (accessible.caret == start ? end : start) - accessible.textStart;
    // Must come before the casts to quint32, which would turn a negative offset into a huge one.
    if (cursor < 0 || anchor < 0)
        return std::nullopt;
    return SurroundingText::fromCodePoints(accessible.text, quint32(cursor), quint32(anchor));
}

AccessibleWriteView judgeAccessibleWrite(const AccessibleTextSelection &before, const QString &committed,
                                         const AccessibleTextSelection &after)
{
    // The read-back may reach less or further into the object than the first
    // reading did: the same object, still unchanged, shows one as the
    // beginning of the other.
    const bool unchanged = after.caret == before.caret && after.selectionStart == before.selectionStart
                           && after.selectionEnd == before.selectionEnd && after.textStart == before.textStart
                           && after.characterCount == before.characterCount
                           && (before.text.startsWith(after.text) || after.text.startsWith(before.text));
    // Tested before the text is compared, so a write that leaves everything as it was, such as
    // empty text at a bare caret, also counts as `notYet`.
    if (unchanged)
        return AccessibleWriteView::notYet;
    const std::optional<qint64> from = utf16At(before.text, before.selectionStart - before.textStart);
    const std::optional<qint64> to = utf16At(before.text, before.selectionEnd - before.textStart);
    if (before.selectionStart < before.textStart || !from || !to || after.textStart != before.textStart)
        return AccessibleWriteView::differs;
    // With "hi" selected in "say hi there" and "hello" committed, the prefix is "say " and the
    // suffix " there". The size test below keeps the two from overlapping in a shorter text, where
    // the same characters could match both.
    const QString prefix = before.text.left(*from);
    const QString suffix = before.text.mid(*to);
    // Compared canonically: an application may keep a character decomposed,
    // so lengths are taken from what it shows.
    const bool text = after.text.startsWith(prefix) && after.text.endsWith(suffix)
                      && after.text.size() >= prefix.size() + suffix.size()
                      && text::canonicallyEqual(after.text.mid(prefix.size(), after.text.size() - prefix.size() - suffix.size()),
                                                committed);
    const qint64 shownLength = text::codePointCount(after.text);
    // Counted back from the end of the shown text, so a decomposed `committed` still gives the
    // right place: "say hello there" has 15 characters, less 6 for the suffix, which puts the
    // caret at 9.
    const qint64 caretAfterCommitted = after.textStart + shownLength - text::codePointCount(suffix);
    // Compares how many characters lie outside the text read, before and after; their number must
    // not change, though their content is not seen.
    const bool restKept = after.characterCount - shownLength == before.characterCount - text::codePointCount(before.text);
    if (text && restKept && after.caret == caretAfterCommitted && after.selectionStart == after.caret
        && after.selectionEnd == after.caret)
        return AccessibleWriteView::written;
    return AccessibleWriteView::differs;
}

} // namespace quill
