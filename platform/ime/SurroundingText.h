#pragma once

#include "platform/ime/TextRange.h"

#include <QString>

#include <optional>

namespace quill {

// How a client counts positions in its text: GTK (and the framework's own
// protocol) in code points, Qt in UTF-16 units, for the positions it reports
// and for the deletions it is sent alike.
enum class PositionUnit { codePoints, utf16 };

// How to replace a range of the client's text with a commit: first delete
// `deleteCount` units starting `deleteOffset` units from the cursor
// (negative: before it), then commit the new text at the cursor; units are
// the client's own. The host replaces its selection with the commit when it
// has one.
struct SurroundingEdit {
    qint64 deleteOffset = 0;
    qint64 deleteCount = 0;

    bool operator==(const SurroundingEdit &) const = default;
};

// The window of its text that a client reports around the cursor (usually the
// current line or paragraph). The window is the whole document a client
// exposes: position 0 is the window's start. The client counts in its own
// unit; everything here answers in UTF-16.
class SurroundingText {
public:
    // Longer windows are refused rather than copied around at every key.
    static constexpr qsizetype kMaxLength = 1 << 20;

    // Nothing when a position lies outside the text, inside a character, or
    // the text is overlong.
    static std::optional<SurroundingText> fromReported(const QString &text, quint32 cursor, quint32 anchor,
                                                       PositionUnit unit);
    static std::optional<SurroundingText> fromCodePoints(const QString &text, quint32 cursor, quint32 anchor);
    // A window GNOME Shell relays for a native Wayland application: GNOME 43
    // passes the Wayland protocol's UTF-8 byte offsets on where IBus counts
    // code points, so positions read as bytes, or as code points where they
    // cannot be bytes (a compositor that converts them). Positions that
    // would read as two different places give nothing. Deletions go in code
    // points, which GTK applies as characters.
    static std::optional<SurroundingText> fromBytesOrCodePoints(const QString &text, quint32 cursor, quint32 anchor);
    // A window given in UTF-16 positions of a client that counts `unit`.
    static std::optional<SurroundingText> fromUtf16(const QString &text, qint64 cursor, qint64 anchor,
                                                    PositionUnit unit = PositionUnit::codePoints);

    const QString &text() const { return m_text; }
    qint64 length() const { return m_text.size(); }
    qint64 cursor() const { return m_cursor; }
    qint64 anchor() const { return m_anchor; }
    TextRange selection() const;

    // The same window with the anchor at `anchor` (UTF-16); nothing where
    // that is outside the text or inside a character.
    std::optional<SurroundingText> withAnchor(qint64 anchor) const;

    // The text of a range that lies inside the window, else nothing.
    std::optional<QString> substring(TextRange range) const;

    // The edit that replaces `range` (absent: the selection, or nothing at
    // the cursor). Deleting around the cursor is all the framework offers, so
    // only a range that holds or touches the cursor can be replaced, and with
    // a selection only the selection itself. Ranges that split a character
    // given as a surrogate pair are refused too. Anything else gives nothing.
    std::optional<SurroundingEdit> editReplacing(std::optional<TextRange> range) const;

    // The window as a well-behaved host leaves it after deleting around the
    // cursor (positions past the deletion move back, positions inside it go
    // to its start) and after a commit (the commit replaces the selection, or
    // goes in at the cursor, and the cursor follows it).
    SurroundingText afterDeletion(SurroundingEdit edit) const;
    SurroundingText afterCommit(const QString &committed) const;

    bool operator==(const SurroundingText &) const = default;

private:
    SurroundingText(QString text, qint64 cursor, qint64 anchor, PositionUnit unit)
        : m_text(std::move(text)), m_cursor(cursor), m_anchor(anchor), m_unit(unit)
    {
    }
    bool isCharacterBoundary(qint64 position) const;
    // Client units between two UTF-16 positions.
    qint64 unitsBetween(qint64 from, qint64 to) const;
    // The UTF-16 position `units` client units from `fromUtf16`.
    std::optional<qint64> offsetBy(qint64 fromUtf16, qint64 units) const;

    QString m_text;
    qint64 m_cursor = 0;
    qint64 m_anchor = 0;
    PositionUnit m_unit = PositionUnit::codePoints;
};

// The edit that writes over `range` in a client whose window is `document`.
// A client that reported no window takes only an insertion at its caret (an
// absent range).
std::optional<SurroundingEdit> surroundingEditFor(const std::optional<SurroundingText> &document,
                                                  std::optional<TextRange> range);

} // namespace quill
