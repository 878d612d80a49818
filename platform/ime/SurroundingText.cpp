/*
 * Models a field's text with its cursor and anchor, held as UTF-16 positions whatever unit the
 * client counts in. The factories convert and check reported positions and give nothing for
 * unusable ones. editReplacing expresses a range as a deletion relative to the cursor, in the
 * client's unit, while afterDeletion and afterCommit work out the window such edits leave.
 * Conversions go through unitsBetween and offsetBy, which rely on isCharacterBoundary to count a
 * surrogate pair as one code point.
 */
#include "SurroundingText.h"

#include <algorithm>

namespace quill {

std::optional<SurroundingText> SurroundingText::fromReported(const QString &text, quint32 cursor, quint32 anchor,
                                                             PositionUnit unit)
{
    if (unit == PositionUnit::utf16)
        return fromUtf16(text, cursor, anchor, unit);
    return fromCodePoints(text, cursor, anchor);
}

std::optional<SurroundingText> SurroundingText::fromCodePoints(const QString &text, quint32 cursor, quint32 anchor)
{
    if (text.size() > kMaxLength)
        return std::nullopt;
    // A window at position 0 that serves only to walk the text: over a surrogate pair followed by
    // "a", cursor 2 becomes UTF-16 position 3.
    const SurroundingText start(text, 0, 0, PositionUnit::codePoints);
    const auto cursor16 = start.offsetBy(0, cursor);
    const auto anchor16 = start.offsetBy(0, anchor);
    if (!cursor16 || !anchor16)
        return std::nullopt;
    return SurroundingText(text, *cursor16, *anchor16, PositionUnit::codePoints);
}

namespace {

// The UTF-16 position `bytes` UTF-8 bytes into `text`; nothing inside a
// character or past the end.
std::optional<qint64> utf16AtByte(const QString &text, quint32 bytes)
{
    qint64 position = 0;
    quint32 counted = 0;
    while (counted < bytes && position < text.size()) {
        const char32_t c = text.at(position).isHighSurrogate() && position + 1 < text.size()
            ? QChar::surrogateToUcs4(text.at(position), text.at(position + 1))
            : text.at(position).unicode();
        counted += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        position += c >= 0x10000 ? 2 : 1;
    }
    // A count past `bytes` means the position fell inside a character: 1 byte into "é" leaves
    // counted at 2. A count short of it means the text ended first.
    if (counted != bytes)
        return std::nullopt;
    return position;
}

} // namespace

std::optional<SurroundingText> SurroundingText::fromBytesOrCodePoints(const QString &text, quint32 cursor,
                                                                      quint32 anchor)
{
    if (text.size() > kMaxLength)
        return std::nullopt;
    const std::optional<qint64> cursor16 = utf16AtByte(text, cursor);
    const std::optional<qint64> anchor16 = utf16AtByte(text, anchor);
    const std::optional<SurroundingText> asCodePoints = fromCodePoints(text, cursor, anchor);
    if (!cursor16 || !anchor16)
        return asCodePoints;
    const SurroundingText asBytes(text, *cursor16, *anchor16, PositionUnit::codePoints);
    // Both readings are possible but disagree, so neither can be chosen: in "éa", cursor 2 is
    // position 1 as bytes and position 2 as code points. In ASCII text the two agree.
    if (asCodePoints && *asCodePoints != asBytes)
        return std::nullopt;
    return asBytes;
}

// The positions are UTF-16 whatever `unit` says; `unit` is kept for counting later edits.
std::optional<SurroundingText> SurroundingText::fromUtf16(const QString &text, qint64 cursor, qint64 anchor,
                                                          PositionUnit unit)
{
    if (text.size() > kMaxLength || cursor < 0 || anchor < 0 || cursor > text.size() || anchor > text.size())
        return std::nullopt;
    SurroundingText window(text, cursor, anchor, unit);
    if (!window.isCharacterBoundary(cursor) || !window.isCharacterBoundary(anchor))
        return std::nullopt;
    return window;
}

TextRange SurroundingText::selection() const
{
    const qint64 start = std::min(m_cursor, m_anchor);
    return {start, std::max(m_cursor, m_anchor) - start};
}

std::optional<SurroundingText> SurroundingText::withAnchor(qint64 anchor) const
{
    return fromUtf16(m_text, m_cursor, anchor, m_unit);
}

std::optional<QString> SurroundingText::substring(TextRange range) const
{
    if (range.location < 0 || range.length < 0 || range.end() > length())
        return std::nullopt;
    return m_text.mid(range.location, range.length);
}

std::optional<SurroundingEdit> SurroundingText::editReplacing(std::optional<TextRange> range) const
{
    const TextRange selected = selection();
    // Nothing needs deleting: a commit replaces the selection, as afterCommit models. With no
    // selection this also covers an empty range at the cursor.
    if (!range || *range == selected)
        return SurroundingEdit{};
    if (selected.length > 0)
        return std::nullopt;
    if (range->location < 0 || range->length < 0 || range->end() > length())
        return std::nullopt;
    // The range must contain the cursor or touch it at either end.
    if (range->location > m_cursor || range->end() < m_cursor)
        return std::nullopt;
    if (!isCharacterBoundary(range->location) || !isCharacterBoundary(range->end()))
        return std::nullopt;
    // With "a", a surrogate pair and "b", cursor 3 and the range from 1 to 3 give offset -1 and
    // count 1 in code points, but -2 and 2 in UTF-16.
    return SurroundingEdit{-unitsBetween(range->location, m_cursor), unitsBetween(range->location, range->end())};
}

SurroundingText SurroundingText::afterDeletion(SurroundingEdit edit) const
{
    // An offset that leaves the text is clamped to the end it ran past, and a count that is too
    // large stops at the end of the text.
    const qint64 start = offsetBy(m_cursor, edit.deleteOffset).value_or(edit.deleteOffset < 0 ? 0 : length());
    const qint64 end = std::max(start, offsetBy(start, edit.deleteCount).value_or(length()));
    const auto shift = [&](qint64 position) {
        // Positions behind the deleted span move back by its length, and those inside fall to its
        // start: deleting 2 to 5 takes 7 to 4 and 3 to 2.
        return position >= end ? position - (end - start) : std::min(position, start);
    };
    SurroundingText result = *this;
    result.m_text.remove(start, end - start);
    result.m_cursor = shift(m_cursor);
    result.m_anchor = shift(m_anchor);
    return result;
}

SurroundingText SurroundingText::afterCommit(const QString &committed) const
{
    const TextRange replaced = selection();
    SurroundingText result = *this;
    result.m_text.replace(replaced.location, replaced.length, committed);
    // The selection collapses behind the committed text, whose size is counted in UTF-16 units
    // like the positions.
    result.m_cursor = result.m_anchor = replaced.location + committed.size();
    return result;
}

bool SurroundingText::isCharacterBoundary(qint64 position) const
{
    // Only the middle of a proper pair is no boundary, so an unpaired surrogate counts as a
    // character. The range tests come first because they keep at() within the text.
    return position <= 0 || position >= length() || !m_text.at(position).isLowSurrogate()
           || !m_text.at(position - 1).isHighSurrogate();
}

// Expects `from` not to lie after `to`; `to` itself is not counted.
qint64 SurroundingText::unitsBetween(qint64 from, qint64 to) const
{
    if (m_unit == PositionUnit::utf16)
        return to - from;
    qint64 count = 0;
    for (qint64 i = from; i < to; ++i) {
        if (!isCharacterBoundary(i))
            continue;
        ++count;
    }
    return count;
}

std::optional<qint64> SurroundingText::offsetBy(qint64 fromUtf16, qint64 units) const
{
    if (m_unit == PositionUnit::utf16) {
        const qint64 position = fromUtf16 + units;
        if (position < 0 || position > length())
            return std::nullopt;
        return position;
    }
    qint64 position = fromUtf16;
    // Returns as soon as a step leaves the text, so a huge count from a client costs no more than
    // a walk over the text.
    for (qint64 step = 0; step < std::abs(units); ++step) {
        position += units > 0 ? 1 : -1;
        if (position < 0 || position > length())
            return std::nullopt;
        // The step landed between the halves of a pair, so it goes one unit further in the same
        // direction, which cannot leave the text.
        if (!isCharacterBoundary(position))
            position += units > 0 ? 1 : -1;
    }
    return position;
}

std::optional<SurroundingEdit> surroundingEditFor(const std::optional<SurroundingText> &document,
                                                  std::optional<TextRange> range)
{
    // No range means no deletion, which needs no document; a given range without a document cannot
    // be worked out and gives nothing.
    if (!range)
        return SurroundingEdit{};
    return document ? document->editReplacing(range) : std::nullopt;
}

} // namespace quill
