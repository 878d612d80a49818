#include "platform/keyboard/X11KeymapFollower.h"

#include "platform/keyboard/XkbConnection.h"
#include "platform/log/Loggers.h"

#include <QObject>
#include <QSocketNotifier>

#include <algorithm>
#include <mutex>
#include <thread>

#include "platform/keyboard/XcbXkb.h"
// xcb_poll_for_reply: an answer taken only once it is there.
#include <xcb/xcbext.h>

namespace quill {

namespace {

// The Caps key's X key code under the evdev and base key codes alike.
constexpr xcb_keycode_t kCapsKeyCode = 66;
// XK_VoidSymbol: a key that is there but sends nothing.
constexpr xcb_keysym_t kVoidSymbol = 0xffffff;
constexpr std::uint16_t kKeymapEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
constexpr std::uint16_t kCapsKeyParts = XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_KEY_ACTIONS;
// The latch: a state event only when the locked modifiers change.
constexpr std::uint16_t kLatchEvents = XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
constexpr std::uint16_t kLatchParts = XCB_XKB_STATE_PART_MODIFIER_LOCK;

void logKeymap(LogLevel level, const QString &status)
{
    logs::keyboardOptions().log(level, QStringLiteral("x11Keymap"), {{QStringLiteral("status"), status}});
}

// The server's answer to a read of the Caps key alone: no symbol but
// NoSymbol and VoidSymbol, and no action.
bool capsKeySilentIn(const xcb_xkb_get_map_reply_t *reply)
{
    if (!(reply->present & XCB_XKB_MAP_PART_KEY_SYMS) || reply->firstKeySym != kCapsKeyCode || reply->nKeySyms < 1)
        return false;
    xcb_xkb_get_map_map_t map{};
    xcb_xkb_get_map_map_unpack(xcb_xkb_get_map_map(reply), reply->nTypes, reply->nKeySyms, reply->nKeyActions,
                               reply->totalActions, reply->totalKeyBehaviors, reply->virtualMods,
                               reply->totalKeyExplicit, reply->totalModMapKeys, reply->totalVModMapKeys,
                               reply->present, &map);
    const xcb_xkb_key_sym_map_iterator_t symbols = xcb_xkb_get_map_map_syms_rtrn_iterator(reply, &map);
    const xcb_keysym_t *sent = xcb_xkb_key_sym_map_syms(symbols.data);
    if (std::any_of(sent, sent + xcb_xkb_key_sym_map_syms_length(symbols.data),
                    [](xcb_keysym_t symbol) { return symbol != XCB_NO_SYMBOL && symbol != kVoidSymbol; }))
        return false;
    if (!(reply->present & XCB_XKB_MAP_PART_KEY_ACTIONS) || reply->firstKeyAction != kCapsKeyCode
        || reply->nKeyActions < 1)
        return true;
    // The first key's actions come first.
    const int count = std::min<int>(xcb_xkb_get_map_map_acts_rtrn_count(&map)[0], reply->totalActions);
    const xcb_xkb_action_t *actions = xcb_xkb_get_map_map_acts_rtrn_acts(&map);
    return std::all_of(actions, actions + count,
                       [](const xcb_xkb_action_t &action) { return action.type == XCB_XKB_SA_TYPE_NO_ACTION; });
}

// XKB's kind of `event`, or nullopt for another extension's.
std::optional<std::uint8_t> xkbKind(const xcb_generic_event_t *event, std::uint8_t xkbEvent)
{
    if ((event->response_type & 0x7f) != xkbEvent)
        return std::nullopt;
    return reinterpret_cast<const xcb_xkb_map_notify_event_t *>(event)->xkbType;
}

bool lockIn(std::uint8_t lockedMods)
{
    return (lockedMods & XCB_MOD_MASK_LOCK) != 0;
}

// The connecting thread hands its connection over to the main thread, under
// the lock, unless the follower is gone by then.
struct Handover {
    std::mutex mutex;
    QObject *receiver = nullptr;
};

} // namespace

struct X11KeymapFollower::Impl {
    std::shared_ptr<Handover> handover = std::make_shared<Handover>();
    QObject receiver;
    XcbConnection connection;
    std::uint8_t xkbEvent = 0;
    std::unique_ptr<QSocketNotifier> readable;
    // The sequence number of the keymap read the server has yet to answer.
    std::optional<unsigned int> readOut;
    // The keymap changed since the last read went out.
    bool readAgain = false;
    std::optional<bool> silenced;
    // The latch as the server last told, and the first read of it.
    std::optional<bool> latched;
    std::optional<unsigned int> latchReadOut;
    // Asked to release before the connection was made.
    bool releaseOnConnect = false;
    bool unreachable = false;
    bool lost = false;
    std::function<void()> changed;
    std::function<void()> latchChanged;
    std::function<void()> lostHandler;

