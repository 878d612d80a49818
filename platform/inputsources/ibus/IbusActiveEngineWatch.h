#pragma once

#include "platform/inputsources/ActiveEngineWatch.h"
#include "platform/inputsources/ContextListeners.h"
#include "platform/inputsources/IbusDaemonWatch.h"
#include "platform/inputsources/ibus/IbusConnector.h"

#include <QCoroTask>
#include <QPointer>
#include <QProcessEnvironment>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;
typedef struct _GError GError;

namespace quill {

// Follows the daemon's GlobalEngineChanged signal over a connection of its
// own (at the address libibus's clients find, IbusAddressFile), which GLib's
// main context (Qt's event loop here) delivers: nothing is polled. The engine
// is read once per connection, the connection made (IbusConnector, never
// waited for) at the first use and again for each daemon `daemons` tells of;
// a daemon that does not answer within the bound is asked again a bound later.
class IbusActiveEngineWatch final : public ActiveEngineWatch {
public:
    // `daemons` (none: the daemon of the first use only) must outlive this object.
    IbusActiveEngineWatch(QProcessEnvironment environment, IbusDaemonWatch *daemons,
                          std::chrono::milliseconds bound = IbusConnector::kAnswerBound);
    ~IbusActiveEngineWatch() override;
    IbusActiveEngineWatch(const IbusActiveEngineWatch &) = delete;
    IbusActiveEngineWatch &operator=(const IbusActiveEngineWatch &) = delete;

    std::optional<QString> engine() override;
    void onChanged(QObject *context, std::function<void()> changed) override;

private:
    static void signalled(GDBusConnection *, const char *, const char *, const char *, const char *,
                          GVariant *parameters, void *self);
    static void closed(GDBusConnection *, int remotePeerVanished, GError *, void *self);
    // One connection's making and first reading; dropped once `attempt` is
    // no longer the latest or the watch is gone.
    static QCoro::Task<void> attach(QPointer<QObject> lifetime, IbusActiveEngineWatch *self, quint64 attempt,
                                    QString address);
    void follow();
    void connectToDaemon();
    void subscribe(IbusConnection connection);
    void unanswered(IbusDaemonFailure failure);
    void forget();
    void disconnect();
    void tell(std::optional<QString> engine);

    QProcessEnvironment m_environment;
    IbusDaemonWatch *m_daemons;
    std::chrono::milliseconds m_bound;
    bool m_following = false;
    quint64 m_attempt = 0;
    GDBusConnection *m_connection = nullptr;
    unsigned m_subscription = 0;
    std::optional<QString> m_engine;
    ContextListeners m_changed;
    // The daemon watch's callbacks and the connections under way live as long as this object.
    QObject m_lifetime;
};

} // namespace quill
