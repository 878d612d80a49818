/*
 * Asks an X server, over a connection of its own, which window is active and what the PRIMARY
 * selection holds. The window questions are answered in place by round trips. A selection question
 * is sent to the owner, kept as the one open question, and looked for by a scheduled poll that
 * takes events off the connection until an answer or the deadline ends it. Every ending of an open
 * question goes through endPrimaryQuestion, which hands the result to the handler. Without a
 * usable display there is no connection, and the answers are empty.
 */
#include "X11FocusedWindows.h"

#include "platform/log/Loggers.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace quill {

namespace {

// WM_CLASS holds two short texts; anything longer is no class name.
constexpr uint32_t kMaxClassWords = 64;

// Owns a reply or event that xcb allocated with malloc. Copying is forbidden because two owners
// would free it twice; property() can still return one by value, since it is built directly in the
// caller. Pointers from xcb_get_property_value point into the reply, so they must not outlive
// this.
template<class Reply>
struct Freed {
    Reply *reply;
    explicit Freed(Reply *r) : reply(r) {}
    ~Freed() { std::free(reply); }
    Freed(const Freed &) = delete;
    Freed &operator=(const Freed &) = delete;
    Reply *operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

} // namespace

struct X11FocusedWindows::Connection {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t activeWindow = XCB_NONE;
    xcb_atom_t windowPid = XCB_NONE;
    xcb_atom_t utf8String = XCB_NONE;
    xcb_atom_t incr = XCB_NONE;
    xcb_atom_t selectionProperty = XCB_NONE;
    xcb_atom_t timestamp = XCB_NONE;
    xcb_atom_t timeProperty = XCB_NONE;
    // Where the PRIMARY selection's text is asked to go; made at the first question.
    xcb_window_t requestor = XCB_NONE;

    ~Connection()
    {
        // xcb_connect returns an object even when connecting failed, and that too must be given
        // back here. Disconnecting also makes the server destroy the requestor window.
        if (connection)
            xcb_disconnect(connection);
    }

    void makeRequestor()
    {
        if (requestor != XCB_NONE)
            return;
        // A selection's answer is written as a property on a window of the asking client, so one
        // is needed even though it is never shown. An input-only window must have depth 0, which
        // is what XCB_COPY_FROM_PARENT stands for in that argument.
        requestor = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, requestor, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
    }

    xcb_atom_t atom(const char *name) const
    {
        // The 0 lets the server create a name it does not know yet, so XCB_NONE here means that
        // the request failed, not that the name is new.
        Freed reply(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr));
        return reply ? reply->atom : XCB_NONE;
    }

    // The property of `window` as 32-bit values, or as bytes for texts.
    Freed<xcb_get_property_reply_t> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t words) const
    {
        // The length counts units of four bytes whatever the property's format: 1 reads one 32-bit
        // value, 64 reads up to 256 bytes of text.
        return Freed(xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, words), nullptr));
    }

    std::optional<uint32_t> cardinal(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const
    {
        const auto reply = property(window, name, type, 1);
        // A missing property comes back with format 0, and one of another type with its real
        // format but no value, so both format and length must be checked before reading four
        // bytes.
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.reply) < 4)
            return std::nullopt;
        return *static_cast<const uint32_t *>(xcb_get_property_value(reply.reply));
    }

    // "instance\0class\0": the instance part.
    std::optional<QString> instanceName(xcb_window_t window) const
    {
        const auto reply = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, kMaxClassWords);
        if (!reply || reply->format != 8)
            return std::nullopt;
        const int length = xcb_get_property_value_length(reply.reply);
        const auto *bytes = static_cast<const char *>(xcb_get_property_value(reply.reply));
        // The value need not end in a zero byte, so the search stops at its length: the ten bytes
        // "code\0Code\0" give "code". A window without the property gives nullopt, not an empty
        // name, and active() relies on that difference.
        return QString::fromLatin1(bytes, qsizetype(strnlen(bytes, size_t(length))));
    }

    xcb_window_t parent(xcb_window_t window) const
    {
        Freed reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        // A failed query gives XCB_NONE, which ends the climb in active() if a window vanishes
        // meanwhile.
        return reply ? reply->parent : XCB_NONE;
    }

    std::optional<xcb_window_t> active() const
    {
        if (activeWindow != XCB_NONE) {
            // A value of 0 means that no window is active, so it falls through to the input focus
            // like a missing property.
            if (const std::optional<uint32_t> window = cardinal(root, activeWindow, XCB_ATOM_WINDOW); window && *window)
                return *window;
        }
        // No window manager keeps the active window: the toolkits give the
        // input focus to their top-level (or a child of it) themselves.
        Freed focus(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == root)
            return std::nullopt;
        // Climbs from the focused window to the nearest one with a WM_CLASS. If the focus is on
        // 0x3a00009 without one and its parent 0x3a00004 has one, the answer is 0x3a00004.
        for (xcb_window_t window = focus->focus; window != XCB_NONE && window != root; window = parent(window)) {
            if (instanceName(window))
                return window;
        }
        // No window on the way up had a class name, so the focused window itself is the best
        // answer.
        return focus->focus;
    }
};

