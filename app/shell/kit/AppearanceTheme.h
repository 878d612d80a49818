#pragma once

#include "platform/appearance/Appearance.h"

#include <QObject>

class QApplication;

namespace quill {

// Dresses the application in the brand palette for the desktop's appearance
// (Fusion style, so it looks the same on every desktop, and the body text
// style as the default font) and follows the appearance's changes: a switch
// sets the other palette, which repaints every widget in place; nothing is
// rebuilt.
class AppearanceTheme : public QObject {
public:
    AppearanceTheme(QApplication &application, AppearanceSource &source);

    static void apply(QApplication &application, Appearance appearance);
};

} // namespace quill
