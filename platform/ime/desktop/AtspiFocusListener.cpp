// GLib before Qt: its headers use names that Qt defines as macros.
#include <gio/gio.h>

#include "AtspiFocusListener.h"

#include "platform/log/Loggers.h"

#include <QFileInfo>

#include <limits>

namespace quill {

namespace {

constexpr char kBusName[] = "org.a11y.Bus";
constexpr char kRegistry[] = "org.a11y.atspi.Registry";
constexpr char kFocusEvent[] = "object:state-changed:focused";
// The AT-SPI role "password text" (ATSPI_ROLE_PASSWORD_TEXT). Asked by
// number: Qt names its password fields' role "text" but numbers it right.
constexpr guint32 kPasswordTextRole = 40;

void logFailure(const char *step, const GError *error)
{
    logs::inputMethodServer().notice(QStringLiteral("accessibilityUnavailable"),
                                     {{QStringLiteral("step"), QString::fromLatin1(step)},
                                      {QStringLiteral("reason"), QString::fromUtf8(error ? error->message : "none")}});
}

bool cancelled(const GError *error)
{
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// The session bus the desktop set up, if any. GLib's own lookup would try to
// launch a bus when there is none, blocking the caller while it does.
std::optional<QByteArray> sessionBusAddress()
{
    if (const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS"); !address.isEmpty())
        return address;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(QString::fromLocal8Bit(runtime + "/bus")))
        return "unix:path=" + runtime + "/bus";
    return std::nullopt;
}

} // namespace

namespace detail {

// Lives as long as the longest call in flight: each callback holds a
// reference, and nothing is delivered once `stop` has run.
struct AtspiFocusState {
    GCancellable *cancellable = g_cancellable_new();
    GDBusConnection *session = nullptr;
    GDBusConnection *accessibility = nullptr;
    guint watch = 0;
    guint subscription = 0;
    // The registry took our interest in focus events.
    bool registered = false;
    // Raised at every focus event, so that a slower answer about an older
    // focus never overtakes the newest.
    quint64 focusSerial = 0;
    std::function<void(const AccessibleFocus &)> handler;

    ~AtspiFocusState()
    {
        g_object_unref(cancellable);
    }

    void stop()
    {
        g_cancellable_cancel(cancellable);
        if (watch)
            g_bus_unwatch_name(std::exchange(watch, 0));
        dropAccessibilityBus();
        if (session)
            g_object_unref(std::exchange(session, nullptr));
        handler = nullptr;
    }