// The one selection question that may be open, held in m_primary from asking until
// endPrimaryQuestion takes it out.
struct X11FocusedWindows::PrimaryQuestion {
    PrimarySelectionHandler done;
    // Shrinks by kPrimaryPoll at each look that finds no answer, so it counts looks and not clock
    // time: two and a half polls run out at the third look.
    std::chrono::milliseconds left{0};
    // The time the owner took the selection, once it told it.
    std::optional<quint32> takenAt;
    // Only that time is asked (readPrimaryTakenAt).
    bool timeOnly = false;
};

X11FocusedWindows::X11FocusedWindows(const QByteArray &display, Scheduler *scheduler)
    : m_scheduler(scheduler), m_wayland(qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
{
    const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display;
    if (name.isEmpty())
        return;
    int screenNumber = 0;
    auto connection = std::make_unique<Connection>();
    connection->connection = xcb_connect(name.constData(), &screenNumber);
    if (xcb_connection_has_error(connection->connection)) {
        logs::inputMethodServer().notice(QStringLiteral("x11Unavailable"));
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection->connection));
    // The display name may choose a screen: ":0.1" gives screen number 1, so the iterator moves on
    // once. If the server has fewer screens, rem reaches 0 and no connection is kept.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return;
    connection->root = screens.data->root;
    connection->activeWindow = connection->atom("_NET_ACTIVE_WINDOW");
    connection->windowPid = connection->atom("_NET_WM_PID");
    connection->utf8String = connection->atom("UTF8_STRING");
    connection->incr = connection->atom("INCR");
    connection->selectionProperty = connection->atom("QUILLVANE_PRIMARY");
    connection->timestamp = connection->atom("TIMESTAMP");
    connection->timeProperty = connection->atom("QUILLVANE_PRIMARY_TIME");
    // Stored only now, so a non-null m_connection has a working root. Single atoms may still be
    // XCB_NONE and are checked where they are needed.
    m_connection = std::move(connection);
}

X11FocusedWindows::~X11FocusedWindows()
{
    // The scheduled look captures this and must not run afterwards. A question still open is
    // dropped without its handler being called.
    m_primaryLook.cancel();
}

