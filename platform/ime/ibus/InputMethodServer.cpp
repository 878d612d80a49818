// IBus before Qt: GLib's headers use names that Qt defines as macros.
#include "platform/ime/ibus/IbusEngine.h"
#include "platform/ime/ibus/IbusKeyTranslation.h"
#include "platform/ime/ibus/IbusTextClient.h"

#include "InputMethodServer.h"

#include "platform/ime/desktop/AtspiFocusListener.h"
#include "platform/ime/desktop/X11FocusedWindows.h"
#include "platform/log/Log.h"
#include "platform/log/Loggers.h"
#include "platform/process/EndSignals.h"
#include "platform/process/EndedByExit.h"

#include <QCoreApplication>
#include <QList>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace quill {

namespace {

// The daemon's own stand-in context while no application has the focus.
constexpr char kFakeClientName[] = "fake";
// Accessibility focuses kept for contexts focused a moment later, at most.
constexpr std::size_t kRecentAccessibleFocuses = 128;

// A physical key: releases carry the same key code as their press even when
// a modifier changed the key symbol in between.
quint64 physicalKey(guint keyval, guint keycode)
{
    return keycode != 0 ? keycode : (quint64(1) << 32) | keyval;
}

// Keys held down and whether their press was consumed, oldest first. Any
// application may send presses that are never released, so past a few
// hundred the oldest is forgotten (its release then passes through).
class PressedKeys {
public:
    static constexpr qsizetype kMaxKeys = 256;

    bool contains(quint64 key) const { return indexOf(key) >= 0; }
    void insert(quint64 key, bool consumed)
    {
        if (const qsizetype at = indexOf(key); at >= 0) {
            m_keys[at].second = consumed;
            return;
        }
        if (m_keys.size() >= kMaxKeys)
            m_keys.removeFirst();
        m_keys.append({key, consumed});
    }
    // Whether the press of `key` was consumed; false for a key not held.
    bool take(quint64 key)
    {
        const qsizetype at = indexOf(key);
        return at >= 0 && m_keys.takeAt(at).second;
    }
    void clear() { m_keys.clear(); }

private:
    qsizetype indexOf(quint64 key) const
    {
        for (qsizetype i = 0; i < m_keys.size(); ++i) {
            if (m_keys[i].first == key)
                return i;
        }
        return -1;
    }

    QList<QPair<quint64, bool>> m_keys;
};

// Waits for a connection begun earlier: its handshake ran on GLib's worker
// thread, and its end is delivered through the main context (before the
// application's loop runs). A connection that failed never comes up.
void awaitConnection(IBusBus *bus, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A wake-up now and then, so that the wait ends on time without events.
    const guint ticker = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!ibus_bus_is_connected(bus) && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(ticker);
}

} // namespace

class InputMethodServer::Impl final : public IbusEngineListener {
public:
    Impl(Scheduler &scheduler, InputControllerFactory controllers)
        : m_scheduler(scheduler), m_controllers(std::move(controllers)), m_cancellable(g_cancellable_new())
    {
    }
    ~Impl() override;

    std::expected<void, InputMethodServerError> start(const QString &componentName, IBusBus *earlyBus);

    bool processKeyEvent(IBusEngine *engine, guint keyval, guint keycode, guint state) override;
    void focusIn(IBusEngine *engine, const gchar *path, const gchar *client) override;
    void focusOut(IBusEngine *engine, const gchar *path) override;
    void enable(IBusEngine *engine) override;
    void disable(IBusEngine *engine) override;
    void reset(IBusEngine *engine) override;
    void setSurroundingText(IBusEngine *engine, IBusText *text, guint cursor, guint anchor) override;
    void setCapabilities(IBusEngine *engine, guint capabilities) override;
    void candidateClicked(IBusEngine *engine, guint index) override;
    void setContentType(IBusEngine *engine, guint purpose, guint hints) override;
    void destroyed(IBusEngine *engine) override;

    void setDesktop(const Clock &clock, FocusedWindowSource *windows, AccessibilityFocusSource *accessibility);