    void dropAccessibilityBus()
    {
        registered = false;
        if (accessibility && subscription)
            g_dbus_connection_signal_unsubscribe(accessibility, std::exchange(subscription, 0));
        if (accessibility)
            g_object_unref(std::exchange(accessibility, nullptr));
    }
};

} // namespace detail

namespace {

using ListenerState = detail::AtspiFocusState;

// The three questions about one focus event, answered in any order.
struct FocusQuery {
    std::shared_ptr<ListenerState> state;
    quint64 serial = 0;
    QByteArray sender;
    QByteArray path;
    std::optional<bool> passwordText;
    std::optional<qint64> processId;
    std::optional<QString> applicationName;
};

void deliverWhenComplete(FocusQuery *query)
{
    if (!query->passwordText || !query->processId || !query->applicationName)
        return;
    ListenerState &state = *query->state;
    if (query->serial == state.focusSerial && state.handler)
        state.handler(AccessibleFocus{*query->passwordText, *query->processId, *query->applicationName,
                                      QString::fromUtf8(query->sender), QString::fromUtf8(query->path)});
    delete query;
}

void onRole(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *query = static_cast<FocusQuery *>(data);
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        g_error_free(error);
        // An object that cannot say its role is not known to be a password field.
        query->passwordText = false;
        deliverWhenComplete(query);
        return;
    }
    guint32 role = 0;
    g_variant_get(reply, "(u)", &role);
    query->passwordText = role == kPasswordTextRole;
    g_variant_unref(reply);
    deliverWhenComplete(query);
}

void onProcessId(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *query = static_cast<FocusQuery *>(data);
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        g_error_free(error);
        // Without its process the focus cannot be matched to a window: never delivered.
        query->processId = 0;
        query->serial = 0;
        deliverWhenComplete(query);
        return;
    }
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    query->processId = qint64(pid);
    g_variant_unref(reply);
    deliverWhenComplete(query);
}

void onApplicationName(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *query = static_cast<FocusQuery *>(data);
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    query->applicationName = QString();
    if (!reply) {
        // An application without a name is still a focus: it just names nothing.
        g_error_free(error);
        deliverWhenComplete(query);
        return;
    }
    GVariant *value = nullptr;
    g_variant_get(reply, "(v)", &value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        query->applicationName = QString::fromUtf8(g_variant_get_string(value, nullptr));
    g_variant_unref(value);
    g_variant_unref(reply);
    deliverWhenComplete(query);
}

// The focused object's application object, whose name is the application's.
void onApplication(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *query = static_cast<FocusQuery *>(data);
    auto *connection = G_DBUS_CONNECTION(source);
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_finish(connection, result, &error);
    if (!reply) {
        g_error_free(error);
        query->applicationName = QString();
        deliverWhenComplete(query);
        return;
    }
    const gchar *name = nullptr;
    const gchar *path = nullptr;
    g_variant_get(reply, "((&s&o))", &name, &path);
    g_dbus_connection_call(connection, name, path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Name"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, query->state->cancellable, onApplicationName, query);
    g_variant_unref(reply);
}

void onStateChanged(GDBusConnection *connection, const gchar *sender, const gchar *path, const gchar *, const gchar *,
                    GVariant *parameters, gpointer data)
{
    auto &state = *static_cast<std::shared_ptr<ListenerState> *>(data);
    if (!sender || !path || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_TUPLE) || g_variant_n_children(parameters) < 2)
        return;
    GVariant *kind = g_variant_get_child_value(parameters, 0);
    GVariant *gained = g_variant_get_child_value(parameters, 1);
    const bool focusGained = g_variant_is_of_type(kind, G_VARIANT_TYPE_STRING)
                             && g_strcmp0(g_variant_get_string(kind, nullptr), "focused") == 0
                             && g_variant_is_of_type(gained, G_VARIANT_TYPE_INT32) && g_variant_get_int32(gained) == 1;
    g_variant_unref(kind);
    g_variant_unref(gained);
    if (!focusGained)
        return;
    auto *query = new FocusQuery{state,        ++state->focusSerial, QByteArray(sender), QByteArray(path),
                                 std::nullopt, std::nullopt,          std::nullopt};
    g_dbus_connection_call(connection, sender, path, "org.a11y.atspi.Accessible", "GetRole", nullptr,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, state->cancellable, onRole, query);
    g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, 500, state->cancellable, onProcessId, query);
    g_dbus_connection_call(connection, sender, path, "org.a11y.atspi.Accessible", "GetApplication", nullptr,
                           G_VARIANT_TYPE("((so))"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, state->cancellable,
                           onApplication, query);
}

// One reading of a text object: its caret, its length, its selection and
// its state asked together, then its text around the selection (where
// there is one) or over a range given.
struct SelectionQuery {
    std::shared_ptr<ListenerState> state;
    QByteArray busName;
    QByteArray path;
    // Around the selection; else from `start` to `end`.
    std::optional<ReportSpan> span;
    qint64 start = 0;
    qint64 end = 0;
    int timeoutMs = 0;
    std::function<void(std::optional<AccessibleTextSelection>)> done;
    int pending = 4;
    bool failed = false;
    std::optional<std::pair<qint64, qint64>> selection = std::nullopt;
    AccessibleTextSelection answer{};

    void finish(std::optional<AccessibleTextSelection> result)
    {
        if (const auto callback = std::exchange(done, nullptr); callback && !g_cancellable_is_cancelled(state->cancellable))
            callback(std::move(result));
        delete this;
    }
};

GVariant *finishCall(GObject *source, GAsyncResult *result)
{
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (error)
        g_error_free(error);
    return reply;
}

void onSelectedText(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *query = static_cast<SelectionQuery *>(data);
    GVariant *reply = finishCall(source, result);
    if (!reply) {
        query->finish(std::nullopt);
        return;
    }
    const gchar *text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    query->answer.text = QString::fromUtf8(text);
    g_variant_unref(reply);
    query->finish(query->answer);
}

// All four answers are in: the text asked for, around a selection only
// where there is one.
void afterCaretAndSelection(SelectionQuery *query)
{
    if (--query->pending > 0)
        return;
    AccessibleTextSelection &answer = query->answer;
    // An object with no selection answers an empty one, or an error.
    const bool selected = query->selection && query->selection->first < query->selection->second;
    answer.selectionStart = selected ? query->selection->first : answer.caret;
    answer.selectionEnd = selected ? query->selection->second : answer.caret;
    if (query->failed || !query->state->accessibility) {
        query->finish(std::nullopt);
        return;
    }
    // Explicit ends, cut to the object's length: GTK 4 answers an end of -1
    // with no text at all, and Firefox a range past its text likewise.
    qint64 start = query->start;
    qint64 end = std::min(query->end, answer.characterCount);
    if (query->span) {
        // A selection longer than the report cannot lie in it: nothing to read.
        const qint64 length = answer.selectionEnd - answer.selectionStart;
        if (length <= 0 || length > query->span->before + query->span->after) {
            query->finish(std::nullopt);
            return;
        }
        start = std::max<qint64>(answer.selectionStart - query->span->before, 0);
        end = std::min(answer.selectionEnd + query->span->after, answer.characterCount);
    }
    if (start < 0 || start > end || end > std::numeric_limits<gint32>::max()) {
        query->finish(std::nullopt);
        return;
    }
    answer.textStart = start;
    g_dbus_connection_call(query->state->accessibility, query->busName.constData(), query->path.constData(),
                           "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", gint32(start), gint32(end)),
                           G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, query->timeoutMs,
                           query->state->cancellable, onSelectedText, query);
}

// An integer property of the Text interface; nothing where it is not one.
std::optional<qint64> intProperty(GObject *source, GAsyncResult *result)
{
    GVariant *reply = finishCall(source, result);
    GVariant *value = nullptr;
    if (reply)
        g_variant_get(reply, "(v)", &value);
    std::optional<qint64> number;
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
        number = g_variant_get_int32(value);
    if (value)
        g_variant_unref(value);
    if (reply)
        g_variant_unref(reply);
    return number;
}

// One integer property of the text object into its field of the answer.
template <qint64 AccessibleTextSelection::*field>
void onIntProperty(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *query = static_cast<SelectionQuery *>(data);
    const std::optional<qint64> value = intProperty(source, result);
    query->answer.*field = value.value_or(0);
    query->failed = query->failed || !value;
    afterCaretAndSelection(query);
}

void onSelection(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *query = static_cast<SelectionQuery *>(data);
    if (GVariant *reply = finishCall(source, result)) {
        gint32 start = 0;
        gint32 end = 0;
        g_variant_get(reply, "(ii)", &start, &end);
        query->selection = std::pair<qint64, qint64>{std::min(start, end), std::max(start, end)};
        g_variant_unref(reply);
    }
    afterCaretAndSelection(query);
}

// The states come as two 32-bit words of bits, numbered as AT-SPI's state
// types; an object that cannot say them is not known to be either.
void onState(GObject *source, GAsyncResult *result, gpointer data)
{
    constexpr guint32 kEditable = 1u << 7;
    constexpr guint32 kFocused = 1u << 12;
    auto *query = static_cast<SelectionQuery *>(data);
    if (GVariant *reply = finishCall(source, result)) {
        GVariant *words = g_variant_get_child_value(reply, 0);
        gsize count = 0;
        const auto *bits = static_cast<const guint32 *>(g_variant_get_fixed_array(words, &count, sizeof(guint32)));
        query->answer.editableFocused = count > 0 && (bits[0] & kEditable) && (bits[0] & kFocused);
        g_variant_unref(words);
        g_variant_unref(reply);
    }
    afterCaretAndSelection(query);
}

void freeStateReference(gpointer data)
{
    delete static_cast<std::shared_ptr<ListenerState> *>(data);
}

void onRegistered(GObject *source, GAsyncResult *result, gpointer data)
{
    std::unique_ptr<std::shared_ptr<ListenerState>> state(static_cast<std::shared_ptr<ListenerState> *>(data));
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) {
        g_variant_unref(reply);
        (*state)->registered = true;
        logs::inputMethodServer().info(QStringLiteral("accessibilityFocusFollowed"));
        return;
    }
    if (!cancelled(error))
        logFailure("registerEvent", error);
    g_error_free(error);
}

