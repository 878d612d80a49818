/*
 * Holds the fixed light and dark colour sets and turns one into a QPalette for Qt's standard
 * widgets. Panels paint with the colours directly, while labels and buttons get theirs through
 * widgetPalette, which derives its bevel shades from the background.
 */
#include "PanelPalette.h"

namespace quill {

PanelPalette PanelPalette::forAppearance(bool dark)
{
    // The values fill the struct by position, so their order must match the order of its members.
    if (dark) {
        return {QColor(44, 44, 46, 245),     QColor(255, 255, 255, 38), QColor(255, 255, 255, 230),
                QColor(235, 235, 245, 153), QColor(255, 255, 255, 30), QColor(255, 69, 58),
                QColor(255, 159, 10)};
    }
    return {QColor(246, 246, 246, 245), QColor(0, 0, 0, 30),  QColor(0, 0, 0, 217),   QColor(60, 60, 67, 153),
            QColor(0, 0, 0, 15),        QColor(255, 59, 48), QColor(255, 149, 0)};
}

QColor PanelPalette::tint(BadgeTint tint) const
{
    switch (tint) {
    case BadgeTint::systemRed: return systemRed;
    case BadgeTint::systemOrange: return systemOrange;
    // Leaves the switch for the return below, which also covers a value outside the enum.
    case BadgeTint::secondaryLabel: break;
    }
    return secondaryLabel;
}

QPalette PanelPalette::widgetPalette() const
{
    // Standard widgets draw on opaque colours: the background without its
    // translucency.
    const QColor window(background.red(), background.green(), background.blue());
    QPalette palette;
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, window);
    // Factors are percentages of brightness: darker(105) takes the light background's 246 to about
    // 234, while lighter(115) below would pass 255 and ends at white.
    palette.setColor(QPalette::AlternateBase, window.darker(105));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, label);
    palette.setColor(QPalette::PlaceholderText, secondaryLabel);
    palette.setColor(QPalette::Light, window.lighter(115));
    palette.setColor(QPalette::Midlight, window.lighter(107));
    palette.setColor(QPalette::Mid, window.darker(125));
    palette.setColor(QPalette::Dark, window.darker(150));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    return palette;
}

} // namespace quill