    std::function<void()> disconnected;
    std::function<void(bool)> selectionChanged;

private:
    struct Engine {
        IBusEngine *object = nullptr;
        quint64 serial = 0;
        bool enabled = false;
        std::optional<QString> focusedPath;
        PressedKeys pressed;
        // A key was taken while Alt was held: of that chord the application
        // has seen Alt alone so far.
        bool chordTaken = false;
        // What the daemon passed it last, whichever context sent it: it
        // drops any later report equal to that one.
        std::shared_ptr<PassedReport> passed = std::make_shared<PassedReport>();
        // While a bare focus-in waits to learn its context: what the daemon
        // sent for that context meanwhile, applied once it is known.
        std::optional<UnplacedContext> unplaced = std::nullopt;
    };
    struct Session {
        std::unique_ptr<IbusTextClient> client;
        // Declared after the client, so destroyed before it.
        std::unique_ptr<InputController> controller;
        bool active = false;
        quint64 lastFocus = 0;
        // The accessibility focuses the bus had told when the context lost
        // the focus.
        std::optional<quint64> accessibleFocusesAtFocusOut;
    };
    struct CurrentContextQuery {
        Impl *server;
        quint64 engineSerial;
    };

    static IBusEngine *onCreateEngine(IBusFactory *factory, const gchar *name, gpointer self);
    static void onDisconnected(IBusBus *bus, gpointer self);
    static void onCurrentContext(GObject *bus, GAsyncResult *result, gpointer query);

    Engine *engineFor(const IBusEngine *object);
    Engine *engineWithSerial(quint64 serial);
    Session *focusedSession(const Engine &engine);
    Session &sessionFor(const QString &path);
    void ensureController(Engine &engine, Session &session);
    void onAccessibleFocus(const AccessibleFocus &focus);
    void recheckActiveWindow();
    void rememberAccessibleFocus(const AccessibleFocus &focus);
    // `unmoved`: no accessibility focus came since the context lost the focus.
    void replayRecentAccessibleFocuses(IbusTextClient &client, bool unmoved);
    std::optional<qint64> activeWindowProcess() const;
    void evictOneSession();
    void focus(Engine &engine, const QString &path, const char *clientName);
    void unfocus(Engine &engine);
    void updateActivation(Engine &engine);
    void maskChord(Engine &engine, guint state);
    bool isFocusedByAnyEngine(const QString &path) const;
    void reportSelection();

    Scheduler &m_scheduler;
    InputControllerFactory m_controllers;
    GCancellable *m_cancellable;
    IBusBus *m_bus = nullptr;
    IBusFactory *m_factory = nullptr;
    const Clock *m_clock = nullptr;
    FocusedWindowSource *m_windows = nullptr;
    AccessibilityFocusSource *m_accessibility = nullptr;
    struct RecentFocus {
        AccessibleFocus focus;
        std::chrono::nanoseconds at;
    };
    // Each object's newest accessibility focus of the last
    // kAccessibleFocusLead, oldest first, for a context focused after them.
    std::deque<RecentFocus> m_recentAccessibleFocuses;
    quint64 m_accessibleFocuses = 0;
    ScheduledWork m_activeWindowRecheck;
    int m_activeWindowRechecksLeft = 0;
    std::vector<Engine> m_engines;
    std::map<QString, Session> m_sessions;
    quint64 m_nextSerial = 0;
    // Reports of text passed to any of our engines so far.
    quint64 m_reports = 0;
    quint64 m_focusCount = 0;
    bool m_selected = false;
};

InputMethodServer::Impl::~Impl()
{
    g_cancellable_cancel(m_cancellable);
    m_activeWindowRecheck.cancel();
    if (m_accessibility)
        m_accessibility->setFocusHandler({});
    for (Engine &engine : m_engines)
        detachIbusEngine(engine.object);
    m_sessions.clear();
    m_engines.clear();
    if (m_factory) {
        g_signal_handlers_disconnect_by_data(m_factory, this);
        ibus_object_destroy(IBUS_OBJECT(m_factory));
        g_object_unref(m_factory);
    }
    if (m_bus) {
        g_signal_handlers_disconnect_by_data(m_bus, this);
        g_object_unref(m_bus);
    }
    g_object_unref(m_cancellable);
}

