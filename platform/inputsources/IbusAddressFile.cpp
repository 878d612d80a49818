#include "IbusAddressFile.h"

#include <QDir>
#include <QFile>

#include <signal.h>

namespace quill::IbusAddressFile {

namespace {

// An address file holds two short lines and comments.
constexpr qint64 kLargestFile = 4096;

std::optional<QByteArray> readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(kLargestFile);
}

QString configFolder(const QProcessEnvironment &environment)
{
    const QString configured = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (QDir::isAbsolutePath(configured))
        return configured;
    const QString home = environment.value(QStringLiteral("HOME"), QDir::homePath());
    return home + QStringLiteral("/.config");
}

// "<host>-<number>" of the display the daemon serves.
QString displayPart(const QProcessEnvironment &environment)
{
    if (environment.contains(QStringLiteral("WAYLAND_DISPLAY")))
        return QStringLiteral("unix-") + environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    const QString display = environment.value(QStringLiteral("DISPLAY"));
    const qsizetype colon = display.indexOf(u':');
    if (colon < 0)
        return QStringLiteral("unix-0");
    const QString host = display.left(colon);
    const QString number = display.mid(colon + 1).section(u'.', 0, 0); // without the screen
    return (host.isEmpty() ? QStringLiteral("unix") : host) + u'-' + number;
}

} // namespace

QString path(const QProcessEnvironment &environment, const QString &machineId)
{
    if (environment.contains(QStringLiteral("IBUS_ADDRESS_FILE")))
        return environment.value(QStringLiteral("IBUS_ADDRESS_FILE"));
    return configFolder(environment) + QStringLiteral("/ibus/bus/") + machineId + u'-' + displayPart(environment);
}

std::optional<Contents> parse(const QByteArray &text)
{
    Contents contents;
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith("IBUS_ADDRESS="))
            contents.address = QString::fromUtf8(line.mid(sizeof "IBUS_ADDRESS=" - 1));
        else if (line.startsWith("IBUS_DAEMON_PID="))
            contents.daemonPid = line.mid(sizeof "IBUS_DAEMON_PID=" - 1).trimmed().toLongLong();
    }
    if (contents.address.isEmpty() || contents.daemonPid <= 0)
        return std::nullopt;
    return contents;
}

QString localMachineId()
{
    for (const char *candidate : {"/var/lib/dbus/machine-id", "/etc/machine-id"})
        if (const std::optional<QByteArray> id = readSmallFile(QString::fromLatin1(candidate)); id && !id->trimmed().isEmpty())
            return QString::fromLatin1(id->trimmed());
    return {};
}

std::optional<qint64> runningDaemon(const QString &path)
{
    const std::optional<QByteArray> text = readSmallFile(path);
    const std::optional<Contents> contents = text ? parse(*text) : std::nullopt;
    // As the clients check it: a signal the daemon's process could be sent.
    if (!contents || ::kill(pid_t(contents->daemonPid), 0) != 0)
        return std::nullopt;
    return contents->daemonPid;
}

bool daemonRuns(const QProcessEnvironment &environment)
{
    return runningDaemon(path(environment, localMachineId())).has_value();
}

} // namespace quill::IbusAddressFile
