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
// Its IBUS_ADDRESS= and IBUS_DAEMON_PID= lines; none without both.
std::optional<Contents> parse(const QByteArray &text);

// The machine's D-Bus identifier (/var/lib/dbus/machine-id, else
// /etc/machine-id); empty when neither reads.
QString localMachineId();

// The process of the daemon the file at `path` names, while it runs: the
// one a client started now would connect to. Reads two small files and
// never asks the daemon.
std::optional<qint64> runningDaemon(const QString &path);
bool daemonRuns(const QProcessEnvironment &environment);

} // namespace IbusAddressFile
} // namespace quill