std::expected<void, InputMethodServerError> InputMethodServer::Impl::start(const QString &componentName,
                                                                         IBusBus *earlyBus)
{
    ibus_init();
    m_bus = earlyBus ? earlyBus : ibus_bus_new();
    if (earlyBus)
        awaitConnection(m_bus, InputMethodDaemonConnection::kTimeout);
    if (!ibus_bus_is_connected(m_bus))
        return std::unexpected(InputMethodServerError::daemonUnreachable);
    g_signal_connect(m_bus, "disconnected", G_CALLBACK(onDisconnected), this);

    m_factory = IBUS_FACTORY(g_object_ref_sink(ibus_factory_new(ibus_bus_get_connection(m_bus))));
    g_signal_connect(m_factory, "create-engine", G_CALLBACK(onCreateEngine), this);

    const guint32 reply = ibus_bus_request_name(m_bus, componentName.toUtf8().constData(), 0);
    if (reply != IBUS_BUS_REQUEST_NAME_REPLY_PRIMARY_OWNER && reply != IBUS_BUS_REQUEST_NAME_REPLY_ALREADY_OWNER)
        return std::unexpected(InputMethodServerError::nameRefused);
    logs::inputMethodServer().info(QStringLiteral("inputMethodServer started"), {{QStringLiteral("component"), componentName}});
    return {};
}

IBusEngine *InputMethodServer::Impl::onCreateEngine(IBusFactory *factory, const gchar *name, gpointer self)
{
    auto *server = static_cast<Impl *>(self);
    if (g_strcmp0(name, kEngineName) != 0)
        return nullptr;
    const quint64 serial = ++server->m_nextSerial;
    const QByteArray path = "/com/halvoric/Quillvane/Engine/" + QByteArray::number(serial);
    IBusEngine *engine = createIbusEngine(name, path.constData(), ibus_service_get_connection(IBUS_SERVICE(factory)), server);
    server->m_engines.push_back(Engine{engine, serial, false, std::nullopt, {}});
    logs::inputMethodServer().debug(QStringLiteral("engine created"), {{QStringLiteral("serial"), QString::number(serial)}});
    return engine;
}

void InputMethodServer::Impl::onDisconnected(IBusBus *, gpointer self)
{
    auto *server = static_cast<Impl *>(self);
    logs::inputMethodServer().notice(QStringLiteral("inputMethodServer disconnected"));
    if (server->disconnected)
        std::exchange(server->disconnected, nullptr)();
}

bool InputMethodServer::Impl::processKeyEvent(IBusEngine *object, guint keyval, guint keycode, guint state)
{
    Engine *engine = engineFor(object);
    if (!engine)
        return false;
    const quint64 key = physicalKey(keyval, keycode);
    const bool modifier = isModifierKey({keyval, keycode, state});
    if (state & IBUS_RELEASE_MASK) {
        if (modifier && std::exchange(engine->chordTaken, false))
            maskChord(*engine, state);
        return engine->pressed.take(key);
    }

    const bool isRepeat = engine->pressed.contains(key);
    Session *session = focusedSession(*engine);
    if (session)
        ensureController(*engine, *session);
    bool handled = false;
    if (session && session->active && session->controller) {
        InputEvent event = inputEventForKeyPress({keyval, keycode, state});
        event.isRepeat = isRepeat;
        handled = session->controller->handleEvent(event);
        // The field applies a key we pass on after we answer: its ledger
        // weighs what the field shows next against it.
        if (!handled && event.kind == InputEventKind::keyDown && !event.isSynthetic)
            session->client->keyPassed(event);
    }
    // handleEvent may have changed focus; look the engine up again.
    if (Engine *current = engineFor(object)) {
        current->pressed.insert(key, handled);
        // A key of the chord that reached the application already makes it
        // more than an Alt tap.
        if (!modifier)
            current->chordTaken = handled && (state & IBUS_MOD1_MASK);
    }
    return handled;
}

