#pragma once

#include "platform/inputsources/IbusDaemonControl.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;
typedef struct _GVariantType GVariantType;

namespace quill {

// An owned reference to one of GLib's objects. Made only from a pointer,
// explicitly: libstdc++ 12's std::expected takes anything a null pointer
// converts to for a value in comparisons, which QCoro's awaiter makes.
template<class T, void (*Unref)(T *)>
class IbusOwned {
public:
    explicit IbusOwned(T *object) : m_object(object) {}
    ~IbusOwned()
    {
        if (m_object)
            Unref(m_object);
    }
    IbusOwned(IbusOwned &&other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    IbusOwned &operator=(IbusOwned &&other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    IbusOwned(const IbusOwned &) = delete;
    IbusOwned &operator=(const IbusOwned &) = delete;

    T *get() const { return m_object; }
    T *release() { return std::exchange(m_object, nullptr); }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T *m_object;
};

void unrefIbusConnection(GDBusConnection *connection);
void unrefIbusVariant(GVariant *variant);
using IbusConnection = IbusOwned<GDBusConnection, &unrefIbusConnection>;
using IbusVariant = IbusOwned<GVariant, &unrefIbusVariant>;

// The one road from our programs to the user's IBus daemon over D-Bus, for
// the daemon control and the active-engine watch alike. Each step is
// asynchronous (GDBus's own, answered through the main thread's GLib main
// context, which Qt's GLib event loop serves) and ends within `bound`
// (a Qt timer, which fires also where no GLib loop serves the thread): a
// daemon that takes the connection and never answers (stopped, hung) costs
// its caller the bound, never the thread.
namespace IbusConnector {

// How long a daemon may take over one step before it counts as not answering.
inline constexpr std::chrono::milliseconds kAnswerBound{2000};

// A bus connection to the daemon at `address`, authenticated and greeted.
QCoro::Task<IbusDaemonAnswer<IbusConnection>> connect(QString address, std::chrono::milliseconds bound);
// The reply of `method` (of `interface`) on the daemon's object, of
// `replyType` (null: any). Consumes `parameters` when floating. The
// connection must outlive the task.
QCoro::Task<IbusDaemonAnswer<IbusVariant>> call(GDBusConnection *connection, const char *interface, const char *method,
                                                GVariant *parameters, const GVariantType *replyType,
                                                std::chrono::milliseconds bound);
// The daemon's property `name`, unboxed.
QCoro::Task<IbusDaemonAnswer<IbusVariant>> property(GDBusConnection *connection, const char *name,
                                                    std::chrono::milliseconds bound);

// Whether the daemon at `address` completes a connection within `bound`,
// waited for here by iterating GLib's default main context: for a program's
// start, before Qt's event loop exists (Qt's own IBus module, made with the
// application object, waits for the daemon without any bound). A late
// outcome is collected by whatever serves that context afterwards.
bool answersWithin(const QString &address, std::chrono::milliseconds bound);

// The engine's name in a serialized IBusEngineDesc, boxed or not; none for
// anything else.
std::optional<QString> engineName(GVariant *serialized);

} // namespace IbusConnector
} // namespace quill
