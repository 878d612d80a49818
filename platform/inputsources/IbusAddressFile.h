#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace quill {

// The file in which the session's IBus daemon leaves its address for its
// clients: what libibus (`ibus address`) and Qt's IBus module read to find it.
namespace IbusAddressFile {

// IBUS_ADDRESS_FILE, else ibus/bus/<machine id>-<host>-<display> in the
// configuration folder (an absolute XDG_CONFIG_HOME, else ~/.config), where
// the display is WAYLAND_DISPLAY's name, else DISPLAY's host and number
// (":0" without one).
QString path(const QProcessEnvironment &environment, const QString &machineId);

struct Contents {
    QString address;
    qint64 daemonPid = 0;
    bool operator==(const Contents &) const = default;
};
// Its IBUS_ADDRESS= and IBUS_DAEMON_PID= lines; none without both, or with
// a process number other than decimal digits below `pidLimit()`.
std::optional<Contents> parse(const QByteArray &text);

// One more than the largest process number the kernel gives
// (/proc/sys/kernel/pid_max; 2^22 where that does not read).
qint64 pidLimit();

// The machine's D-Bus identifier (/var/lib/dbus/machine-id, else
// /etc/machine-id); empty when neither reads.
QString localMachineId();

// The daemon the file at `path` names, while its process lives: the one a
// client started now would connect to. Reads two small files, never a pipe
// or a device put in their place, and never asks the daemon.
std::optional<Contents> runningDaemon(const QString &path);
bool daemonRuns(const QProcessEnvironment &environment);
// The address libibus's clients connect to: IBUS_ADDRESS, else the running
// daemon's from its file (read as our own: libibus would open a pipe put in
// its place, and wait there for good).
std::optional<QString> clientAddress(const QProcessEnvironment &environment);

// Whether something other than a regular file (a pipe, a device) stands at
// the file's path, where a client that opens it as a file (Qt's IBus module,
// libibus) would wait for good.
bool isNotAFile(const QProcessEnvironment &environment);

} // namespace IbusAddressFile
} // namespace quill
