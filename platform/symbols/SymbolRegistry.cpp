#include "SymbolRegistry.h"

#include <QCache>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <mutex>

namespace quill {

namespace {

const QString kResourceFolder = QStringLiteral(":/symbols/");

// Symbol names are lower-case words joined by dots; anything else is not a
// name we ship and must not be turned into a resource path.
bool isSymbolName(QStringView name)
{
    if (name.isEmpty() || name.size() > 64 || name.front() == u'.' || name.back() == u'.')
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.';
    });
}

QString resourcePath(QStringView name)
{
    return kResourceFolder + name.toString() + QStringLiteral(".svg");
}

// Rendered images are small and asked for at every paint; the key carries
// the colour, so an appearance switch simply asks for other entries.
struct ImageCache {
    std::mutex mutex;
    QCache<QString, QImage> images{512};
};

ImageCache &imageCache()
{
    static ImageCache cache;
    return cache;
}

// Ink coverage of one rendered pixel: black ink counts fully, white (cut-out)
// not at all, grey edges in between. Channels are premultiplied.
int coverage(QRgb pixel)
{
    const int ink = qAlpha(pixel) - (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3;
    return std::clamp(ink, 0, 255);
}

QImage render(const QString &name, int pixels, const QColor &color)
{
    // Through Qt's SVG image plugin, so that Qt Svg loads with the first
    // symbol drawn rather than with the program (the input method draws none
    // before its first panel).
    QImageReader reader(resourcePath(name), "svg");
    reader.setScaledSize(QSize(pixels, pixels));
    QImage image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Unreadable (no plugin): nothing drawn, as an unreadable drawing was before.
    if (image.size() != QSize(pixels, pixels)) {
        image = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    const QRgb tint = color.rgba();
    for (int y = 0; y < pixels; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < pixels; ++x) {
            const int alpha = coverage(line[x]) * qAlpha(tint) / 255;
            line[x] = qPremultiply(qRgba(qRed(tint), qGreen(tint), qBlue(tint), alpha));
        }
    }
    return image;
}

class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString name, SymbolTint tint) : m_name(std::move(name)), m_tint(std::move(tint)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        const int side = std::min(rect.width(), rect.height());
        if (side <= 0)
            return;
        const QImage image = SymbolRegistry::image(m_name, side, m_tint(mode), painter->device()->devicePixelRatioF());
        painter->drawImage(QRect(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side),
                           image);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        const int side = std::min(size.width(), size.height());
        if (side <= 0)
            return {};
        return QPixmap::fromImage(SymbolRegistry::image(m_name, side, m_tint(mode), scale));
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    QString key() const override { return QStringLiteral("quill.symbol"); }
    QString iconName() override { return m_name; }
    QIconEngine *clone() const override { return new SymbolIconEngine(m_name, m_tint); }

private:
    QString m_name;
    SymbolTint m_tint;
};

} // namespace

bool SymbolRegistry::contains(QStringView name)
{
    return isSymbolName(name) && QFile::exists(resourcePath(name));
}

QStringList SymbolRegistry::names()
{
    QStringList names;
    for (const QString &file : QDir(kResourceFolder).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
        names.append(file.chopped(4));
    return names;
}

QString SymbolRegistry::resolved(QStringView name)
{
    return contains(name) ? name.toString() : kFallbackSymbol;
}

QImage SymbolRegistry::image(QStringView name, int size, const QColor &color, qreal devicePixelRatio)
{
    const int pixels = qRound(std::max(size, 0) * std::max(devicePixelRatio, 1.0));
    if (pixels <= 0)
        return {};
    const QString symbol = resolved(name);
    const QString key = symbol + u'|' + QString::number(pixels) + u'|' + QString::number(color.rgba(), 16);
    ImageCache &cache = imageCache();
    std::lock_guard lock(cache.mutex);
    QImage *image = cache.images.object(key);
    if (!image) {
        image = new QImage(render(symbol, pixels, color));
        cache.images.insert(key, image, 1);
    }
    QImage result = *image;
    result.setDevicePixelRatio(qreal(pixels) / std::max(size, 1));
    return result;
}

std::future<void> SymbolRegistry::renderAhead(QList<SymbolImageRequest> requests)
{
    return std::async(std::launch::async, [requests = std::move(requests)] {
        for (const SymbolImageRequest &request : requests)
            (void)image(request);
    });
}

QColor SymbolRegistry::paletteTint(QIcon::Mode mode)
{
    const QPalette palette = QGuiApplication::palette();
    switch (mode) {
    case QIcon::Disabled:
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    case QIcon::Selected:
        return palette.color(QPalette::Active, QPalette::HighlightedText);
    case QIcon::Normal:
    case QIcon::Active:
        break;
    }
    return palette.color(QPalette::Active, QPalette::WindowText);
}

QIcon SymbolRegistry::icon(QStringView name, SymbolTint tint)
{
    if (!tint)
        tint = paletteTint;
    return QIcon(new SymbolIconEngine(resolved(name), std::move(tint)));
}

} // namespace quill
