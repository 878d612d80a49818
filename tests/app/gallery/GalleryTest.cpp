#include "tests/app/gallery/GalleryScenario.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

namespace quill::gallery {
namespace {

// Anti-aliased text and edges alone give dozens; a blank or single-fill
// render gives a handful.
constexpr qsizetype kFewColours = 16;

// Only bounds a hang: a sanitizer build's renders took from 80 s to over
// 120 s on a machine busy with other builds.
constexpr int kHangBoundMs = 900'000;

qsizetype distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < plain.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(plain.constScanLine(y));
        for (int x = 0; x < plain.width(); ++x)
            colours.insert(line[x]);
    }
    return colours.size();
}

// The program, run as people run it, writes four renders of every scenario
// at the scenario's size, none of them blank.
TEST(GalleryTest, EveryScenarioIsRenderedFourTimesAndNoneIsBlank)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QProcess gallery;
    gallery.start(QStringLiteral(QUILL_APP_GALLERY), {QStringLiteral("--out"), out.path()});
    ASSERT_TRUE(gallery.waitForFinished(kHangBoundMs));
    ASSERT_EQ(gallery.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(gallery.exitCode(), 0) << gallery.readAllStandardError().toStdString();

    const QList<GalleryScenario> scenarios = allScenarios();
    ASSERT_FALSE(scenarios.isEmpty());
    QSet<QString> names;
    for (const GalleryScenario &scenario : scenarios) {
        EXPECT_FALSE(names.contains(scenario.name)) << "two scenarios named " << scenario.name.toStdString();
        names.insert(scenario.name);
        for (const bool chinese : {true, false}) {
            for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
                const QString file = fileName(scenario, chinese, appearance);
                SCOPED_TRACE(file.toStdString());
                const QImage image(out.filePath(file));
                ASSERT_FALSE(image.isNull());
                EXPECT_EQ(image.size(), scenario.size);
                EXPECT_GT(distinctColours(image), kFewColours);
            }
        }
    }
}

TEST(GalleryTest, TheFilterSelectsScenariosAndABadCommandLineFails)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const auto run = [&out](const QStringList &arguments) {
        QProcess gallery;
        gallery.start(QStringLiteral(QUILL_APP_GALLERY), arguments);
        gallery.waitForFinished(kHangBoundMs);
        return gallery.exitCode();
    };
    EXPECT_EQ(run({u"--out"_qs, out.path(), u"--filter"_qs, u"^kit\\.pageHeader$"_qs}), 0);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 4);
    EXPECT_NE(run({u"--out"_qs, out.path(), u"--filter"_qs, u"^no such scenario$"_qs}), 0);
    EXPECT_NE(run({u"--out"_qs, out.path(), u"--filter"_qs, u"("_qs}), 0);
    EXPECT_NE(run({}), 0);
}

} // namespace
} // namespace quill::gallery
