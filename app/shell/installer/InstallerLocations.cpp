/*
 * Derives the installer's paths as plain strings, creating and checking nothing on disk. `forUser`
 * settles the base folders from the environment it is given and builds the stored paths on them.
 * The staging, previous and containing folders are computed from those stored paths at each call,
 * so they follow `installed` and `componentFile`.
 */
#include "app/shell/installer/InstallerLocations.h"

#include <QDir>
#include <QFileInfo>

namespace quill {

QString InstallerLocations::installationFolder() const
{
    return QFileInfo(installed).path();
}

QString InstallerLocations::staging() const
{
    return installationFolder() + u'/' + InputMethodNames::kStagingName;
}

QString InstallerLocations::previous() const
{
    return installationFolder() + u'/' + InputMethodNames::kPreviousName;
}

QString InstallerLocations::componentFolder() const
{
    return QFileInfo(componentFile).path();
}

QString InstallerLocations::payloadBeside(const QString &programDirectory)
{
    // `cleanPath` folds the `..` textually: `/usr/bin` gives
    // `/usr/lib/quillvane/QuillvaneInputMethod`, whether or not that folder exists.
    return QDir::cleanPath(programDirectory + QStringLiteral("/../lib/quillvane/") + InputMethodNames::kFolderName);
}

namespace {

QString baseFolder(const QMap<QString, QString> &environment, const QString &variable, const QString &underHome)
{
    const QString value = environment.value(variable);
    // An unset, empty or relative value falls through to the home folder: `XDG_DATA_HOME=data`
    // with `HOME=/home/u` gives `/home/u/.local/share`.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    const QString home = environment.value(QStringLiteral("HOME"));
    // Qt's own idea of the home folder serves only when the map has no HOME or an empty one.
    return QDir::cleanPath((home.isEmpty() ? QDir::homePath() : home) + u'/' + underHome);
}

} // namespace

InstallerLocations InstallerLocations::forUser(const QMap<QString, QString> &environment, std::optional<QString> payload,
                                               QString systemComponentFolder)
{
    const QString data = baseFolder(environment, QStringLiteral("XDG_DATA_HOME"), QStringLiteral(".local/share"));
    const QString config = baseFolder(environment, QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral(".config"));
    return {
        .payload = std::move(payload),
        .installed = data + QStringLiteral("/quillvane/InputMethods/") + InputMethodNames::kFolderName,
        .componentFile = data + QStringLiteral("/ibus/component/") + InputMethodNames::kComponentFileName,
        .environmentFile = config + QStringLiteral("/environment.d/") + InputMethodNames::kEnvironmentFileName,
        .systemComponentFolder = std::move(systemComponentFolder),
    };
}

} // namespace quill
