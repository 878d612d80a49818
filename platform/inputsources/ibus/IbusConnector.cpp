// GLib comes before any Qt header: Qt's `signals` keyword would clash with
// GIO's declarations.
#include <gio/gio.h>

#include "platform/inputsources/ibus/IbusConnector.h"

#include "platform/log/Log.h"
#include "platform/log/Loggers.h"

#include <QTimer>

#include <coroutine>
#include <utility>

namespace quill {

// Runs GIO's asynchronous D-Bus calls as coroutines with a time limit, and turns their outcome
// into either an owned GLib reference or an IbusDaemonFailure. Connecting and calling each wrap
// one GIO start/finish pair in a BoundedOperation, which resumes the waiting coroutine from the
// main loop; a property reading is a call whose reply is then unboxed. A null result means the
// limit passed, while a GLib error is logged, freed and classified. The start-up probe goes
// without coroutines: it iterates the default main context itself and shares a heap record with
// its callback.
void unrefIbusConnection(GDBusConnection *connection)
{
    g_object_unref(connection);
}

// A GVariant is not a GObject and has its own reference count, hence the separate function.
void unrefIbusVariant(GVariant *variant)
{
    g_variant_unref(variant);
}

namespace IbusConnector {

namespace {

constexpr char kIbusService[] = "org.freedesktop.IBus";
constexpr char kIbusPath[] = "/org/freedesktop/IBus";
constexpr char kIbusInterface[] = "org.freedesktop.IBus";
// With the message bus flag GDBus sends the Hello call as part of connecting, so a finished
// connection has already had a reply from the peer. A process that merely accepts the socket does
// not get that far.
constexpr auto kConnectionFlags =
    GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);

const Logger &log()
{
    return logs::inputSources();
}

// A timeout, GDBus's or the daemon's, is a daemon that does not answer;
// anything else (nothing listening, a refusal, a closed connection, a peer
// that is no IBus daemon) is none to ask.
IbusDaemonFailure failureOf(const GError *error)
{
    const bool silent = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
                        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
                        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
                        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT);
    return silent ? IbusDaemonFailure::notAnswering : IbusDaemonFailure::notRunning;
}

// Takes ownership of `error`, which must not be null: its message is logged before it is freed, so
// the caller must not touch it afterwards.
std::unexpected<IbusDaemonFailure> failed(const QString &step, GError *error)
{
    const IbusDaemonFailure failure = failureOf(error);
    log().info(failure == IbusDaemonFailure::notAnswering ? QStringLiteral("ibusNotAnswering") : QStringLiteral("ibusCallFailed"),
               {{QStringLiteral("step"), step}, {QStringLiteral("reason"), QString::fromUtf8(error->message)}});
    g_error_free(error);
    return std::unexpected(failure);
}

// The counterpart of failed() for a step that our own timer ended: there is no GError then, so the
// bound is logged in place of a reason.
std::unexpected<IbusDaemonFailure> boundPassed(const QString &step, std::chrono::milliseconds bound)
{
    log().info(QStringLiteral("ibusNotAnswering"),
               {{QStringLiteral("step"), step}, {QStringLiteral("boundMs"), QString::number(bound.count())}});
    return std::unexpected(IbusDaemonFailure::notAnswering);
}

// One asynchronous GIO operation within a bound: the awaiting coroutine
// resumes with the operation's result, or with none once the bound has
// passed; the operation is then cancelled and its late result dropped. The
// state outlives the awaiter for as long as the operation or the timer holds it.
class BoundedOperation {
public:
    // `start(cancellable, callback, data)` starts the operation.
    template<class Start>
    BoundedOperation(std::chrono::milliseconds bound, Start start) : m_state(std::make_shared<State>())
    {
        // The callback's data is a heap-allocated shared_ptr, a reference of the operation's own:
        // the state stays valid until GIO calls done(), even if the coroutine has long finished.
        start(m_state->cancellable, &BoundedOperation::done, static_cast<gpointer>(new std::shared_ptr<State>(m_state)));
        // The timer holds the state weakly, so an operation that is over and released leaves it
        // nothing to settle. With a bound of 2000 ms and a reply after 1500, the firing at 2000
        // finds the state gone or already settled.
        QTimer::singleShot(bound, [weak = std::weak_ptr<State>(m_state)] {
            if (const std::shared_ptr<State> state = weak.lock())
                state->settle(nullptr);
        });
    }
    BoundedOperation(const BoundedOperation &) = delete;
    BoundedOperation &operator=(const BoundedOperation &) = delete;