// Firefox, like other applications with a menu bar, acts on an Alt pressed
// and released with no key between (it opens the menu bar, taking the focus
// from the field):
// once we took the key of an Alt chord, the application is sent a Control
// press and release before the first modifier of the chord goes up. Not
// where the application sees Control held already, and not to a client that
// has not named itself (the context the first engine of a process hears of
// bare): it may be a Qt one, whose IBus module crashes on a forwarded key.
void InputMethodServer::Impl::maskChord(Engine &engine, guint state)
{
    Session *session = focusedSession(engine);
    if (!session || (state & IBUS_CONTROL_MASK) || !session->client->bundleIdentifier())
        return;
    const SyntheticKeyProfile profile = session->client->syntheticKeyProfile();
    if (profile == SyntheticKeyProfile::none)
        return;
    const IbusKey press = chordMaskKeyPress(state);
    ibus_engine_forward_key_event(engine.object, press.keyval, press.keycode, press.state);
    if (profile == SyntheticKeyProfile::pressAndRelease) {
        const IbusKey release = chordMaskKeyRelease(state);
        ibus_engine_forward_key_event(engine.object, release.keyval, release.keycode, release.state);
    }
    logs::inputMethodServer().debug(QStringLiteral("chordMasked"));
}

void InputMethodServer::Impl::focusIn(IBusEngine *object, const gchar *path, const gchar *client)
{
    Engine *engine = engineFor(object);
    if (!engine)
        return;
    if (path) {
        if (g_strcmp0(client, kFakeClientName) == 0)
            unfocus(*engine);
        else
            focus(*engine, QString::fromUtf8(path), client);
        return;
    }
    // A bare focus-in comes before the daemon knows we take named ones (the
    // first engine of a process): ask which context it is.
    if (engine->focusedPath)
        return;
    engine->unplaced.emplace();
    ibus_bus_current_input_context_async(m_bus, -1, m_cancellable, onCurrentContext,
                                         new CurrentContextQuery{this, engine->serial});
}

void InputMethodServer::Impl::onCurrentContext(GObject *bus, GAsyncResult *result, gpointer data)
{
    std::unique_ptr<CurrentContextQuery> query(static_cast<CurrentContextQuery *>(data));
    GError *error = nullptr;
    gchar *path = ibus_bus_current_input_context_async_finish(IBUS_BUS(bus), result, &error);
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_clear_error(&error);
    if (cancelled)
        return; // with the server
    Impl &server = *query->server;
    Engine *engine = server.engineWithSerial(query->engineSerial);
    // No context focused, or a named focus-in came first.
    if (!path || !engine || engine->focusedPath || !engine->unplaced) {
        if (engine)
            engine->unplaced.reset();
        g_free(path);
        return;
    }
    const UnplacedContext unplaced = *std::exchange(engine->unplaced, std::nullopt);
    server.focus(*engine, QString::fromUtf8(path), nullptr);
    g_free(path);
    // The daemon sends a context that was focused before the engine came its
    // purpose and text at once, before the answer above: a password field
    // stays one, and a report dropped then is never sent again (the daemon
    // passes none equal to its last).
    Session &session = *server.focusedSession(*engine);
    unplaced.applyTo(*session.client);
    if (unplaced.report())
        server.ensureController(*engine, session);
}

void InputMethodServer::Impl::focusOut(IBusEngine *object, const gchar *path)
{
    Engine *engine = engineFor(object);
    if (engine && (!path || engine->focusedPath == QString::fromUtf8(path)))
        unfocus(*engine);
}

void InputMethodServer::Impl::enable(IBusEngine *object)
{
    Engine *engine = engineFor(object);
    if (!engine)
        return;
    engine->enabled = true;
    // Selected before a controller activates, which may ask about it.
    reportSelection();
    // Clients send surrounding text only once the engine asks for it.
    if (Session *session = focusedSession(*engine))
        session->client->requestSurroundingText();
    else
        ibus_engine_get_surrounding_text(object, nullptr, nullptr, nullptr);
    updateActivation(*engine);
}

void InputMethodServer::Impl::disable(IBusEngine *object)
{
    Engine *engine = engineFor(object);
    if (!engine)
        return;
    engine->enabled = false;
    // Reports go to another engine now: what this one was passed last may no
    // longer be what any field last sent.
    engine->passed->kept.reset();
    unfocus(*engine);
    reportSelection();
}

void InputMethodServer::Impl::reset(IBusEngine *object)
{
    Engine *engine = engineFor(object);
    Session *session = engine ? focusedSession(*engine) : nullptr;
    if (session && session->active && session->controller) {
        InputEvent pointerDown;
        pointerDown.kind = InputEventKind::pointerDown;
        session->controller->handleEvent(pointerDown);
    }
}