    void connected(std::optional<XkbConnection> xkb)
    {
        if (!xkb) {
            logKeymap(LogLevel::error, QStringLiteral("unreachable"));
            unreachable = true;
            setSilenced(false);
            return;
        }
        connection = std::move(xkb->connection);
        xkbEvent = xkb->firstEvent;
        xcb_xkb_select_events_details_t latchDetails{};
        latchDetails.affectState = kLatchParts;
        latchDetails.stateDetails = kLatchParts;
        xcb_xkb_select_events_aux(connection.get(), XCB_XKB_ID_USE_CORE_KBD, kKeymapEvents | kLatchEvents, 0,
                                  kKeymapEvents, kCapsKeyParts, kCapsKeyParts, &latchDetails);
        latchReadOut = xcb_xkb_get_state(connection.get(), XCB_XKB_ID_USE_CORE_KBD).sequence;
        if (std::exchange(releaseOnConnect, false))
            sendLatchRelease();
        readable = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection.get()), QSocketNotifier::Read);
        QObject::connect(readable.get(), &QSocketNotifier::activated, &receiver, [this] { serve(); });
        logKeymap(LogLevel::info, QStringLiteral("following"));
        readAgain = true;
        serve();
    }

    // Takes whatever the server sent, and tells of a latch it turned on or
    // off.
    void serve()
    {
        if (lost)
            return;
        const std::optional<bool> latchedBefore = latched;
        take();
        // Once lost, the keymap's handler has told of it.
        if (!lost && latched != latchedBefore && latchChanged)
            latchChanged();
    }

    // Takes whatever the server sent, and sends a read when the keymap
    // changed and none is out. Never waits: what has not come yet comes with
    // the next turn of the event loop.
    void take()
    {
        xcb_connection_t *c = connection.get();
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(c))
                takeEvent(event);
            if (xcb_connection_has_error(c))
                return lose();
            void *reply = nullptr;
            xcb_generic_error_t *error = nullptr;
            if (latchReadOut && xcb_poll_for_reply(c, *latchReadOut, &reply, &error)) {
                latchReadOut.reset();
                const XcbReply<xcb_xkb_get_state_reply_t> state(static_cast<xcb_xkb_get_state_reply_t *>(reply));
                const XcbReply<xcb_generic_error_t> refused(error);
                // A state event that came first is newer.
                if (state && !latched)
                    latched = lockIn(state->lockedMods);
                reply = nullptr;
                error = nullptr;
            }
            if (readOut && xcb_poll_for_reply(c, *readOut, &reply, &error)) {
                readOut.reset();
                const XcbReply<xcb_xkb_get_map_reply_t> answer(static_cast<xcb_xkb_get_map_reply_t *>(reply));
                const XcbReply<xcb_generic_error_t> refused(error);
                // A keymap without the key silences nothing.
                setSilenced(answer && capsKeySilentIn(answer.get()));
            }
            // Polling for a reply reads the socket too, and the events read
            // there are never signalled again: taken before the loop sleeps.
            while (xcb_generic_event_t *event = xcb_poll_for_queued_event(c))
                takeEvent(event);
            if (readOut || !readAgain)
                return;
            readAgain = false;
            readOut = xcb_xkb_get_map(c, XCB_XKB_ID_USE_CORE_KBD, 0, kCapsKeyParts, 0, 0, kCapsKeyCode, 1,
                                      kCapsKeyCode, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0)
                          .sequence;
            // Sending may read what the server sent meanwhile, which the
            // socket then no longer signals: go round again.
            xcb_flush(c);
        }
    }

    // Notes what an event tells, and frees it.
    void takeEvent(xcb_generic_event_t *event)
    {
        const std::optional<std::uint8_t> kind = xkbKind(event, xkbEvent);
        readAgain = readAgain || kind == XCB_XKB_MAP_NOTIFY || kind == XCB_XKB_NEW_KEYBOARD_NOTIFY;
        if (kind == XCB_XKB_STATE_NOTIFY)
            latched = lockIn(reinterpret_cast<const xcb_xkb_state_notify_event_t *>(event)->lockedMods);
        std::free(event);
    }

    void lose()
    {
        logKeymap(LogLevel::error, QStringLiteral("lost"));
        lost = true;
        readable->setEnabled(false);
        readOut.reset();
        latchReadOut.reset();
        latched.reset();
        setSilenced(false);
        if (lostHandler)
            lostHandler();
    }

    CapsLockRelease releaseLatch()
    {
        if (lost || unreachable)
            return CapsLockRelease::unsupported;
        if (latched == false)
            return CapsLockRelease::wasOff;
        // Not connected yet: released as soon as it is.
        if (!connection) {
            releaseOnConnect = true;
            return CapsLockRelease::released;
        }
        sendLatchRelease();
        return CapsLockRelease::released;
    }

    // Sent without waiting: the server's state event tells when it is off.
    void sendLatchRelease()
    {
        xcb_xkb_latch_lock_state(connection.get(), XCB_XKB_ID_USE_CORE_KBD, XCB_MOD_MASK_LOCK, 0, 0, 0, 0, 0, 0);
        xcb_flush(connection.get());
        // Sending may read what the server sent meanwhile, which the socket
        // then no longer signals: taken in a turn of its own.
        QMetaObject::invokeMethod(&receiver, [this] { serve(); }, Qt::QueuedConnection);
    }

    void setSilenced(bool value)
    {
        if (std::exchange(silenced, value) == value)
            return;
        if (changed)
            changed();
    }
};