void X11FocusedWindows::readPrimarySelection(std::chrono::milliseconds deadline, PrimarySelectionHandler done)
{
    // A question still open is answered with nothing: only the latest counts.
    endPrimaryQuestion(std::nullopt);
    if (!m_connection || !m_scheduler || m_connection->utf8String == XCB_NONE
        || m_connection->selectionProperty == XCB_NONE) {
        // With a scheduler the handler runs only after this call has returned, as it does for a
        // real answer; without one it has to run at once.
        m_scheduler ? void(m_scheduler->postAfter(std::chrono::milliseconds::zero(), [done] { done(std::nullopt); }))
                    : done(std::nullopt);
        return;
    }
    Connection &x = *m_connection;
    const std::optional<xcb_window_t> active = x.active();
    Freed owner(xcb_get_selection_owner_reply(x.connection, xcb_get_selection_owner(x.connection, XCB_ATOM_PRIMARY), nullptr));
    const uint32_t clientMask = xcb_get_setup(x.connection)->resource_id_mask;
    // The bits outside resource_id_mask tell which client made a window. With mask 0x1fffff, owner
    // 0x3a00007 and active window 0x3a00004 both give 0x3a00000 and match, so a selection held by
    // another client than the active window's is not asked for.
    const bool owned = active && owner && owner->owner != XCB_NONE
                       && (owner->owner & ~clientMask) == (*active & ~clientMask);
    m_primary = std::make_unique<PrimaryQuestion>(PrimaryQuestion{std::move(done), deadline, std::nullopt, false});
    if (!active || !owned) {
        // Telling "the active window's client holds no selection" (false) from "could not find
        // out" (nullopt) needs both the active window and the owner reply.
        const bool known = active.has_value() && bool(owner);
        m_primaryLook = m_scheduler->postAfter(std::chrono::milliseconds::zero(), [this, known] {
            endPrimaryQuestion(known ? std::optional(PrimarySelection{false, std::nullopt, std::nullopt}) : std::nullopt);
        });
        return;
    }
    x.makeRequestor();
    // Clears what an earlier answer may have left, so that old text is not read as the new one.
    xcb_delete_property(x.connection, x.requestor, x.selectionProperty);
    // The time is asked before the text because the text's answer ends the question; a time
    // arriving after it would be lost. Each has its own property, so neither answer overwrites the
    // other.
    if (x.timestamp != XCB_NONE && x.timeProperty != XCB_NONE) {
        xcb_delete_property(x.connection, x.requestor, x.timeProperty);
        xcb_convert_selection(x.connection, x.requestor, XCB_ATOM_PRIMARY, x.timestamp, x.timeProperty,
                              XCB_CURRENT_TIME);
    }
    xcb_convert_selection(x.connection, x.requestor, XCB_ATOM_PRIMARY, x.utf8String, x.selectionProperty,
                          XCB_CURRENT_TIME);
    // No reply is awaited after these requests, so without the flush they could stay in xcb's
    // buffer while the polls run down the deadline.
    xcb_flush(x.connection);
    m_primaryLook = m_scheduler->postAfter(kPrimaryPoll, [this] { lookForPrimary(); });
}

// Nothing here waits for the X server, which another client may hold
// grabbed: the question goes out, and its answer is looked for.
void X11FocusedWindows::readPrimaryTakenAt(std::chrono::milliseconds deadline, PrimarySelectionHandler done)
{
    endPrimaryQuestion(std::nullopt);
    if (!m_connection || !m_scheduler || m_connection->timestamp == XCB_NONE || m_connection->timeProperty == XCB_NONE) {
        m_scheduler ? void(m_scheduler->postAfter(std::chrono::milliseconds::zero(), [done] { done(std::nullopt); }))
                    : done(std::nullopt);
        return;
    }
    Connection &x = *m_connection;
    x.makeRequestor();
    xcb_delete_property(x.connection, x.requestor, x.timeProperty);
    xcb_convert_selection(x.connection, x.requestor, XCB_ATOM_PRIMARY, x.timestamp, x.timeProperty, XCB_CURRENT_TIME);
    xcb_flush(x.connection);
    m_primary = std::make_unique<PrimaryQuestion>(PrimaryQuestion{std::move(done), deadline, std::nullopt, true});
    m_primaryLook = m_scheduler->postAfter(kPrimaryPoll, [this] { lookForPrimary(); });
}