    // Resumes with the operation's result (owned by the operation), or with
    // null once the bound passed.
    class Awaiter {
    public:
        // Refers to the operation without owning it, so the BoundedOperation must live across the
        // co_await; as a local of the awaiting coroutine it does.
        explicit Awaiter(BoundedOperation &operation) : m_operation(operation) {}
        bool await_ready() const noexcept { return m_operation.m_state->settled; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { m_operation.m_state->waiter = waiter; }
        // Borrowed from the state: valid while the BoundedOperation lives, and not to be
        // unreferenced by the caller.
        GAsyncResult *await_resume() const noexcept { return m_operation.m_state->result; }

    private:
        BoundedOperation &m_operation;
    };
    Awaiter operator co_await() noexcept { return Awaiter(*this); }

private:
    struct State {
        GCancellable *cancellable = g_cancellable_new();
        GAsyncResult *result = nullptr;
        bool settled = false;
        std::coroutine_handle<> waiter;

        State() = default;
        State(const State &) = delete;
        State &operator=(const State &) = delete;
        ~State()
        {
            if (result)
                g_object_unref(result);
            g_object_unref(cancellable);
        }
        // The first of the result and the bound counts.
        void settle(GAsyncResult *answer)
        {
            if (settled)
                return;
            settled = true;
            // GIO drops its reference to the result after the callback, so one is taken here for
            // the finish call. Without an answer the bound has passed, and cancelling makes GIO
            // wind the operation up; its callback then stops at the check above.
            if (answer)
                result = G_ASYNC_RESULT(g_object_ref(answer));
            else
                g_cancellable_cancel(cancellable);
            // The handle is cleared before resuming, so the coroutine cannot be resumed twice.
            // Resuming runs it right here up to its next suspension or its end, which may destroy
            // the BoundedOperation; both callers of settle() therefore hold a shared_ptr of their
            // own.
            if (std::coroutine_handle<> resumed = std::exchange(waiter, {}))
                resumed.resume();
        }
    };

    static void done(GObject *, GAsyncResult *result, gpointer data)
    {
        auto *held = static_cast<std::shared_ptr<State> *>(data);
        // Moved to a local before the wrapper is deleted, so the state survives whatever the
        // resumed coroutine destroys.
        const std::shared_ptr<State> state = std::move(*held);
        delete held;
        state->settle(result);
    }

    std::shared_ptr<State> m_state;
};

} // namespace

QCoro::Task<IbusDaemonAnswer<IbusConnection>> connect(QString address, std::chrono::milliseconds bound)
{
    const QByteArray encoded = address.toUtf8();
    // Capturing by reference is fine because the constructor runs the lambda before it returns.
    BoundedOperation connecting(bound, [&encoded](GCancellable *cancellable, GAsyncReadyCallback callback, gpointer data) {
        g_dbus_connection_new_for_address(encoded.constData(), kConnectionFlags, nullptr, cancellable, callback, data);
    });
    GAsyncResult *result = co_await connecting;
    if (!result)
        co_return boundPassed(QStringLiteral("connect"), bound);
    GError *error = nullptr;
    IbusConnection connection(g_dbus_connection_new_for_address_finish(result, &error));
    if (!connection)
        co_return failed(QStringLiteral("connect"), error);
    co_return IbusDaemonAnswer<IbusConnection>(std::move(connection));
}

QCoro::Task<IbusDaemonAnswer<IbusVariant>> call(GDBusConnection *connection, const char *interface, const char *method,
                                                GVariant *parameters, const GVariantType *replyType,
                                                std::chrono::milliseconds bound)
{
    // GDBus gets the same bound as its own timeout. Whichever of it and the Qt timer fires first,
    // the caller sees notAnswering: through failed() with a timeout error, or through
    // boundPassed().
    BoundedOperation calling(bound, [&](GCancellable *cancellable, GAsyncReadyCallback callback, gpointer data) {
        g_dbus_connection_call(connection, kIbusService, kIbusPath, interface, method, parameters, replyType,
                               G_DBUS_CALL_FLAGS_NONE, int(bound.count()), cancellable, callback, data);
    });
    GAsyncResult *result = co_await calling;
    const QString step = QString::fromLatin1(method);
    if (!result)
        co_return boundPassed(step, bound);
    GError *error = nullptr;
    // A reply of another type than `replyType` comes back as an error here, so callers can unpack
    // the reply without checking its outer type. That error is no timeout and counts as
    // notRunning.
    IbusVariant reply(g_dbus_connection_call_finish(connection, result, &error));
    if (!reply)
        co_return failed(step, error);
    co_return IbusDaemonAnswer<IbusVariant>(std::move(reply));
}

QCoro::Task<IbusDaemonAnswer<IbusVariant>> property(GDBusConnection *connection, const char *name,
                                                    std::chrono::milliseconds bound)
{
    GVariant *parameters = g_variant_new("(ss)", kIbusInterface, name);
    IbusDaemonAnswer<IbusVariant> reply =
        co_await call(connection, "org.freedesktop.DBus.Properties", "Get", parameters, G_VARIANT_TYPE("(v)"), bound);
    if (!reply)
        co_return std::unexpected(reply.error());
    // Unpacking "(v)" yields a new reference to the inner value, which the returned IbusVariant
    // owns; it stays valid after the reply is released. One box is removed: a value that is itself
    // a variant is returned still boxed.
    GVariant *boxed = nullptr;
    g_variant_get(reply->get(), "(v)", &boxed);
    co_return IbusDaemonAnswer<IbusVariant>(IbusVariant(boxed));
}

namespace {

// What the start's probe learns; freed by the connection's callback, which
// may come after the probe gave up (through whatever serves the context then).
struct Probe {
    bool done = false;
    bool answered = false;
    // Hands the record over: once set, the callback deletes it, otherwise answersWithin() does.
    bool abandoned = false;

