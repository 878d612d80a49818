#pragma once

#include "platform/inputsources/ActiveEngineWatch.h"
#include "platform/inputsources/ContextListeners.h"
#include "platform/inputsources/IbusDaemonControl.h"
#include "platform/inputsources/IbusDaemonWatch.h"

#include <QProcessEnvironment>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;
typedef struct _GError GError;

namespace quill {

// Follows the daemon's GlobalEngineChanged signal over a connection of its
// own (at the address libibus's clients find, IbusAddressFile), which GLib's
// main context (Qt's event loop here) delivers: nothing is polled. The engine
// is read once per connection (`daemon`), the connection made at the first
// use and again for each daemon `daemons` tells of.
class IbusActiveEngineWatch final : public ActiveEngineWatch {
public:
    // `daemon` and `daemons` (none: the daemon of the first use only) must
    // outlive this object.
    IbusActiveEngineWatch(QProcessEnvironment environment, IbusDaemonControl &daemon, IbusDaemonWatch *daemons);
    ~IbusActiveEngineWatch() override;
    IbusActiveEngineWatch(const IbusActiveEngineWatch &) = delete;
    IbusActiveEngineWatch &operator=(const IbusActiveEngineWatch &) = delete;

    std::optional<QString> engine() override;
    void onChanged(QObject *context, std::function<void()> changed) override;

private:
    static void signalled(GDBusConnection *, const char *, const char *, const char *, const char *,
                          GVariant *parameters, void *self);
    static void closed(GDBusConnection *, int remotePeerVanished, GError *, void *self);
    void follow();
    void connectToDaemon();
    void disconnect();
    void tell(std::optional<QString> engine);

    QProcessEnvironment m_environment;
    IbusDaemonControl &m_daemon;
    IbusDaemonWatch *m_daemons;
    bool m_following = false;
    GDBusConnection *m_connection = nullptr;
    unsigned m_subscription = 0;
    std::optional<QString> m_engine;
    ContextListeners m_changed;
    // The daemon watch's callbacks live as long as this object.
    QObject m_lifetime;
};

} // namespace quill
