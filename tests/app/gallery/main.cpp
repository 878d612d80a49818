// quill_app_gallery --out DIR [--filter REGEX]
// Renders every scenario of the settings application offscreen to PNG, in
// Chinese and English, light and dark, for people to look at.
#include "tests/app/gallery/GalleryScenario.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QRegularExpression>

#include <cstdio>

using namespace quill;
using namespace quill::gallery;

namespace {

// Renders each scenario that matches the filter to PNG files, one for every pairing of two
// languages with two appearances. The message handler goes in first, and the one it replaces is
// kept here so that quietMessages can pass on what it does not drop. After that come the
// environment, the application object, the arguments and the render loop. The program's own checks
// return 2 for a missing folder argument or an invalid filter, and 1 when a folder or image cannot
// be written or nothing matched.
QtMessageHandler standardHandler = nullptr;

// The offscreen platform says at every shown window that it keeps no size
// hints; nothing of that matters to a render.
void quietMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    // The pointer is null until the installing call has returned; a message in between is
    // formatted to stderr.
    if (standardHandler)
        standardHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char *argv[])
{
    standardHandler = qInstallMessageHandler(quietMessages);
    // Has to come before QApplication, which reads its environment, such as the platform to use,
    // while it is constructed.
    prepareEnvironment();
    QApplication application(argc, argv);
    prepareApplication();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the settings application's pages and components to PNG."));
    parser.addHelpOption();
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder the PNGs are written to."),
                                 QStringLiteral("DIR"));
    const QCommandLineOption filter(QStringLiteral("filter"),
                                    QStringLiteral("Only scenarios whose name matches this regular expression."),
                                    QStringLiteral("REGEX"));
    parser.addOptions({out, filter});
    // Ends the program by itself on --help or an unknown option.
    parser.process(application);

    if (!parser.isSet(out)) {
        std::fprintf(stderr, "quill_app_gallery: --out DIR is required\n");
        return 2;
    }
    // Without --filter the pattern is empty and matches every name. A match may lie anywhere in
    // the name, so "ready" also selects setup.overview.ready.otherDesktop.
    const QRegularExpression pattern(parser.value(filter));
    if (!pattern.isValid()) {
        std::fprintf(stderr, "quill_app_gallery: invalid --filter: %s\n", qPrintable(pattern.errorString()));
        return 2;
    }
    const QDir folder(parser.value(out));
    // Creates the folder itself with any missing parents, and succeeds if it already exists.
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "quill_app_gallery: cannot create %s\n", qPrintable(folder.path()));
        return 1;
    }

    int rendered = 0;
    for (const GalleryScenario &scenario : allScenarios()) {
        if (!pattern.match(scenario.name).hasMatch())
            continue;
        for (const bool chinese : {true, false}) {
            for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
                const QString path = folder.filePath(fileName(scenario, chinese, appearance));
                // The first failed save ends the run; images written before it stay.
                if (!render(scenario, chinese, appearance).save(path, "PNG")) {
                    std::fprintf(stderr, "quill_app_gallery: cannot write %s\n", qPrintable(path));
                    return 1;
                }
                ++rendered;
            }
        }
    }
    if (rendered == 0) {
        std::fprintf(stderr, "quill_app_gallery: no scenario matches the filter\n");
        return 1;
    }
    std::printf("quill_app_gallery: %d images in %s\n", rendered, qPrintable(folder.absolutePath()));
    return 0;
}
