/*
 * Works out where the IBus daemon leaves its address file, reads it, and reports the daemon it
 * names only while that process can be sent a signal. `path` builds the location from the
 * environment and the machine id, `parse` turns the text into an address and a process number, and
 * `runningDaemon` joins reading, parsing and a `kill` probe. The queries that take an environment
 * build on these. Only the process limit is kept between calls; the address file is looked at
 * afresh each time.
 */
#include "IbusAddressFile.h"

#include "platform/files/FileOperations.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <signal.h>
#include <sys/stat.h>

namespace quill::IbusAddressFile {

namespace {

// An address file holds two short lines and comments.
constexpr qsizetype kLargestFile = 4096;

// The highest limit Linux allows, for a machine that does not say its own.
constexpr qint64 kLargestPidLimit = qint64(1) << 22;

std::optional<QByteArray> readSmallFile(const QString &path)
{
    return readRegularFile(path, kLargestFile);
}

// Decimal digits alone, within the machine's process numbers: anything else
// could wrap into -1, which `kill` takes for every process.
std::optional<qint64> processId(const QByteArray &text)
{
    const QByteArray digits = text.trimmed();
    // `toLongLong` alone would accept a sign, so "+5" has to be refused here. Empty text passes
    // this test, and the conversion below then refuses it.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 pid = digits.toLongLong(&ok);
    // 0 is refused because `kill` takes it for the caller's own process group. With a limit of
    // 32768, 32767 is the last number accepted.
    if (!ok || pid < 1 || pid >= pidLimit())
        return std::nullopt;
    return pid;
}

QString configFolder(const QProcessEnvironment &environment)
{
    const QString configured = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    // An unset, empty or relative value fails this test and falls through to the home folder.
    if (QDir::isAbsolutePath(configured))
        return configured;
    const QString home = environment.value(QStringLiteral("HOME"), QDir::homePath());
    return home + QStringLiteral("/.config");
}

// "<host>-<number>" of the display the daemon serves.
QString displayPart(const QProcessEnvironment &environment)
{
    // Being set is enough to win over DISPLAY: "wayland-0" gives "unix-wayland-0".
    if (environment.contains(QStringLiteral("WAYLAND_DISPLAY")))
        return QStringLiteral("unix-") + environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    const QString display = environment.value(QStringLiteral("DISPLAY"));
    const qsizetype colon = display.indexOf(u':');
    if (colon < 0)
        return QStringLiteral("unix-0");
    // ":1.0" has no host and gives "unix-1"; "box:10.0" gives "box-10".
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
        // `sizeof` counts the literal's closing zero, hence the 1 taken off. Only the prefix is
        // cut, so an address with further "=" signs stays whole. When a key is repeated, its last
        // line counts.
        if (line.startsWith("IBUS_ADDRESS="))
            contents.address = QString::fromUtf8(line.mid(sizeof "IBUS_ADDRESS=" - 1));
        else if (line.startsWith("IBUS_DAEMON_PID="))
            contents.daemonPid = processId(line.mid(sizeof "IBUS_DAEMON_PID=" - 1)).value_or(0);
    }
    // 0 stands for a missing or a refused number; `processId` never returns it as a valid one.
    if (contents.address.isEmpty() || contents.daemonPid == 0)
        return std::nullopt;
    return contents;
}

qint64 pidLimit()
{
    // Runs once, at the first call; a limit changed later is not noticed by this process.
    static const qint64 limit = [] {
        const std::optional<QByteArray> text = readSmallFile(QStringLiteral("/proc/sys/kernel/pid_max"));
        bool ok = false;
        const qint64 read = text ? text->trimmed().toLongLong(&ok) : 0;
        return ok && read > 1 ? read : kLargestPidLimit;
    }();
    return limit;
}

QString localMachineId()
{
    // A file holding only whitespace counts as missing, so the next one is tried. Trimming keeps
    // the closing newline out of the file name that `path` builds.
    for (const char *candidate : {"/var/lib/dbus/machine-id", "/etc/machine-id"})
        if (const std::optional<QByteArray> id = readSmallFile(QString::fromLatin1(candidate)); id && !id->trimmed().isEmpty())
            return QString::fromLatin1(id->trimmed());
    return {};
}

// Signal 0 delivers nothing: `kill` only checks that the process exists and that this user may
// signal it. A process of another user therefore usually counts as not running.
std::optional<Contents> runningDaemon(const QString &path)
{
    const std::optional<QByteArray> text = readSmallFile(path);
    const std::optional<Contents> contents = text ? parse(*text) : std::nullopt;
    // As the clients check it: a signal the daemon's process could be sent.
    if (!contents || ::kill(pid_t(contents->daemonPid), 0) != 0)
        return std::nullopt;
    return contents;
}

bool daemonRuns(const QProcessEnvironment &environment)
{
    return runningDaemon(path(environment, localMachineId())).has_value();
}

std::optional<QString> clientAddress(const QProcessEnvironment &environment)
{
    // A set variable is returned as it is, with no look at the file or at any process.
    if (environment.contains(QStringLiteral("IBUS_ADDRESS")))
        return environment.value(QStringLiteral("IBUS_ADDRESS"));
    const std::optional<Contents> daemon = runningDaemon(path(environment, localMachineId()));
    return daemon ? std::optional(daemon->address) : std::nullopt;
}

bool isNotAFile(const QProcessEnvironment &environment)
{
    const QByteArray file = QFile::encodeName(path(environment, localMachineId()));
    struct stat info {};
    // `stat` follows symbolic links, so a link to a regular file counts as one. A path where
    // nothing stands makes `stat` fail and gives false.
    return ::stat(file.constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

} // namespace quill::IbusAddressFile