void InputMethodServer::Impl::setSurroundingText(IBusEngine *object, IBusText *text, guint cursor, guint anchor)
{
    ++m_reports;
    Engine *engine = engineFor(object);
    if (!engine)
        return;
    // Unknown until the focused field keeps it.
    ++engine->passed->count;
    engine->passed->kept.reset();
    const char *utf8 = text ? ibus_text_get_text(text) : nullptr;
    Session *session = focusedSession(*engine);
    if (!session) {
        if (engine->unplaced)
            engine->unplaced->surroundingTextReported(QString::fromUtf8(utf8 ? utf8 : ""), cursor, anchor);
        return;
    }
    session->client->surroundingTextReported(QString::fromUtf8(utf8 ? utf8 : ""), cursor, anchor);
    ensureController(*engine, *session);
}

void InputMethodServer::Impl::setCapabilities(IBusEngine *object, guint capabilities)
{
    Engine *engine = engineFor(object);
    if (Session *session = engine ? focusedSession(*engine) : nullptr)
        session->client->capabilitiesChanged(capabilities);
    else if (engine && engine->unplaced)
        engine->unplaced->capabilitiesChanged(capabilities);
}

void InputMethodServer::Impl::candidateClicked(IBusEngine *object, guint index)
{
    Engine *engine = engineFor(object);
    if (Session *session = engine ? focusedSession(*engine) : nullptr)
        session->client->candidateClicked(index);
}

void InputMethodServer::Impl::setContentType(IBusEngine *object, guint purpose, guint hints)
{
    Engine *engine = engineFor(object);
    if (Session *session = engine ? focusedSession(*engine) : nullptr)
        session->client->contentTypeChanged(purpose, hints);
    else if (engine && engine->unplaced)
        engine->unplaced->contentTypeChanged(purpose, hints);
}

void InputMethodServer::Impl::setDesktop(const Clock &clock, FocusedWindowSource *windows,
                                         AccessibilityFocusSource *accessibility)
{
    m_clock = &clock;
    m_windows = windows;
    m_recentAccessibleFocuses.clear();
    if (m_accessibility)
        m_accessibility->setFocusHandler({});
    m_accessibility = accessibility;
    for (auto &[path, session] : m_sessions) {
        session.client->setAccessibility(accessibility);
        session.client->setWindowSource(windows);
    }
    if (m_accessibility)
        m_accessibility->setFocusHandler([this](const AccessibleFocus &focus) { onAccessibleFocus(focus); });
}

// Reaches the contexts focused now; one focused a moment later hears of it
// at its focus-in.
void InputMethodServer::Impl::onAccessibleFocus(const AccessibleFocus &focus)
{
    rememberAccessibleFocus(focus);
    ++m_accessibleFocuses;
    const std::optional<qint64> process = activeWindowProcess();
    logs::inputMethodServer().debug(QStringLiteral("accessibleFocus"),
                                    {{QStringLiteral("role"), rawValue(focus.role)},
                                     {QStringLiteral("editable"),
                                      focus.editable ? QString::fromLatin1(*focus.editable ? "true" : "false") : QString()},
                                     {QStringLiteral("process"), QString::number(focus.processId)},
                                     {QStringLiteral("application"), focus.applicationName},
                                     {QStringLiteral("object"), focus.objectPath},
                                     {QStringLiteral("activeWindowProcess"), process ? QString::number(*process) : QString()}});
    for (Engine &engine : m_engines) {
        if (Session *session = focusedSession(engine))
            session->client->accessibleFocusChanged(focus, process);
    }
    // The window of a password field that took the focus may not be the
    // active one yet: look again, so that its text is dropped once it is.
    // (Where its process is unknown, its role alone already counts.) Later
    // focuses of others do not stop the looking.
    if (focus.role == AccessibleRole::passwordText && process && process != focus.processId) {
        if (m_activeWindowRechecksLeft == 0)
            m_activeWindowRecheck = m_scheduler.postAfter(kActiveWindowRecheck, [this] { recheckActiveWindow(); });
        m_activeWindowRechecksLeft = kActiveWindowRechecks;
    }
}

