#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace quill {

// One screen: its whole area and the part windows may use (without panels
// and docks).
struct Screen {
    QRectF frame;
    QRectF visibleFrame;

    bool operator==(const Screen &) const = default;
};

// A caret rectangle as the host reported it (the line-height rectangle of the
// caret, width often 0), with the input-method layer's flag for sizes no
// caret can have.
struct CaretRect {
    QRectF rect;
    bool implausibleSize = false;

    bool operator==(const CaretRect &) const = default;
};

// Which screen a caret lies on, whether a reported caret can be trusted, and
// where a small window goes beside the caret. Everything here is in global
// coordinates with the origin at the bottom left of the first screen and y
// growing upwards; DesktopCoordinates converts at the edges.
class ScreenGeometry {
public:
    // The screens in the system's order, the first one at the origin.
    explicit ScreenGeometry(QList<Screen> screens);

    const QList<Screen> &screens() const { return m_screens; }

    // The first screen whose frame, grown by 1 on every side, holds the
    // rectangle's centre; else the screen sharing the largest area with it
    // (the earlier one on a tie); nothing when it touches no screen.
    std::optional<Screen> screenFrameContaining(const QRectF &rect) const;
    // Finite, of positive height (a width of 0 is fine), of a plausible size
    // and on a screen.
    bool isUsableScreenRect(const CaretRect &caret) const;
    // The origin of a `width` by `height` window `gap` away from the caret:
    // right and above, left and above, right and below, left and below,
    // whichever first stays inside the caret's screen and clear of the caret.
    // Nothing when none does.
    std::optional<QPointF> placeNearCaret(double width, double height, const QRectF &caret, double gap) const;

private:
    QList<Screen> m_screens;
};

} // namespace quill
