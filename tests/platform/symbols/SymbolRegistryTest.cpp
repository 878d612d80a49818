#include "platform/symbols/SymbolRegistry.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>

namespace quill {
namespace {

// Pixels with any ink, and whether all of them carry exactly `color`.
struct Ink {
    int pixels = 0;
    bool allInColor = true;
};

Ink inkOf(const QImage &image, const QColor &color)
{
    Ink ink;
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb pixel = plain.pixel(x, y);
            if (qAlpha(pixel) == 0)
                continue;
            ++ink.pixels;
            // Unpremultiplying faint edge pixels loses precision; full ones must match exactly.
            if (qAlpha(pixel) == 255 && QColor(pixel).rgb() != color.rgb())
                ink.allInColor = false;
        }
    }
    return ink;
}

int alphaAt(const QImage &image, QPointF at24)
{
    const qreal scale = image.width() / 24.0;
    return qAlpha(image.pixel(int(at24.x() * scale), int(at24.y() * scale)));
}

// Every symbol the two programs name: a missing drawing would silently show
// the fallback, a drawing Qt cannot parse would show nothing.
TEST(SymbolRegistryTest, EverySymbolTheProgramsNameIsDrawnInTheAskedColour)
{
    const char *const used[] = {
        // input method badges
        "lock.fill", "exclamationmark.circle.fill", "exclamationmark.triangle.fill", "wifi.exclamationmark",
        "sparkles", "gearshape.fill", "arrow.down.app.fill",
        // settings sections
        "house", "keyboard", "character.bubble", "books.vertical", "ladybug", "creditcard", "hand.raised",
        // status widgets, onboarding and pages
        "checkmark.circle.fill", "text.cursor", "arrow.triangle.2.circlepath", "text.magnifyingglass",
        "hand.raised.fill", "keyboard.fill", "person.crop.circle", "creditcard.fill", "key.horizontal.fill",
        "circle", "info.circle.fill", "cursorarrow.click", "text.quote", "lock.shield", "network", "doc.text",
        "envelope", "safari", "arrow.left.arrow.right", "character.cursor.ibeam", "chevron.up", "chevron.right",
        "chevron.down", "xmark.circle.fill", "bolt.fill", "arrow.triangle.branch", "slider.horizontal.3",
        "checkmark", "wifi.slash", "text.book.closed.fill", "arrow.down.circle", "arrow.right",
    };
    const QColor color(0x24, 0x8A, 0x3D);
    for (const char *name : used) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(SymbolRegistry::contains(QString::fromLatin1(name)));
        const QImage image = SymbolRegistry::image(QString::fromLatin1(name), 48, color);
        ASSERT_EQ(image.size(), QSize(48, 48));
        const Ink ink = inkOf(image, color);
        EXPECT_GT(ink.pixels, 48 * 48 / 20) << "nearly blank";
        EXPECT_LT(ink.pixels, 48 * 48) << "no transparent background";
        EXPECT_TRUE(ink.allInColor);
    }
    EXPECT_EQ(SymbolRegistry::names().size(), qsizetype(std::size(used)));
}

// White in a drawing is cut out of the ink, not painted white.
TEST(SymbolRegistryTest, CutOutsAreTransparent)
{
    const QImage tick = SymbolRegistry::image(u"checkmark.circle.fill", 96, Qt::black);
    EXPECT_EQ(alphaAt(tick, {10.6, 15.4}), 0); // on the tick
    EXPECT_EQ(alphaAt(tick, {12, 4}), 255);    // on the disc
    EXPECT_EQ(alphaAt(tick, {0.5, 0.5}), 0);   // outside the disc
}

TEST(SymbolRegistryTest, UnknownOrMalformedNamesDrawTheFallback)
{
    const QImage fallback = SymbolRegistry::image(SymbolRegistry::kFallbackSymbol, 32, Qt::red);
    for (const QString &name : {u"no.such.symbol"_qs, u""_qs, u"../icons/house"_qs, u"House"_qs, u"house."_qs}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(SymbolRegistry::contains(name));
        EXPECT_EQ(SymbolRegistry::resolved(name), SymbolRegistry::kFallbackSymbol);
        EXPECT_EQ(SymbolRegistry::image(name, 32, Qt::red), fallback);
    }
    EXPECT_NE(SymbolRegistry::image(u"house", 32, Qt::red), fallback);
}

TEST(SymbolRegistryTest, HighDensityImagesKeepTheirLogicalSize)
{
    const QImage image = SymbolRegistry::image(u"house", 16, Qt::black, 2.0);
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(16, 16));
    EXPECT_TRUE(SymbolRegistry::image(u"house", 0, Qt::black).isNull());
}

// Icons ask for their colour at paint time, per mode: a palette switch needs
// no new icon.
TEST(SymbolRegistryTest, IconsAskTheirTintAtPaintTime)
{
    int argc = 1;
    char name[] = "platform_symbols_test";
    char *argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    QColor normal = Qt::blue;
    const QIcon icon = SymbolRegistry::icon(u"keyboard", [&normal](QIcon::Mode mode) {
        return mode == QIcon::Disabled ? QColor(Qt::gray) : normal;
    });
    EXPECT_TRUE(inkOf(icon.pixmap(24).toImage(), Qt::blue).allInColor);
    EXPECT_TRUE(inkOf(icon.pixmap(24, QIcon::Disabled).toImage(), Qt::gray).allInColor);
    normal = Qt::red;
    EXPECT_TRUE(inkOf(icon.pixmap(24).toImage(), Qt::red).allInColor);

    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor(0xF5, 0xF5, 0xF7));
    QGuiApplication::setPalette(palette);
    EXPECT_TRUE(inkOf(SymbolRegistry::icon(u"house").pixmap(24).toImage(), QColor(0xF5, 0xF5, 0xF7)).allInColor);
}

// A window's first symbols are drawn on a worker thread while its paint may
// already ask for them: each caller gets the symbol in its own colour.
TEST(SymbolRegistryTest, ImagesRenderedAheadOnAWorkerAreTheOnesAPaintAsksFor)
{
    const QColor ink(0x1D, 0x1D, 0x1F);
    const QColor other(0xC4, 0x2B, 0x1C);
    const QStringList names{QStringLiteral("house"), QStringLiteral("keyboard"), QStringLiteral("books.vertical"),
                            QStringLiteral("hand.raised")};
    QList<SymbolImageRequest> requests;
    for (const QString &name : names)
        requests.append({name, 17, ink, 2.0});
    std::future<void> ahead = SymbolRegistry::renderAhead(requests);
    QList<QImage> asked;
    for (const QString &name : names) {
        asked.append(SymbolRegistry::image(name, 17, ink, 2.0));
        const Ink inOther = inkOf(SymbolRegistry::image(name, 17, other, 2.0), other);
        EXPECT_GT(inOther.pixels, 0) << name.toStdString();
        EXPECT_TRUE(inOther.allInColor) << name.toStdString();
    }
    ahead.wait();
    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names.at(i).toStdString());
        const QImage again = SymbolRegistry::image(names.at(i), 17, ink, 2.0);
        EXPECT_EQ(again, asked.at(i));
        EXPECT_EQ(again.size(), QSize(34, 34));
        EXPECT_TRUE(inkOf(again, ink).allInColor);
    }
}

} // namespace
} // namespace quill
