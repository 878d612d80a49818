#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <future>

namespace quill {

// The colour a symbol icon is drawn in for each icon mode, asked at paint
// time so that an appearance switch shows at the next repaint.
using SymbolTint = std::function<QColor(QIcon::Mode)>;

// One image of a symbol, as `SymbolRegistry::image` is asked for it.
struct SymbolImageRequest {
    QString name;
    int size = 0;
    QColor color;
    qreal devicePixelRatio = 1.0;
};

// Our own symbol images, keyed by the names the system gives its symbols
// ("checkmark.circle.fill", "keyboard"). Each symbol is a single-colour SVG
// bundled as a Qt resource and drawn in whatever colour the caller asks for,
// so one file serves light, dark, selected and disabled, and it renders on
// the offscreen platform too.
//
// The drawings use black for ink and white for what is cut out of it (the
// tick inside "checkmark.circle.fill"); only the ink is coloured, the rest
// stays transparent.
class SymbolRegistry {
public:
    // Drawn in place of a name the registry does not know.
    static inline const QString kFallbackSymbol = QStringLiteral("exclamationmark.circle.fill");

    static bool contains(QStringView name);
    // Every known name, sorted.
    static QStringList names();
    // `name` when the registry knows it, else the fallback symbol.
    static QString resolved(QStringView name);

    // The symbol (or the fallback) in `color`, in a square of `size` logical
    // pixels rendered at `devicePixelRatio`. Needs no GUI application.
    static QImage image(QStringView name, int size, const QColor &color, qreal devicePixelRatio = 1.0);
    static QImage image(const SymbolImageRequest &request)
    {
        return image(request.name, request.size, request.color, request.devicePixelRatio);
    }
    // Renders the images on a worker thread, so that a later `image` call
    // finds them ready (the image plugin loaded, the drawings read) instead
    // of rendering them itself. The work ends with the future; the program
    // waits for it before it ends.
    static std::future<void> renderAhead(QList<SymbolImageRequest> requests);

    // An icon of the symbol (or the fallback) in the colours `tint` gives at
    // paint time. Without a tint: the application palette's window text,
    // its disabled form for disabled icons and the highlighted text for
    // selected ones.
    static QIcon icon(QStringView name, SymbolTint tint = {});
    static QColor paletteTint(QIcon::Mode mode);
};

} // namespace quill