// Each object's newest focus within the lead, in the order they came: a
// context focused a moment later ends up knowing what it would have known
// had it been focused all along.
void InputMethodServer::Impl::rememberAccessibleFocus(const AccessibleFocus &focus)
{
    const std::chrono::nanoseconds now = m_clock->uptime();
    std::erase_if(m_recentAccessibleFocuses, [&focus](const RecentFocus &recent) {
        return recent.focus.processId == focus.processId && recent.focus.busName == focus.busName
               && recent.focus.objectPath == focus.objectPath;
    });
    m_recentAccessibleFocuses.push_back({focus, now});
    while (now - m_recentAccessibleFocuses.front().at > kAccessibleFocusLead)
        m_recentAccessibleFocuses.pop_front();
    // The listener passes on a few dozen focuses a second; beyond the cap a
    // password focus goes last, so that forgetting errs on the side of secrecy.
    if (m_recentAccessibleFocuses.size() > kRecentAccessibleFocuses) {
        const auto forgotten = std::find_if(
            m_recentAccessibleFocuses.begin(), m_recentAccessibleFocuses.end(),
            [](const RecentFocus &recent) { return recent.focus.role != AccessibleRole::passwordText; });
        m_recentAccessibleFocuses.erase(forgotten != m_recentAccessibleFocuses.end() ? forgotten
                                                                                    : m_recentAccessibleFocuses.begin());
    }
}

// The focuses of the lead reach a context focused now, in the order they
// came. Where none came lately and none at all since the context lost the
// focus (a click into a browser's field that has the accessibility focus
// already brings a focus-in but nothing on the bus), the bus's last focus
// still holds: it moves only when the bus says so.
void InputMethodServer::Impl::replayRecentAccessibleFocuses(IbusTextClient &client, bool unmoved)
{
    if (m_recentAccessibleFocuses.empty())
        return;
    const std::chrono::nanoseconds now = m_clock->uptime();
    auto first = std::find_if(m_recentAccessibleFocuses.begin(), m_recentAccessibleFocuses.end(),
                              [now](const RecentFocus &recent) { return now - recent.at <= kAccessibleFocusLead; });
    if (first == m_recentAccessibleFocuses.end() && !unmoved)
        return;
    if (first == m_recentAccessibleFocuses.end())
        first = std::prev(m_recentAccessibleFocuses.end());
    const std::optional<qint64> process = activeWindowProcess();
    for (auto recent = first; recent != m_recentAccessibleFocuses.end(); ++recent)
        client.accessibleFocusChanged(recent->focus, process);
}

void InputMethodServer::Impl::recheckActiveWindow()
{
    const std::optional<qint64> process = activeWindowProcess();
    for (Engine &engine : m_engines) {
        if (Session *session = focusedSession(engine))
            session->client->activeWindowChanged(process);
    }
    if (--m_activeWindowRechecksLeft > 0)
        m_activeWindowRecheck = m_scheduler.postAfter(kActiveWindowRecheck, [this] { recheckActiveWindow(); });
}

std::optional<qint64> InputMethodServer::Impl::activeWindowProcess() const
{
    if (!m_windows)
        return std::nullopt;
    const std::optional<FocusedWindow> window = m_windows->activeWindow();
    return window ? window->processId : std::nullopt;
}

void InputMethodServer::Impl::destroyed(IBusEngine *object)
{
    Engine *engine = engineFor(object);
    if (!engine)
        return;
    unfocus(*engine);
    std::erase_if(m_engines, [object](const Engine &e) { return e.object == object; });
    reportSelection();
}

InputMethodServer::Impl::Engine *InputMethodServer::Impl::engineFor(const IBusEngine *object)
{
    const auto found = std::find_if(m_engines.begin(), m_engines.end(), [object](const Engine &e) { return e.object == object; });
    return found == m_engines.end() ? nullptr : &*found;
}

InputMethodServer::Impl::Engine *InputMethodServer::Impl::engineWithSerial(quint64 serial)
{
    const auto found = std::find_if(m_engines.begin(), m_engines.end(), [serial](const Engine &e) { return e.serial == serial; });
    return found == m_engines.end() ? nullptr : &*found;
}

InputMethodServer::Impl::Session *InputMethodServer::Impl::focusedSession(const Engine &engine)
{
    if (!engine.focusedPath)
        return nullptr;
    const auto found = m_sessions.find(*engine.focusedPath);
    return found == m_sessions.end() ? nullptr : &found->second;
}

