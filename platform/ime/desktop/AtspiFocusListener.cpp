// GLib before Qt: its headers use names that Qt defines as macros.
#include <gio/gio.h>

#include "AtspiFocusListener.h"

#include "platform/log/Loggers.h"
#include "platform/text/Text.h"

#include <QFileInfo>

#include <limits>
#include <mutex>

namespace quill {

namespace {

constexpr char kBusName[] = "org.a11y.Bus";
constexpr char kRegistry[] = "org.a11y.atspi.Registry";
constexpr char kFocusEvent[] = "object:state-changed:focused";
// The focus events, as the bus passes them to us.
constexpr char kFocusMatch[] =
    "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged',arg0='focused'";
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

struct AtspiFocusState;

// A focus gained: which application's object took it.
struct FocusEvent {
    QByteArray sender;
    QByteArray path;
};

// Focus events as GDBus's worker thread takes them off the bus, before any
// of them costs the main loop anything: only the newest is kept, and the
// main loop is woken once for however many came meanwhile. Any process on
// the bus may send them, as many as it likes.
struct FocusInbox {
    GMainContext *context = g_main_context_ref_thread_default();
    std::weak_ptr<AtspiFocusState> state;
    std::mutex mutex;
    std::optional<FocusEvent> newest;
    bool wakePending = false;

    ~FocusInbox() { g_main_context_unref(context); }
    // On the worker thread; true when the main loop must be woken.
    bool post(FocusEvent event)
    {
        const std::lock_guard lock(mutex);
        newest = std::move(event);
        return !std::exchange(wakePending, true);
    }
    std::optional<FocusEvent> take()
    {
        const std::lock_guard lock(mutex);
        wakePending = false;
        return std::exchange(newest, std::nullopt);
    }
};

// Lives as long as the longest call in flight: each callback holds a
// reference, and nothing is delivered once `stop` has run.
struct AtspiFocusState {
    GCancellable *cancellable = g_cancellable_new();
    GMainContext *context = g_main_context_ref_thread_default();
    GDBusConnection *session = nullptr;
    GDBusConnection *accessibility = nullptr;
    guint watch = 0;
    guint filter = 0;
    // The registry took our interest in focus events.
    bool registered = false;
    // Raised at every focus event, so that a slower answer about an older
    // focus never overtakes the newest.
    quint64 focusSerial = 0;
    std::function<void(const AccessibleFocus &)> handler;
    std::shared_ptr<FocusInbox> inbox = std::make_shared<FocusInbox>();
    // One round of questions about a focus is out at a time, rounds begin
    // at least kFocusRoundSpacing apart, and only the newest focus waits
    // for the next: a burst of focus events costs a few questions.
    std::optional<FocusEvent> waiting;
    bool roundOut = false;
    gint64 lastRoundStart = std::numeric_limits<gint64>::min() / 2;
    GSource *roundTimer = nullptr;

    ~AtspiFocusState()
    {
        g_object_unref(cancellable);
        g_main_context_unref(context);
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
        waiting.reset();
        inbox->take();
        if (roundTimer) {
            g_source_destroy(roundTimer);
            g_source_unref(std::exchange(roundTimer, nullptr));
        }
        if (accessibility && filter)
            g_dbus_connection_remove_filter(accessibility, std::exchange(filter, 0));
        if (accessibility)
            g_object_unref(std::exchange(accessibility, nullptr));
    }
};

} // namespace detail

namespace {

using ListenerState = detail::AtspiFocusState;
using detail::FocusEvent;
using detail::FocusInbox;

// The three questions about one focus event, answered in any order.
struct FocusQuery {
    std::shared_ptr<ListenerState> state;
    quint64 serial = 0;
    QByteArray sender;
    QByteArray path;
    std::optional<AccessibleRole> role = std::nullopt;
    std::optional<qint64> processId = std::nullopt;
    std::optional<QString> applicationName = std::nullopt;
};

void pumpFocusRounds(const std::shared_ptr<ListenerState> &state);

void deliverWhenComplete(FocusQuery *query)
{
    if (!query->role || !query->processId || !query->applicationName)
        return;
    const std::shared_ptr<ListenerState> state = query->state;
    if (query->serial == state->focusSerial && state->handler)
        state->handler(AccessibleFocus{*query->role, *query->processId, *query->applicationName,
                                       QString::fromUtf8(query->sender), QString::fromUtf8(query->path)});
    delete query;
    state->roundOut = false;
    pumpFocusRounds(state);
}

// What a role answer says of a secret; nothing known without one.
AccessibleRole roleOf(GObject *source, GAsyncResult *result)
{
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        g_error_free(error);
        return AccessibleRole::unknown;
    }
    guint32 role = 0;
    g_variant_get(reply, "(u)", &role);
    g_variant_unref(reply);
    return role == kPasswordTextRole ? AccessibleRole::passwordText : AccessibleRole::other;
}

void onRole(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *query = static_cast<FocusQuery *>(data);
    // An object that cannot say its role in time may be a password field:
    // nothing of it is read until it says otherwise.
    query->role = roleOf(source, result);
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

bool isFocusGained(GVariant *parameters)
{
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_TUPLE) || g_variant_n_children(parameters) < 2)
        return false;
    GVariant *kind = g_variant_get_child_value(parameters, 0);
    GVariant *gained = g_variant_get_child_value(parameters, 1);
    const bool focusGained = g_variant_is_of_type(kind, G_VARIANT_TYPE_STRING)
                             && g_strcmp0(g_variant_get_string(kind, nullptr), "focused") == 0
                             && g_variant_is_of_type(gained, G_VARIANT_TYPE_INT32) && g_variant_get_int32(gained) == 1;
    g_variant_unref(kind);
    g_variant_unref(gained);
    return focusGained;
}

