/*
 * Decides what became of a write by comparing the field's text from before it with a window read
 * afterwards. Everything here is a pure function of its arguments: nothing is stored, and no host
 * is called. judgeRangeWrite combines the smaller checks, and the order in which it asks them
 * settles windows that fit several answers. Written text is matched by canonical equivalence
 * through shownLength, while the text around it must be unchanged code unit for code unit.
 */
#include "HostReadBack.h"

#include "platform/text/Text.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace quill::HostReadBack {

using TextCapturePolicy::SourcePresence;

std::optional<qsizetype> shownLength(const QString &hostText, qsizetype location, const QString &expected)
{
    // The end of the text is a valid location: an empty `expected` shows there with length 0, any
    // other finds no character to match.
    if (location < 0 || location > hostText.size())
        return std::nullopt;
    const QString target = text::nfc(expected);
    if (target.isEmpty())
        return 0;
    // Normalised one character at a time: composition never crosses a
    // character boundary, so the pieces add up to the whole. Each piece is
    // matched where the last one ended, so the cost is the result's length.
    const QString tail = hostText.mid(location);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, tail);
    qsizetype matched = 0;
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        const QString piece = text::nfc(tail.mid(start, end - start));
        start = end;
        // `matched` is still below the target's size here, so the slice is valid. A host character
        // that goes beyond the target fails: "é" does not show "e".
        if (!QStringView(target).sliced(matched).startsWith(piece))
            return std::nullopt;
        matched += piece.size();
        // `matched` counts normalised units, `end` the host's own. For "é" stored as "e" plus a
        // combining accent, `matched` is 1 and the result 2.
        if (matched == target.size())
            return end;
    }
    return std::nullopt;
}

bool showsInPlaceOfSelection(const SurroundingText &before, const SurroundingText &window, const QString &replacement)
{
    const TextRange selection = before.selection();
    const QStringView was(before.text());
    const QStringView is(window.text());
    const std::optional<qsizetype> shown = shownLength(window.text(), selection.location, replacement);
    // With "abcd", "bc" selected and "X" written, "aXd" passes: "a" stands before, and "d" follows
    // at 1 + 1 as it did at 3.
    return shown && is.left(selection.location) == was.left(selection.location)
           && is.mid(selection.location + *shown) == was.mid(selection.end());
}

bool showsTextAsBefore(const SurroundingText &before, const SurroundingText &window)
{
    return window.text() == before.text();
}

bool showsAlteredInPlace(const SurroundingText &before, const SurroundingText &window, TextRange range,
                         const QString &replacement)
{
    const QStringView was(before.text());
    const QStringView is(window.text());
    if (range.location < 0 || range.length < 0 || range.end() > was.size())
        return false;
    const QStringView head = was.first(range.location);
    const QStringView tail = was.sliced(range.end());
    // The strict size test keeps `standing` from being empty and stops head and tail from sharing
    // characters: for "abXba" with "X" replaced, "aba" starts with "ab" and ends with "ba", yet is
    // rejected.
    if (is.size() <= head.size() + tail.size() || !is.startsWith(head) || !is.endsWith(tail))
        return false;
    const QStringView standing = is.sliced(head.size(), is.size() - head.size() - tail.size());
    // An empty replacement is contained in any text, so a plain deletion is never reported as
    // altered.
    if (text::nfc(standing.toString()).contains(text::nfc(replacement)))
        return false;
    // A host that ignored the deletion shows the replaced text whole, with
    // what it made of the commit where the caret was.
    const QStringView replaced = was.sliced(range.location, range.length);
    // Clamping keeps both slices below valid when the caret lay outside the range: before it gives
    // 0, after it the whole length.
    const qsizetype caret = std::clamp<qsizetype>(before.cursor() - range.location, 0, range.length);
    // The size test comes before the two matches because they could overlap: "a" both starts and
    // ends like "aa" split at 1, though half of it is gone.
    return replaced.isEmpty() || standing.size() < replaced.size() || !standing.startsWith(replaced.first(caret))
           || !standing.endsWith(replaced.sliced(caret));
}

RangeWriteView judgeRangeWrite(const SurroundingText &before, const SurroundingText &window, qsizetype location,
                               const QString &replaced, const QString &replacement)
{
    // Asked first, so an unchanged field is never taken for a written one, even where the
    // replacement equals the text it replaces.
    if (showsTextAsBefore(before, window))
        return RangeWriteView::unanswered;
    const QStringView was(before.text());
    const QStringView is(window.text());
    // The caret tells a field that kept the replaced text from one whose
    // replacement happens to begin with it.
    const qsizetype caret = before.cursor();
    // This must precede the check at `location`. With "a" replaced by "aa", a host that kept the
    // "a" shows "aaa" with the caret at 3, and "aa" would be found at 0 as well.
    if (before.selection().length == 0 && is.left(caret) == was.left(caret)) {
        const std::optional<qsizetype> inserted = shownLength(window.text(), caret, replacement);
        if (inserted && is.mid(caret + *inserted) == was.mid(caret)
            && window.selection() == TextRange{caret + *inserted, 0})
            return RangeWriteView::sourceKept;
    }
    const bool overSelection = before.selection().length > 0 && before.selection().location == location;
    // Outside a selection only the text at `location` counts here; what follows the replacement is
    // not compared.
    if (shownLength(window.text(), location, replacement))
        return !overSelection || showsInPlaceOfSelection(before, window, replacement) ? RangeWriteView::written
                                                                                     : RangeWriteView::differs;
    // Asked before notYet, since altered text usually no longer shows the replaced text either. If
    // "teh" was simply deleted, nothing stands in its place, so this fails and notYet follows.
    if (showsAlteredInPlace(before, window, {location, replaced.size()}, replacement))
        return RangeWriteView::altered;
    if (!shownLength(window.text(), location, replaced))
        return RangeWriteView::notYet;
    return RangeWriteView::differs;
}

SourcePresence sourcePresence(const std::optional<SurroundingText> &window, TextRange range, const QString &source)
{
    const std::optional<QString> shown = window ? window->substring(range) : std::nullopt;
    if (!shown)
        return SourcePresence::unknown;
    // A range that cannot be read has already returned unknown, so absent means that other text
    // was actually read there.
    return text::canonicallyEqual(*shown, source) ? SourcePresence::present : SourcePresence::absent;
}

std::optional<QString> deletedBeforeCaret(const SurroundingText &before, const SurroundingText &now,
                                          qsizetype deletedUpTo)
{
    const qsizetype caret = now.cursor();
    if (now.selection().length != 0 || caret >= deletedUpTo || deletedUpTo > before.length())
        return std::nullopt;
    const QStringView was(before.text());
    const QStringView is(now.text());
    // For "hello" deleted back from 5, "hel" with the caret at 3 fits: 3 + 5 - 5 units, the same
    // "hel" before the caret and nothing after. The result is "lo", taken from `before`.
    if (is.size() != caret + was.size() - deletedUpTo || is.left(caret) != was.left(caret)
        || is.mid(caret) != was.mid(deletedUpTo))
        return std::nullopt;
    return before.text().mid(caret, deletedUpTo - caret);
}

} // namespace quill::HostReadBack