void onAccessibilityBus(GObject *, GAsyncResult *result, gpointer data)
{
    std::unique_ptr<std::shared_ptr<ListenerState>> holder(static_cast<std::shared_ptr<ListenerState> *>(data));
    GError *error = nullptr;
    GDBusConnection *connection = g_dbus_connection_new_for_address_finish(result, &error);
    if (!connection) {
        if (!cancelled(error))
            logFailure("connect", error);
        g_error_free(error);
        return;
    }
    ListenerState &state = **holder;
    if (g_cancellable_is_cancelled(state.cancellable)) {
        g_object_unref(connection);
        return;
    }
    state.dropAccessibilityBus();
    state.accessibility = connection;
    state.subscription = g_dbus_connection_signal_subscribe(
        connection, nullptr, "org.a11y.atspi.Event.Object", "StateChanged", nullptr, "focused",
        G_DBUS_SIGNAL_FLAGS_NONE, onStateChanged, new std::shared_ptr<ListenerState>(*holder), freeStateReference);
    // Applications send focus events only while someone has asked for them.
    // The registry belongs to the running accessibility bus, which starts it
    // on demand.
    g_dbus_connection_call(connection, kRegistry, "/org/a11y/atspi/registry", kRegistry, "RegisterEvent",
                           g_variant_new("(s@ass)", kFocusEvent, g_variant_new_strv(nullptr, 0), ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, state.cancellable, onRegistered, holder.release());
}

void onAddress(GObject *source, GAsyncResult *result, gpointer data)
{
    std::unique_ptr<std::shared_ptr<ListenerState>> holder(static_cast<std::shared_ptr<ListenerState> *>(data));
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        if (!cancelled(error))
            logFailure("address", error);
        g_error_free(error);
        return;
    }
    const gchar *address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    const auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                            | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GCancellable *cancellable = (*holder)->cancellable;
    g_dbus_connection_new_for_address(address, flags, nullptr, cancellable, onAccessibilityBus, holder.release());
    g_variant_unref(reply);
}