void startFocusRound(const std::shared_ptr<ListenerState> &state, const FocusEvent &event)
{
    GDBusConnection *connection = state->accessibility;
    state->roundOut = true;
    state->lastRoundStart = g_get_monotonic_time();
    auto *query = new FocusQuery{state, state->focusSerial, event.sender, event.path};
    const char *sender = query->sender.constData();
    const char *path = query->path.constData();
    g_dbus_connection_call(connection, sender, path, "org.a11y.atspi.Accessible", "GetRole", nullptr,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, state->cancellable, onRole, query);
    g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, 500, state->cancellable, onProcessId, query);
    g_dbus_connection_call(connection, sender, path, "org.a11y.atspi.Accessible", "GetApplication", nullptr,
                           G_VARIANT_TYPE("((so))"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, state->cancellable,
                           onApplication, query);
}

gboolean onRoundTimer(gpointer data)
{
    if (const std::shared_ptr<ListenerState> state = static_cast<std::weak_ptr<ListenerState> *>(data)->lock()) {
        if (state->roundTimer)
            g_source_unref(std::exchange(state->roundTimer, nullptr));
        pumpFocusRounds(state);
    }
    return G_SOURCE_REMOVE;
}

void freeWeakState(gpointer data)
{
    delete static_cast<std::weak_ptr<ListenerState> *>(data);
}

// Asks about the newest focus once no round is out and the spacing since
// the last one has passed; until then it waits.
void pumpFocusRounds(const std::shared_ptr<ListenerState> &state)
{
    if (state->roundOut || !state->waiting || !state->accessibility || g_cancellable_is_cancelled(state->cancellable))
        return;
    constexpr gint64 spacing = std::chrono::microseconds(AtspiFocusListener::kFocusRoundSpacing).count();
    const gint64 now = g_get_monotonic_time();
    if (now < state->lastRoundStart + spacing) {
        if (!state->roundTimer) {
            const auto wait = guint((state->lastRoundStart + spacing - now + 999) / 1000);
            state->roundTimer = g_timeout_source_new(wait);
            g_source_set_callback(state->roundTimer, onRoundTimer, new std::weak_ptr<ListenerState>(state),
                                  freeWeakState);
            g_source_attach(state->roundTimer, state->context);
        }
        return;
    }
    const FocusEvent event = *std::exchange(state->waiting, std::nullopt);
    startFocusRound(state, event);
}

// On the main loop, woken by the inbox.
gboolean onFocusEvents(gpointer data)
{
    const std::shared_ptr<FocusInbox> &inbox = *static_cast<std::shared_ptr<FocusInbox> *>(data);
    std::optional<FocusEvent> event = inbox->take();
    const std::shared_ptr<ListenerState> state = inbox->state.lock();
    if (event && state && !g_cancellable_is_cancelled(state->cancellable)) {
        ++state->focusSerial;
        state->waiting = std::move(event);
        pumpFocusRounds(state);
    }
    return G_SOURCE_REMOVE;
}

void freeInboxReference(gpointer data)
{
    delete static_cast<std::shared_ptr<FocusInbox> *>(data);
}

// On GDBus's worker thread, for every message of the accessibility bus: a
// focus event goes to the inbox and no further, so that no number of them
// keeps the main loop (and with it every key) busy.
GDBusMessage *takeFocusEvents(GDBusConnection *, GDBusMessage *message, gboolean incoming, gpointer data)
{
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_SIGNAL
        || g_strcmp0(g_dbus_message_get_interface(message), "org.a11y.atspi.Event.Object") != 0
        || g_strcmp0(g_dbus_message_get_member(message), "StateChanged") != 0)
        return message;
    const std::shared_ptr<FocusInbox> &inbox = *static_cast<std::shared_ptr<FocusInbox> *>(data);
    const gchar *sender = g_dbus_message_get_sender(message);
    const gchar *path = g_dbus_message_get_path(message);
    if (sender && path && isFocusGained(g_dbus_message_get_body(message))
        && inbox->post(FocusEvent{QByteArray(sender), QByteArray(path)}))
        g_main_context_invoke_full(inbox->context, G_PRIORITY_DEFAULT, onFocusEvents,
                                   new std::shared_ptr<FocusInbox>(inbox), freeInboxReference);
    g_object_unref(message);
    return nullptr;
}