// The owner answers with a SelectionNotify event; nothing else is selected
// on this connection, so any other event is dropped.
void X11FocusedWindows::lookForPrimary()
{
    Connection &x = *m_connection;
    while (xcb_generic_event_t *event = xcb_poll_for_event(x.connection)) {
        const Freed freed(event);
        // The top bit marks events sent by another client, as selection answers are: 0x9f without
        // it is 0x1f, SelectionNotify.
        if ((event->response_type & ~0x80) != XCB_SELECTION_NOTIFY)
            continue;
        const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
        if (notify->requestor != x.requestor || notify->selection != XCB_ATOM_PRIMARY || !m_primary)
            continue;
        if (notify->target == x.timestamp) {
            // An owner that refuses to tell the time leaves takenAt empty. That ends a time-only
            // question, while a text question goes on waiting for its text.
            if (notify->property != XCB_NONE)
                m_primary->takenAt = x.cardinal(x.requestor, x.timeProperty, XCB_ATOM_ANY);
            if (m_primary->timeOnly) {
                endPrimaryQuestion(PrimarySelection{notify->property != XCB_NONE, std::nullopt, m_primary->takenAt});
                return;
            }
            continue;
        }
        // No property means that the owner refused to give the text as UTF8_STRING.
        if (notify->property == XCB_NONE) {
            endPrimaryQuestion(PrimarySelection{false, std::nullopt, std::nullopt});
            return;
        }
        Freed reply(xcb_get_property_reply(
            x.connection,
            xcb_get_property(x.connection, 1, x.requestor, x.selectionProperty, XCB_GET_PROPERTY_TYPE_ANY, 0,
                             uint32_t(kMaxPrimaryBytes / 4)),
            nullptr));
        // Text longer than kMaxPrimaryBytes (bytes_after above 0) is refused, not cut short, and
        // so is an INCR reply, which announces a transfer in pieces. The answer then says that
        // there is a selection but carries no text.
        if (!reply || reply->format != 8 || reply->bytes_after > 0 || reply->type == x.incr
            || (reply->type != x.utf8String && reply->type != XCB_ATOM_STRING)) {
            endPrimaryQuestion(PrimarySelection{true, std::nullopt, std::nullopt});
            return;
        }
        const auto *bytes = static_cast<const char *>(xcb_get_property_value(reply.reply));
        const int length = xcb_get_property_value_length(reply.reply);
        // The owner answers in the order asked: the time came first, if at all.
        endPrimaryQuestion(PrimarySelection{
            true, reply->type == x.utf8String ? QString::fromUtf8(bytes, length) : QString::fromLatin1(bytes, length),
            m_primary->takenAt});
        return;
    }
    if (!m_primary)
        return;
    m_primary->left -= kPrimaryPoll;
    if (m_primary->left <= std::chrono::milliseconds::zero()) {
        endPrimaryQuestion(PrimarySelection{true, std::nullopt, std::nullopt});
        return;
    }
    m_primaryLook = m_scheduler->postAfter(kPrimaryPoll, [this] { lookForPrimary(); });
}

void X11FocusedWindows::endPrimaryQuestion(std::optional<PrimarySelection> answer)
{
    m_primaryLook.cancel();
    // The question is moved out before its handler runs, so the handler may ask a new one without
    // it being lost when this one is destroyed. With no question open nothing is called.
    if (const std::unique_ptr<PrimaryQuestion> question = std::move(m_primary))
        question->done(std::move(answer));
}

std::optional<quint64> X11FocusedWindows::activeWindowId()
{
    if (!m_connection)
        return std::nullopt;
    return m_connection->active();
}

std::optional<FocusedWindow> X11FocusedWindows::activeWindow()
{
    if (!m_connection)
        return std::nullopt;
    const std::optional<xcb_window_t> window = m_connection->active();
    if (!window)
        return std::nullopt;
    FocusedWindow focused;
    focused.id = *window;
    // A missing name becomes an empty string and a missing process id stays unset; neither keeps
    // the window from being reported.
    focused.instanceName = m_connection->instanceName(*window).value_or(QString());
    if (m_connection->windowPid != XCB_NONE)
        focused.processId = m_connection->cardinal(*window, m_connection->windowPid, XCB_ATOM_CARDINAL);
    return focused;
}

} // namespace quill
