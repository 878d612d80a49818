// GLib before Qt: its headers use names that Qt defines as macros.
#include <gio/gio.h>

#include "AtspiFocusListener.h"

#include "platform/log/Loggers.h"
#include "platform/text/Text.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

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
// of them costs the main loop anything: only the newest event of each
// object waits, a few objects of each sender and a few dozen in all, and the
// main loop is woken once for however many came meanwhile. Any process on
// the bus may send them, as many as it likes; each sender's events are kept
// apart, so that no sender's flood pushes out another's focus.
struct FocusInbox {
    static constexpr std::size_t kMaxPerSender = 4;
    static constexpr std::size_t kMaxWaiting = 64;

    // Numbered in the order the events came.
    struct Waiting {
        QByteArray path;
        quint64 serial = 0;
    };

    GMainContext *context = g_main_context_ref_thread_default();
    std::weak_ptr<AtspiFocusState> state;
    std::mutex mutex;
    // By sender, each sender's oldest first.
    std::map<QByteArray, std::vector<Waiting>> waiting;
    std::size_t count = 0;
    quint64 serial = 0;
    bool wakePending = false;

    ~FocusInbox() { g_main_context_unref(context); }

    // On the worker thread; true when the main loop must be woken.
    bool post(const QByteArray &sender, const QByteArray &path)
    {
        const std::lock_guard lock(mutex);
        std::vector<Waiting> &events = waiting[sender];
        count -= std::erase_if(events, [&path](const Waiting &event) { return event.path == path; });
        if (events.size() >= kMaxPerSender) {
            events.erase(events.begin());
            --count;
        } else if (count >= kMaxWaiting) {
            // Full: the sender with the most waiting loses its oldest.
            const auto most = std::max_element(waiting.begin(), waiting.end(), [](const auto &a, const auto &b) {
                return a.second.size() < b.second.size();
            });
            most->second.erase(most->second.begin());
            --count;
            if (most->second.empty() && most->first != sender)
                waiting.erase(most);
        }
        events.push_back({path, ++serial});
        ++count;
        return !std::exchange(wakePending, true);
    }
    // On the main loop, once woken.
    void woken()
    {
        const std::lock_guard lock(mutex);
        wakePending = false;
    }
    // The oldest waiting event of a sender not among `busy`.
    std::optional<FocusEvent> take(const std::vector<QByteArray> &busy)
    {
        const std::lock_guard lock(mutex);
        auto next = waiting.end();
        for (auto it = waiting.begin(); it != waiting.end(); ++it) {
            if (std::find(busy.begin(), busy.end(), it->first) == busy.end()
                && (next == waiting.end() || it->second.front().serial < next->second.front().serial))
                next = it;
        }
        if (next == waiting.end())
            return std::nullopt;
        FocusEvent event{next->first, next->second.front().path};
        next->second.erase(next->second.begin());
        --count;
        if (next->second.empty())
            waiting.erase(next);
        return event;
    }
    // A newer focus event of the object `event` names is waiting.
    bool waitsFor(const FocusEvent &event)
    {
        const std::lock_guard lock(mutex);
        const auto found = waiting.find(event.sender);
        return found != waiting.end()
               && std::any_of(found->second.begin(), found->second.end(),
                              [&event](const Waiting &w) { return w.path == event.path; });
    }
    bool isEmpty()
    {
        const std::lock_guard lock(mutex);
        return count == 0;
    }
    void clear()
    {
        const std::lock_guard lock(mutex);
        waiting.clear();
        count = 0;
        wakePending = false;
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
    std::function<void(const AccessibleFocus &)> handler;
    std::shared_ptr<FocusInbox> inbox = std::make_shared<FocusInbox>();
    // The senders whose focus is being asked about: one round of questions
    // a sender at a time, so that its focuses are passed on in the order it
    // sent them, a few rounds in all, beginning at least kFocusRoundSpacing
    // apart. A sender that never answers holds its own round alone.
    std::vector<QByteArray> roundSenders;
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
        inbox->clear();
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

// AT-SPI's state bits, in the first of the two words.
constexpr guint32 kEditableState = 1u << 7;
constexpr guint32 kFocusedState = 1u << 12;

// The four questions about one focus event (role, states, process and
// application), answered in any order.
struct FocusQuery {
    std::shared_ptr<ListenerState> state;
    FocusEvent event;
    int pending = 4;
    // Without its process the focus cannot be matched to a window: never
    // passed on.
    bool deliverable = true;
    AccessibleFocus focus{};
};

void pumpFocusRounds(const std::shared_ptr<ListenerState> &state);

// Every answer is in. A newer event of the same object waiting is asked
// about in its own round, which tells more.
void deliverWhenComplete(FocusQuery *query)
{
    if (--query->pending > 0)
        return;
    const std::shared_ptr<ListenerState> state = query->state;
    if (const auto sender = std::find(state->roundSenders.begin(), state->roundSenders.end(), query->event.sender);
        sender != state->roundSenders.end())
        state->roundSenders.erase(sender);
    if (query->deliverable && state->handler && !state->inbox->waitsFor(query->event)) {
        query->focus.busName = QString::fromUtf8(query->event.sender);
        query->focus.objectPath = QString::fromUtf8(query->event.path);
        state->handler(query->focus);
    }
    delete query;
    pumpFocusRounds(state);
}

GVariant *finishCall(GObject *source, GAsyncResult *result)
{
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (error)
        g_error_free(error);
    return reply;
}

// What a role answer says of a secret; nothing known without one.
AccessibleRole roleOf(GObject *source, GAsyncResult *result)
{
    GVariant *reply = finishCall(source, result);
    if (!reply)
        return AccessibleRole::unknown;
    guint32 role = 0;
    g_variant_get(reply, "(u)", &role);
    g_variant_unref(reply);
    return role == kPasswordTextRole ? AccessibleRole::passwordText : AccessibleRole::other;
}

// The first word of an object's states (two words of bits, numbered as
// AT-SPI's state types); nothing where it did not say them.
std::optional<guint32> statesOf(GObject *source, GAsyncResult *result)
{
    GVariant *reply = finishCall(source, result);
    if (!reply)
        return std::nullopt;
    GVariant *words = g_variant_get_child_value(reply, 0);
    gsize count = 0;
    const auto *bits = static_cast<const guint32 *>(g_variant_get_fixed_array(words, &count, sizeof(guint32)));
    const std::optional<guint32> first = count > 0 ? std::optional<guint32>(bits[0]) : std::nullopt;
    g_variant_unref(words);
    g_variant_unref(reply);
    return first;
}

void onRole(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *query = static_cast<FocusQuery *>(data);
    // An object that cannot say its role in time may be a password field:
    // nothing of it is read until it says otherwise.
    query->focus.role = roleOf(source, result);
    deliverWhenComplete(query);
}

void onFocusStates(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *query = static_cast<FocusQuery *>(data);
    if (const std::optional<guint32> states = statesOf(source, result))
        query->focus.editable = (*states & kEditableState) != 0;
    deliverWhenComplete(query);
}

void onProcessId(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *query = static_cast<FocusQuery *>(data);
    GVariant *reply = finishCall(source, result);
    if (!reply) {
        query->deliverable = false;
        deliverWhenComplete(query);
        return;
    }
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    query->focus.processId = qint64(pid);
    g_variant_unref(reply);
    deliverWhenComplete(query);
}

void onApplicationName(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *query = static_cast<FocusQuery *>(data);
    // An application without a name is still a focus: it just names nothing.
    if (GVariant *reply = finishCall(source, result)) {
        GVariant *value = nullptr;
        g_variant_get(reply, "(v)", &value);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
            query->focus.applicationName = QString::fromUtf8(g_variant_get_string(value, nullptr));
        g_variant_unref(value);
        g_variant_unref(reply);
    }
    deliverWhenComplete(query);
}

// The focused object's application object, whose name is the application's.
void onApplication(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *query = static_cast<FocusQuery *>(data);
    auto *connection = G_DBUS_CONNECTION(source);
    GVariant *reply = finishCall(source, result);
    if (!reply) {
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

void startFocusRound(const std::shared_ptr<ListenerState> &state, FocusEvent event)
{
    GDBusConnection *connection = state->accessibility;
    state->roundSenders.push_back(event.sender);
    state->lastRoundStart = g_get_monotonic_time();
    auto *query = new FocusQuery{state, std::move(event)};
    const char *sender = query->event.sender.constData();
    const char *path = query->event.path.constData();
    g_dbus_connection_call(connection, sender, path, "org.a11y.atspi.Accessible", "GetRole", nullptr,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, state->cancellable, onRole, query);
    g_dbus_connection_call(connection, sender, path, "org.a11y.atspi.Accessible", "GetState", nullptr,
                           G_VARIANT_TYPE("(au)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, state->cancellable,
                           onFocusStates, query);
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

// Asks about the oldest waiting focus of a sender that has no round out,
// once fewer than kFocusRoundsOut rounds are out and the spacing since the
// last one has passed; until then it waits.
void pumpFocusRounds(const std::shared_ptr<ListenerState> &state)
{
    if (state->roundSenders.size() >= AtspiFocusListener::kFocusRoundsOut || !state->accessibility
        || g_cancellable_is_cancelled(state->cancellable))
        return;
    constexpr gint64 spacing = std::chrono::microseconds(AtspiFocusListener::kFocusRoundSpacing).count();
    const gint64 now = g_get_monotonic_time();
    if (now < state->lastRoundStart + spacing) {
        if (!state->roundTimer && !state->inbox->isEmpty()) {
            const auto wait = guint((state->lastRoundStart + spacing - now + 999) / 1000);
            state->roundTimer = g_timeout_source_new(wait);
            g_source_set_callback(state->roundTimer, onRoundTimer, new std::weak_ptr<ListenerState>(state),
                                  freeWeakState);
            g_source_attach(state->roundTimer, state->context);
        }
        return;
    }
    std::optional<FocusEvent> event = state->inbox->take(state->roundSenders);
    if (!event)
        return;
    startFocusRound(state, std::move(*event));
    // The next sender's round waits for the spacing.
    pumpFocusRounds(state);
}

// On the main loop, woken by the inbox.
gboolean onFocusEvents(gpointer data)
{
    const std::shared_ptr<FocusInbox> &inbox = *static_cast<std::shared_ptr<FocusInbox> *>(data);
    inbox->woken();
    const std::shared_ptr<ListenerState> state = inbox->state.lock();
    if (state && !g_cancellable_is_cancelled(state->cancellable))
        pumpFocusRounds(state);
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
        && inbox->post(QByteArray(sender), QByteArray(path)))
        g_main_context_invoke_full(inbox->context, G_PRIORITY_DEFAULT, onFocusEvents,
                                   new std::shared_ptr<FocusInbox>(inbox), freeInboxReference);
    g_object_unref(message);
    return nullptr;
}

// One reading of a text object: its role first, and only where that is
// known and no password field's, its caret, its length, its selection and
// its state asked together, then its text around the selection (where
// there is one) or over a range given, with its role asked once more.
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
    // The text came as long as asked, and the role asked right behind it.
    bool textRead = false;
    AccessibleRole roleAfterText = AccessibleRole::unknown;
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

// Only an object that says it is no password field is read: true where it
// did; the reading ends with nothing otherwise.
bool saysItIsNoPasswordField(SelectionQuery *query, AccessibleRole role)
{
    if (role == AccessibleRole::other && query->state->accessibility)
        return true;
    if (role != AccessibleRole::other)
        logs::inputMethodServer().info(QStringLiteral("accessibleTextRefused"),
                                       {{QStringLiteral("reason"), QStringLiteral("role")},
                                        {QStringLiteral("role"), rawValue(role)}});
    query->finish(std::nullopt);
    return false;
}

// The text and the role asked right behind it are in. The application
// answers in order, so the role is no older than the text: an object that
// became a password field before its text was read says so.
void afterTextAndRole(SelectionQuery *query)
{
    if (--query->pending > 0)
        return;
    if (!query->textRead)
        query->finish(std::nullopt);
    else if (saysItIsNoPasswordField(query, query->roleAfterText))
        query->finish(query->answer);
}

void onRoleAfterText(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *query = static_cast<SelectionQuery *>(data);
    query->roleAfterText = roleOf(source, result);
    afterTextAndRole(query);
}

void onSelectedText(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *query = static_cast<SelectionQuery *>(data);
    if (GVariant *reply = finishCall(source, result)) {
        const gchar *text = nullptr;
        g_variant_get(reply, "(&s)", &text);
        query->answer.text = QString::fromUtf8(text);
        g_variant_unref(reply);
        // Text of another length than the range asked is no reading of it:
        // its offsets would be laid over the live selection.
        const qint64 asked = query->end - query->start;
        const qint64 answered = text::codePointCount(query->answer.text);
        query->textRead = answered == asked;
        if (!query->textRead)
            logs::inputMethodServer().notice(QStringLiteral("accessibleTextRefused"),
                                             {{QStringLiteral("reason"), QStringLiteral("length")},
                                              {QStringLiteral("asked"), QString::number(asked)},
                                              {QStringLiteral("answered"), QString::number(answered)}});
    }
    afterTextAndRole(query);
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
        // A selection longer than the report cannot lie in it: nothing to
        // read, and the answer says so. Without a selection, the text around
        // the caret.
        const qint64 length = answer.selectionEnd - answer.selectionStart;
        if (length > query->span->before + query->span->after) {
            answer.textStart = answer.selectionStart;
            query->finish(answer);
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
    query->pending = 2;
    g_dbus_connection_call(query->state->accessibility, query->busName.constData(), query->path.constData(),
                           "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", gint32(start), gint32(end)),
                           G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, query->timeLeftMs(),
                           query->state->cancellable, onSelectedText, query);
    // Asked again behind the text: the object may have become a password
    // field, its text a password, while the question was out.
    g_dbus_connection_call(query->state->accessibility, query->busName.constData(), query->path.constData(),
                           "org.a11y.atspi.Accessible", "GetRole", nullptr, G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, query->timeLeftMs(), query->state->cancellable,
                           onRoleAfterText, query);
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

// An object that cannot say its states is not known to be either.
void onState(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *query = static_cast<SelectionQuery *>(data);
    const std::optional<guint32> states = statesOf(source, result);
    query->answer.editableFocused = states && (*states & kEditableState) && (*states & kFocusedState);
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
    if (!saysItIsNoPasswordField(query, roleOf(source, result)))
        return;
    GDBusConnection *connection = query->state->accessibility;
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