void onBusAppeared(GDBusConnection *connection, const gchar *, const gchar *, gpointer data)
{
    auto &state = *static_cast<std::shared_ptr<ListenerState> *>(data);
    g_dbus_connection_call(connection, kBusName, "/org/a11y/bus", kBusName, "GetAddress", nullptr,
                           G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, state->cancellable, onAddress,
                           new std::shared_ptr<ListenerState>(state));
}

void onBusVanished(GDBusConnection *, const gchar *, gpointer data)
{
    (*static_cast<std::shared_ptr<ListenerState> *>(data))->dropAccessibilityBus();
}

void onSessionBus(GObject *, GAsyncResult *result, gpointer data)
{
    std::unique_ptr<std::shared_ptr<ListenerState>> holder(static_cast<std::shared_ptr<ListenerState> *>(data));
    GError *error = nullptr;
    GDBusConnection *session = g_dbus_connection_new_for_address_finish(result, &error);
    if (!session) {
        if (!cancelled(error))
            logFailure("sessionBus", error);
        g_error_free(error);
        return;
    }
    ListenerState &state = **holder;
    if (g_cancellable_is_cancelled(state.cancellable)) {
        g_object_unref(session);
        return;
    }
    state.session = session;
    // Where accessibility is switched on later, the bus comes up then.
    state.watch = g_bus_watch_name_on_connection(session, kBusName, G_BUS_NAME_WATCHER_FLAGS_NONE, onBusAppeared,
                                                 onBusVanished, holder.release(), freeStateReference);
}

} // namespace