    static void finished(GObject *, GAsyncResult *result, gpointer data)
    {
        auto *probe = static_cast<Probe *>(data);
        if (GDBusConnection *connection = g_dbus_connection_new_for_address_finish(result, nullptr)) {
            probe->answered = true;
            g_object_unref(connection);
        }
        probe->done = true;
        if (probe->abandoned)
            delete probe;
    }
};

} // namespace

// Blocks the calling thread, and dispatches whatever else is ready in the default context
// meanwhile. The record is on the heap because the callback may outlive this call.
bool answersWithin(const QString &address, std::chrono::milliseconds bound)
{
    auto *probe = new Probe;
    GCancellable *cancellable = g_cancellable_new();
    g_dbus_connection_new_for_address(address.toUtf8().constData(), kConnectionFlags, nullptr, cancellable,
                                      &Probe::finished, probe);
    bool late = false;
    // A blocking iteration sleeps until some source is ready; this one wakes it at the deadline,
    // when the peer stays silent.
    GSource *deadline = g_timeout_source_new(guint(bound.count()));
    g_source_set_callback(
        deadline,
        [](gpointer flag) {
            *static_cast<bool *>(flag) = true;
            return gboolean(G_SOURCE_REMOVE);
        },
        &late, nullptr);
    g_source_attach(deadline, nullptr);
    while (!probe->done && !late)
        g_main_context_iteration(nullptr, TRUE);
    // Must happen before returning, since the source points at the local `late`. If it has fired
    // it is already destroyed, and destroying it again does nothing; our own reference keeps it
    // valid until the unref.
    g_source_destroy(deadline);
    g_source_unref(deadline);
    // Looks at `done` and not at `late`: an answer that arrives in the same iteration as the
    // deadline still counts.
    const bool answered = probe->done && probe->answered;
    if (probe->done) {
        delete probe;
    } else {
        probe->abandoned = true;
        // Cancelling does not run the callback at once; it comes in a later iteration of the
        // context and frees the record.
        g_cancellable_cancel(cancellable);
        log().info(QStringLiteral("ibusNotAnswering"),
                   {{QStringLiteral("step"), QStringLiteral("probe")}, {QStringLiteral("boundMs"), QString::number(bound.count())}});
    }
    g_object_unref(cancellable);
    return answered;
}

std::optional<QString> engineName(GVariant *serialized)
{
    // Both branches yield a reference of our own, so the wrapper can release it either way.
    const IbusVariant description(g_variant_is_of_type(serialized, G_VARIANT_TYPE_VARIANT) ? g_variant_get_variant(serialized)
                                                                                          : g_variant_ref(serialized));
    // Child 0 holds the serialized type's name and child 2 the engine's name, so at least three
    // children are needed before either is read.
    if (!g_variant_is_of_type(description.get(), G_VARIANT_TYPE_TUPLE) || g_variant_n_children(description.get()) < 3)
        return std::nullopt;
    const IbusVariant type(g_variant_get_child_value(description.get(), 0));
    const IbusVariant name(g_variant_get_child_value(description.get(), 2));
    if (!g_variant_is_of_type(type.get(), G_VARIANT_TYPE_STRING) || !g_variant_is_of_type(name.get(), G_VARIANT_TYPE_STRING) ||
        g_strcmp0(g_variant_get_string(type.get(), nullptr), "IBusEngineDesc") != 0)
        return std::nullopt;
    return QString::fromUtf8(g_variant_get_string(name.get(), nullptr));
}

} // namespace IbusConnector
} // namespace quill
