#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>

namespace quill {

// The colours a badge's symbol is drawn in; each has a light and a dark form.
enum class BadgeTint { secondaryLabel, systemRed, systemOrange };

// What a badge shows: one symbol, named as the system's symbol set names it,
// and the small red mark of a service failure. The badge shows no text; the
// caption is the symbol's description for assistive technology.
struct BadgeImage {
    QString symbol;
    QString caption;
    BadgeTint tint = BadgeTint::secondaryLabel;
    bool showsErrorMark = false;

    bool operator==(const BadgeImage &) const = default;
};

// A small square window beside the caret that never takes the focus and lets
// the mouse through. Positions are in the desktop's coordinates (origin at
// the top left). A screen reader is told the caption as the badge shows, as
// the desktop's notifications are told.
class BadgeWindow {
public:
    static constexpr double kSize = 28;

    virtual ~BadgeWindow() = default;
    virtual void setImage(const BadgeImage &image) = 0;
    virtual QSizeF frameSize() const = 0;
    // Moves the window and shows it, fading in when asked.
    virtual void showAt(const QPointF &topLeft, bool fadeIn) = 0;
    // Tells a screen reader the caption again while the badge shows, for a
    // status that repeats the one on screen.
    virtual void announceAgain() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
};

} // namespace quill