InputMethodServer::Impl::Session &InputMethodServer::Impl::sessionFor(const QString &path)
{
    if (const auto found = m_sessions.find(path); found != m_sessions.end())
        return found->second;
    if (m_sessions.size() >= kMaxClients)
        evictOneSession();
    Session &session = m_sessions[path];
    session.client = std::make_unique<IbusTextClient>(path, m_scheduler);
    session.client->setAccessibility(m_accessibility);
    session.client->setWindowSource(m_windows);
    return session;
}

// A context focused without a name (the first engine of a process hears of
// it that way) may be the daemon's own stand-in, which no application types
// into: it gets its controller once its name, a report of its text or a key
// shows that an application is behind it.
void InputMethodServer::Impl::ensureController(Engine &engine, Session &session)
{
    if (session.controller || !m_controllers)
        return;
    session.controller = m_controllers(*session.client);
    updateActivation(engine);
}

void InputMethodServer::Impl::evictOneSession()
{
    auto oldest = m_sessions.end();
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
        if (!isFocusedByAnyEngine(it->first) && (oldest == m_sessions.end() || it->second.lastFocus < oldest->second.lastFocus))
            oldest = it;
    }
    if (oldest != m_sessions.end())
        m_sessions.erase(oldest);
}

bool InputMethodServer::Impl::isFocusedByAnyEngine(const QString &path) const
{
    return std::any_of(m_engines.begin(), m_engines.end(), [&path](const Engine &e) { return e.focusedPath == path; });
}

void InputMethodServer::Impl::reportSelection()
{
    const bool selected = std::any_of(m_engines.begin(), m_engines.end(), [](const Engine &e) { return e.enabled; });
    if (std::exchange(m_selected, selected) == selected)
        return;
    logs::inputMethodServer().info(QStringLiteral("inputSource"),
                                   {{QStringLiteral("selected"), selected ? QStringLiteral("true") : QStringLiteral("false")}});
    if (selectionChanged)
        selectionChanged(selected);
}

void InputMethodServer::Impl::focus(Engine &engine, const QString &path, const char *clientName)
{
    if (engine.focusedPath != path) {
        unfocus(engine);
        Session &session = sessionFor(path);
        session.lastFocus = ++m_focusCount;
        session.client->attach(engine.object, {engine.serial, m_reports}, engine.passed);
        engine.focusedPath = path;
        engine.pressed.clear();
        engine.chordTaken = false;
    }
    Session &session = m_sessions.at(path);
    if (clientName) {
        session.client->setClientName(QString::fromUtf8(clientName));
        // Qt and XIM clients never say which application they belong to;
        // the window that has the focus now does. In a Wayland session it
        // also tells whether the client sits in a native Wayland window.
        const HostIdentifier host = hostIdentifier(QString::fromUtf8(clientName));
        const bool nameless = !host.identifier && (host.toolkit == HostToolkit::qt || host.toolkit == HostToolkit::xim);
        const bool besideWayland = m_windows && m_windows->showsWaylandWindows() && host.toolkit != HostToolkit::gnomeShell;
        if ((nameless || besideWayland) && m_windows)
            session.client->setFocusedWindow(m_windows->activeWindow(), m_windows);
    }
    // GNOME Shell's one context relays every native Wayland application: a
    // focus-in there may be another application's.
    const bool unmoved = session.accessibleFocusesAtFocusOut == m_accessibleFocuses
                         && session.client->hostIdentifier().toolkit != HostToolkit::gnomeShell;
    replayRecentAccessibleFocuses(*session.client, unmoved);
    logs::inputMethodServer().debug(QStringLiteral("inputContext focused"),
                                    {{QStringLiteral("client"), session.client->bundleIdentifier().value_or(QString())}});
    if (clientName)
        ensureController(engine, session);
    updateActivation(engine);
}

void InputMethodServer::Impl::unfocus(Engine &engine)
{
    Session *session = focusedSession(engine);
    engine.focusedPath.reset();
    engine.unplaced.reset();
    engine.pressed.clear();
    engine.chordTaken = false;
    if (!session)
        return;
    session->accessibleFocusesAtFocusOut = m_accessibleFocuses;
    // The controller still reaches its client while it winds down.
    if (std::exchange(session->active, false) && session->controller)
        session->controller->deactivate();
    if (session->client->isAttachedTo(engine.object))
        session->client->detach({engine.serial, m_reports});
}

