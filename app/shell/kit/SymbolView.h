#pragma once

#include "app/shell/kit/BrandPalette.h"
#include "platform/symbols/SymbolRegistry.h"

#include <QWidget>

namespace quill {

// One symbol image (SymbolRegistry) in a theme colour, drawn at paint time
// so that it follows appearance switches. The symbol is `pointSize` logical
// pixels square, centred in the widget's frame (which may be wider, for
// icon columns). Decorative: no accessible name unless one is set.
class SymbolView : public QWidget {
public:
    SymbolView(QString systemImage, int pointSize, ThemeColor color, QWidget *parent = nullptr);

    QString systemImage() const { return m_systemImage; }
    ThemeColor color() const { return m_color; }
    void setColor(const ThemeColor &color);
    void setSystemImage(const QString &systemImage);

    QSize sizeHint() const override;
    // The image its next paint asks for.
    SymbolImageRequest imageRequest() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_systemImage;
    int m_pointSize;
    ThemeColor m_color;
};

} // namespace quill