AtspiFocusListener::AtspiFocusListener() : m_state(std::make_shared<ListenerState>())
{
    const std::optional<QByteArray> address = sessionBusAddress();
    if (!address) {
        logFailure("sessionBus", nullptr);
        return;
    }
    const auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                            | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    g_dbus_connection_new_for_address(address->constData(), flags, nullptr, m_state->cancellable, onSessionBus,
                                      new std::shared_ptr<ListenerState>(m_state));
}

AtspiFocusListener::~AtspiFocusListener()
{
    m_state->stop();
}

void AtspiFocusListener::setFocusHandler(std::function<void(const AccessibleFocus &)> handler)
{
    m_state->handler = std::move(handler);
}

namespace {

void startReading(const std::shared_ptr<ListenerState> &state, const AccessibleFocus &focus,
                  std::chrono::milliseconds deadline, std::optional<ReportSpan> span, qint64 start, qint64 end,
                  std::function<void(std::optional<AccessibleTextSelection>)> done)
{
    GDBusConnection *connection = state->accessibility;
    if (!connection || focus.busName.isEmpty() || !g_variant_is_object_path(focus.objectPath.toUtf8().constData())) {
        done(std::nullopt);
        return;
    }
    auto *query = new SelectionQuery{state, focus.busName.toUtf8(), focus.objectPath.toUtf8(), span, start, end,
                                     int(std::max<qint64>(deadline.count(), 1)), std::move(done)};
    const char *bus = query->busName.constData();
    const char *path = query->path.constData();
    const auto property = [&](const char *name, GAsyncReadyCallback callback) {
        g_dbus_connection_call(connection, bus, path, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", "org.a11y.atspi.Text", name), G_VARIANT_TYPE("(v)"),
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, query->timeoutMs, state->cancellable, callback, query);
    };
    property("CaretOffset", onIntProperty<&AccessibleTextSelection::caret>);
    property("CharacterCount", onIntProperty<&AccessibleTextSelection::characterCount>);
    g_dbus_connection_call(connection, bus, path, "org.a11y.atspi.Text", "GetSelection", g_variant_new("(i)", 0),
                           G_VARIANT_TYPE("(ii)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, query->timeoutMs,
                           state->cancellable, onSelection, query);
    g_dbus_connection_call(connection, bus, path, "org.a11y.atspi.Accessible", "GetState", nullptr,
                           G_VARIANT_TYPE("(au)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, query->timeoutMs,
                           state->cancellable, onState, query);
}

} // namespace

void AtspiFocusListener::readSelection(const AccessibleFocus &focus, ReportSpan span, std::chrono::milliseconds deadline,
                                       std::function<void(std::optional<AccessibleTextSelection>)> done)
{
    startReading(m_state, focus, deadline, span, 0, 0, std::move(done));
}

void AtspiFocusListener::readText(const AccessibleFocus &focus, qint64 start, qint64 end,
                                  std::chrono::milliseconds deadline,
                                  std::function<void(std::optional<AccessibleTextSelection>)> done)
{
    startReading(m_state, focus, deadline, std::nullopt, start, end, std::move(done));
}

bool AtspiFocusListener::isListening() const
{
    return m_state->registered;
}

} // namespace quill