// One reading of a text object: its role first, and only where that is
// known and no password field's, its caret, its length, its selection and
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
    // When the whole reading must be done (monotonic microseconds).
    gint64 deadline = 0;
    std::function<void(std::optional<AccessibleTextSelection>)> done;
    int pending = 4;
    bool failed = false;
    std::optional<std::pair<qint64, qint64>> selection = std::nullopt;
    AccessibleTextSelection answer{};

    // What is left of the deadline for the next question (at least 1 ms).
    int timeLeftMs() const { return int(std::max<gint64>((deadline - g_get_monotonic_time() + 999) / 1000, 1)); }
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
    // Text of another length than the range asked is no reading of it: its
    // offsets would be laid over the live selection.
    const qint64 asked = query->end - query->start;
    if (text::codePointCount(query->answer.text) != asked) {
        logs::inputMethodServer().notice(QStringLiteral("accessibleTextRefused"),
                                         {{QStringLiteral("reason"), QStringLiteral("length")},
                                          {QStringLiteral("asked"), QString::number(asked)},
                                          {QStringLiteral("answered"), QString::number(text::codePointCount(query->answer.text))}});
        query->finish(std::nullopt);
        return;
    }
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
    query->start = start;
    query->end = end;
    g_dbus_connection_call(query->state->accessibility, query->busName.constData(), query->path.constData(),
                           "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", gint32(start), gint32(end)),
                           G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, query->timeLeftMs(),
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
    state.filter = g_dbus_connection_add_filter(connection, takeFocusEvents,
                                                new std::shared_ptr<FocusInbox>(state.inbox), freeInboxReference);
    g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "AddMatch", g_variant_new("(s)", kFocusMatch), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           state.cancellable, nullptr, nullptr);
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
    m_state->inbox->state = m_state;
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

// The object said its role: the rest is asked only of a known role that is
// no password field's.
void onReadingRole(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *query = static_cast<SelectionQuery *>(data);
    const AccessibleRole role = roleOf(source, result);
    GDBusConnection *connection = query->state->accessibility;
    if (role != AccessibleRole::other || !connection) {
        if (role != AccessibleRole::other)
            logs::inputMethodServer().info(QStringLiteral("accessibleTextRefused"),
                                           {{QStringLiteral("reason"), QStringLiteral("role")},
                                            {QStringLiteral("role"), rawValue(role)}});
        query->finish(std::nullopt);
        return;
    }
    const char *bus = query->busName.constData();
    const char *path = query->path.constData();
    const int timeout = query->timeLeftMs();
    GCancellable *cancellable = query->state->cancellable;
    const auto property = [&](const char *name, GAsyncReadyCallback callback) {
        g_dbus_connection_call(connection, bus, path, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", "org.a11y.atspi.Text", name), G_VARIANT_TYPE("(v)"),
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout, cancellable, callback, query);
    };
    property("CaretOffset", onIntProperty<&AccessibleTextSelection::caret>);
    property("CharacterCount", onIntProperty<&AccessibleTextSelection::characterCount>);
    g_dbus_connection_call(connection, bus, path, "org.a11y.atspi.Text", "GetSelection", g_variant_new("(i)", 0),
                           G_VARIANT_TYPE("(ii)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout, cancellable, onSelection,
                           query);
    g_dbus_connection_call(connection, bus, path, "org.a11y.atspi.Accessible", "GetState", nullptr,
                           G_VARIANT_TYPE("(au)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout, cancellable, onState,
                           query);
}

void startReading(const std::shared_ptr<ListenerState> &state, const AccessibleFocus &focus,
                  std::chrono::milliseconds deadline, std::optional<ReportSpan> span, qint64 start, qint64 end,
                  std::function<void(std::optional<AccessibleTextSelection>)> done)
{
    GDBusConnection *connection = state->accessibility;
    if (!connection || focus.busName.isEmpty() || !g_variant_is_object_path(focus.objectPath.toUtf8().constData())) {
        done(std::nullopt);
        return;
    }
    const gint64 due = g_get_monotonic_time() + std::chrono::microseconds(std::max(deadline, std::chrono::milliseconds(1))).count();
    auto *query = new SelectionQuery{state, focus.busName.toUtf8(), focus.objectPath.toUtf8(), span, start, end, due,
                                     std::move(done)};
    // Asked again at each reading: the focus event's answer may be late,
    // missing or stale, and a password field is never read.
    g_dbus_connection_call(connection, query->busName.constData(), query->path.constData(),
                           "org.a11y.atspi.Accessible", "GetRole", nullptr, G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, query->timeLeftMs(), state->cancellable, onReadingRole,
                           query);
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