X11KeymapFollower::X11KeymapFollower(QByteArray display) : m_impl(std::make_unique<Impl>())
{
    Impl *impl = m_impl.get();
    impl->handover->receiver = &impl->receiver;
    std::thread([handover = impl->handover, display = std::move(display), impl] {
        std::optional<XkbConnection> xkb = XkbConnection::open(display);
        const std::lock_guard lock(handover->mutex);
        // Gone meanwhile: the connection closes here. Posted and dropped
        // with the receiver unrun: it closes on the main thread.
        if (handover->receiver)
            QMetaObject::invokeMethod(
                handover->receiver, [impl, xkb]() { impl->connected(xkb); }, Qt::QueuedConnection);
    }).detach();
}

X11KeymapFollower::~X11KeymapFollower()
{
    const std::lock_guard lock(m_impl->handover->mutex);
    m_impl->handover->receiver = nullptr;
}

std::optional<bool> X11KeymapFollower::capsKeySilenced() const
{
    return m_impl->silenced;
}

void X11KeymapFollower::setChangeHandler(std::function<void()> changed)
{
    m_impl->changed = std::move(changed);
}

void X11KeymapFollower::setLatchHandler(std::function<void()> changed)
{
    m_impl->latchChanged = std::move(changed);
}

void X11KeymapFollower::setLostHandler(std::function<void()> lost)
{
    m_impl->lostHandler = std::move(lost);
}

std::optional<bool> X11KeymapFollower::capsLatched() const
{
    return m_impl->latched;
}

CapsLockRelease X11KeymapFollower::releaseCapsLatch()
{
    return m_impl->releaseLatch();
}

bool X11KeymapFollower::capsLatchReachable() const
{
    return !m_impl->lost && !m_impl->unreachable;
}

} // namespace quill