void InputMethodServer::Impl::updateActivation(Engine &engine)
{
    Session *session = focusedSession(engine);
    if (!session || !session->controller)
        return;
    const bool shouldBeActive = engine.enabled;
    if (session->active == shouldBeActive)
        return;
    session->active = shouldBeActive;
    if (shouldBeActive)
        session->controller->activate();
    else
        session->controller->deactivate();
}

InputMethodServer::InputMethodServer(Scheduler &scheduler, InputControllerFactory controllers)
    : m_impl(std::make_unique<Impl>(scheduler, std::move(controllers)))
{
}

InputMethodServer::~InputMethodServer() = default;

std::expected<void, InputMethodServerError> InputMethodServer::start(const QString &componentName)
{
    return m_impl->start(componentName, nullptr);
}

std::expected<void, InputMethodServerError> InputMethodServer::start(const QString &componentName,
                                                                    InputMethodDaemonConnection connection)
{
    return m_impl->start(componentName, static_cast<IBusBus *>(std::exchange(connection.m_bus, nullptr)));
}

InputMethodDaemonConnection InputMethodDaemonConnection::begin()
{
    ibus_init();
    InputMethodDaemonConnection connection;
    connection.m_bus = ibus_bus_new_async();
    return connection;
}

InputMethodDaemonConnection::InputMethodDaemonConnection(InputMethodDaemonConnection &&other) noexcept
    : m_bus(std::exchange(other.m_bus, nullptr))
{
}

InputMethodDaemonConnection &InputMethodDaemonConnection::operator=(InputMethodDaemonConnection &&other) noexcept
{
    std::swap(m_bus, other.m_bus);
    return *this;
}

InputMethodDaemonConnection::~InputMethodDaemonConnection()
{
    if (m_bus)
        g_object_unref(m_bus);
}

void InputMethodServer::setDisconnectedHandler(std::function<void()> handler)
{
    m_impl->disconnected = std::move(handler);
}

void InputMethodServer::setSelectionHandler(std::function<void(bool selected)> handler)
{
    m_impl->selectionChanged = std::move(handler);
}

void InputMethodServer::setDesktop(const Clock &clock, FocusedWindowSource *windows,
                                   AccessibilityFocusSource *accessibility)
{
    m_impl->setDesktop(clock, windows, accessibility);
}

int serveInputMethod(QCoreApplication &application, Scheduler &scheduler, const QString &componentName,
                     InputControllerFactory controllers, std::function<void(bool selected)> selectionChanged,
                     std::function<void()> giveBack, InputMethodDaemonConnection connection)
{
    // A quit lock let go (a job or a window of Qt's) would end the loop at
    // once: only the daemon and the signals end it.
    QCoreApplication::setQuitLockEnabled(false);
    EndSignals endSignals([] { QCoreApplication::quit(); });
    // Made before the server, which leaves them last.
    const SystemClock clock;
    X11FocusedWindows windows({}, &scheduler);
    AtspiFocusListener accessibility;
    std::optional<InputMethodServer> server(std::in_place, scheduler, std::move(controllers));
    server->setSelectionHandler(std::move(selectionChanged));
    server->setDesktop(clock, &windows, &accessibility);
    bool givenBack = false;
    const auto giveBackOnce = [&givenBack, &giveBack] {
        if (!std::exchange(givenBack, true))
            giveBack();
    };
    const auto started = server->start(componentName, std::move(connection));
    if (!started) {
        logs::inputMethodServer().log(LogLevel::fault, QStringLiteral("Unable to start the Quillvane InputMethodKit server"),
                                      {{QStringLiteral("reason"), rawValue(started.error())}});
        server.reset();
        giveBackOnce();
        return 1;
    }
    server->setDisconnectedHandler([] { QCoreApplication::quit(); });
    // Qt's X11 platform ends the process with exit() once its connection
    // finds the display gone, whatever it logs then: the same end runs first.
    const EndedByExit endedByExit([&giveBackOnce, &endSignals] {
        giveBackOnce();
        endSignals.stop();
        // What was logged goes out before exit() destroys what writes it.
        setLogSink(nullptr);
    });
    const int status = application.exec();
    // The daemon is let go first.
    server.reset();
    giveBackOnce();
    return status;
}

} // namespace quill
