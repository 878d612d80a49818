/*
 * Plays an application to the IBus daemon: it opens an input context on the given connection,
 * sends it focus, keys and reports, and keeps a document of its own. What the engine sends back
 * arrives as signals, whose handlers record it and then change the document as a text field would.
 * Signals and asynchronous answers are delivered only while the GLib main loop runs, so the
 * document can lag behind the engine until the loop has been run. Text goes to the engine only
 * after it has asked for it once; from then on key presses, new documents and further requests
 * each report the current state.
 */
#include "IbusTestClient.h"

#include "tests/support/ime/ibus/PrivateIbusDaemon.h"

#include <QHash>

namespace quill::test {

namespace {

// Long enough for a commit sent right after the keys to land first.
constexpr guint kQueuedKeyDelayMs = 30;
// How long a call waits for its answer: only a hang's bound, for an engine
// under the sanitizers on a busy machine (the daemon itself gives an engine
// 15 s).
constexpr int kCallTimeoutMs = 20'000;

// Blocks without running the main loop. Errors are dropped and show only as a null result; a reply
// that isn't null belongs to the caller, who must unref it.
GVariant *callIbus(GDBusConnection *connection, const char *method, GVariant *parameters, const char *replyType)
{
    return g_dbus_connection_call_sync(connection, IBUS_SERVICE_IBUS, IBUS_PATH_IBUS, IBUS_INTERFACE_IBUS, method,
                                       parameters, replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
}

} // namespace

// The client's name decides how positions are counted in reports: UTF-16 units for Qt, UTF-8 bytes
// for GNOME Shell, code points otherwise. If the daemon gives no context, m_context stays null and
// path() is empty.
IbusTestClient::IbusTestClient(GDBusConnection *connection, const QString &clientName, guint capabilities)
    : m_connection(G_DBUS_CONNECTION(g_object_ref(connection))),
      m_unit(hostIdentifier(clientName).toolkit == HostToolkit::qt ? PositionUnit::utf16 : PositionUnit::codePoints),
      m_reportsBytes(hostIdentifier(clientName).toolkit == HostToolkit::gnomeShell)
{
    GVariant *reply = callIbus(m_connection, "CreateInputContext", g_variant_new("(s)", clientName.toUtf8().constData()), "(o)");
    if (!reply)
        return;
    const gchar *path = nullptr;
    // "&o" borrows the path from the reply, so the reply may be released only after the context
    // has been made from it.
    g_variant_get(reply, "(&o)", &path);
    m_context = ibus_input_context_new(path, m_connection, nullptr, nullptr);
    g_variant_unref(reply);
    if (!m_context)
        return;
    g_signal_connect(m_context, "commit-text", G_CALLBACK(onCommit), this);
    g_signal_connect(m_context, "delete-surrounding-text", G_CALLBACK(onDelete), this);
    g_signal_connect(m_context, "forward-key-event", G_CALLBACK(onForward), this);
    g_signal_connect(m_context, "require-surrounding-text", G_CALLBACK(onRequireSurrounding), this);
    setCapabilities(capabilities);
}

IbusTestClient::~IbusTestClient()
{
    // The timer holds a bare pointer to this object and would fire on freed memory if it outlived
    // it.
    if (m_queuedKeySource)
        g_source_remove(m_queuedKeySource);
    if (m_context) {
        // The handlers hold the same bare pointer, and the proxy can outlive our reference to it,
        // so they go first.
        g_signal_handlers_disconnect_by_data(m_context, this);
        ibus_proxy_destroy(IBUS_PROXY(m_context));
        g_object_unref(m_context);
    }
    g_object_unref(m_connection);
}

QString IbusTestClient::path() const
{
    return m_context ? QString::fromUtf8(g_dbus_proxy_get_object_path(G_DBUS_PROXY(m_context))) : QString();
}

// Asynchronous: the engine may live in this very process and must be able to
// answer the daemon while we wait.
bool IbusTestClient::selectEngine(const QString &engineName)
{
    // The daemon answers once the engine's process has started and made the
    // engine: under the sanitizers on a busy machine that can take seconds.
    constexpr std::chrono::seconds kEngineStart(30);
    // Empty until the daemon answers, then false for an error and true for a reply of any content.
    std::optional<bool> selected;
    g_dbus_connection_call(
        m_connection, IBUS_SERVICE_IBUS, IBUS_PATH_IBUS, IBUS_INTERFACE_IBUS, "SetGlobalEngine",
        g_variant_new("(s)", engineName.toUtf8().constData()), nullptr, G_DBUS_CALL_FLAGS_NONE,
        int(std::chrono::milliseconds(kEngineStart).count()), nullptr,
        [](GObject *connection, GAsyncResult *result, gpointer data) {
            GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, nullptr);
            *static_cast<std::optional<bool> *>(data) = reply != nullptr;
            if (reply)
                g_variant_unref(reply);
        },
        &selected);
    spinUntil([&selected] { return selected.has_value(); }, kEngineStart);
    return selected.value_or(false);
}

void IbusTestClient::focusIn()
{
    ibus_input_context_focus_in(m_context);
}

void IbusTestClient::focusOut()
{
    ibus_input_context_focus_out(m_context);
}

void IbusTestClient::reset()
{
    ibus_input_context_reset(m_context);
}

void IbusTestClient::setCapabilities(guint capabilities)
{
    ibus_input_context_set_capabilities(m_context, capabilities);
}

void IbusTestClient::setCursorLocation(QRect rect)
{
    ibus_input_context_set_cursor_location(m_context, rect.x(), rect.y(), rect.width(), rect.height());
}

void IbusTestClient::setContentType(guint purpose, guint hints)
{
    ibus_input_context_set_content_type(m_context, purpose, hints);
}

// The positions are UTF-16 offsets whatever unit the reports use. Without an anchor it falls on
// the cursor, which means no selection.
void IbusTestClient::setDocument(const QString &text, qint64 cursor, std::optional<qint64> anchor)
{
    m_document = SurroundingText::fromUtf16(text, cursor, anchor.value_or(cursor), m_unit);
    report();
}

// The main loop runs during the wait, so commits and deletions the engine sends for this key may
// already have changed the document on return. Empty means no answer in time; a call that failed
// counts as not handled.
std::optional<bool> IbusTestClient::processKey(guint keyval, guint keycode, guint state)
{
    struct Answer {
        bool arrived = false;
        bool handled = false;
    } answer;
    ibus_input_context_process_key_event_async(
        m_context, keyval, keycode, state, kCallTimeoutMs, nullptr,
        [](GObject *context, GAsyncResult *result, gpointer data) {
            auto *answer = static_cast<Answer *>(data);
            answer->handled = ibus_input_context_process_key_event_async_finish(IBUS_INPUT_CONTEXT(context), result, nullptr);
            answer->arrived = true;
        },
        &answer);
    if (!spinUntil([&answer] { return answer.arrived; }, std::chrono::milliseconds(kCallTimeoutMs)))
        return std::nullopt;
    return answer.handled;
}

// Unlike processKey(), this runs no main loop: signals sent for the key stay undelivered until the
// loop next runs, and an engine served by this thread's loop could not answer. A failed call gives
// an empty result here, not false.
std::optional<bool> IbusTestClient::processKeySync(guint keyval, guint keycode, guint state)
{
    GVariant *reply = g_dbus_proxy_call_sync(G_DBUS_PROXY(m_context), "ProcessKeyEvent",
                                             g_variant_new("(uuu)", keyval, keycode, state), G_DBUS_CALL_FLAGS_NONE,
                                             kCallTimeoutMs, nullptr, nullptr);
    if (!reply)
        return std::nullopt;
    gboolean handled = FALSE;
    g_variant_get(reply, "(b)", &handled);
    g_variant_unref(reply);
    return handled != FALSE;
}

// Only the answer to the press counts. Unlike press(), this neither reports the text nor inserts a
// refused character.
std::optional<bool> IbusTestClient::typeKey(guint keyval, guint keycode)
{
    const std::optional<bool> pressed = processKey(keyval, keycode, 0);
    processKey(keyval, keycode, IBUS_RELEASE_MASK);
    return pressed;
}

std::optional<bool> IbusTestClient::press(guint keyval, guint keycode, guint state)
{
    // Reported before the key, so the engine sees the field as it was without that key's
    // character.
    report();
    const std::optional<bool> pressed = processKey(keyval, keycode, state);
    processKey(keyval, keycode, state | IBUS_RELEASE_MASK);
    const gunichar character = ibus_keyval_to_unicode(keyval);
    // Only a definite refusal inserts the character; an unanswered key does not. A refused "a"
    // lands in the document, but with Control or Alt held it doesn't. The change goes unreported
    // until the next report.
    if (pressed == false && m_document && character >= 0x20 && !(state & (IBUS_CONTROL_MASK | IBUS_MOD1_MASK)))
        m_document = m_document->afterCommit(QString::fromUcs4(reinterpret_cast<const char32_t *>(&character), 1));
    return pressed;
}

int IbusTestClient::type(const QString &text)
{
    // Evdev key codes, as IBus passes them on.
    static const QHash<QChar, guint> keycodes{
        {u'q', 16}, {u'w', 17}, {u'e', 18}, {u'r', 19}, {u't', 20}, {u'y', 21}, {u'u', 22}, {u'i', 23}, {u'o', 24},
        {u'p', 25}, {u'a', 30}, {u's', 31}, {u'd', 32}, {u'f', 33}, {u'g', 34}, {u'h', 35}, {u'j', 36}, {u'k', 37},
        {u'l', 38}, {u'z', 44}, {u'x', 45}, {u'c', 46}, {u'v', 47}, {u'b', 48}, {u'n', 49}, {u'm', 50}, {u' ', 57},
    };
    int taken = 0;
    for (const QChar c : text) {
        // A key without an answer counts as taken, since an empty optional differs from false.
        // Characters outside the table go out with key code 0. If "a" is handled and "b" refused,
        // type("ab") returns 1 and the field itself inserts "b".
        if (press(c == u' ' ? IBUS_KEY_space : c.unicode(), keycodes.value(c)) != false)
            ++taken;
    }
    return taken;
}

// The document and the count of requests stay, so the field goes on reporting as before.
void IbusTestClient::clearReceived()
{
    m_commits.clear();
    m_deletions.clear();
    m_forwardedKeys.clear();
}

void IbusTestClient::onCommit(IBusInputContext *, IBusText *text, gpointer self)
{
    auto *client = static_cast<IbusTestClient *>(self);
    const QString committed = QString::fromUtf8(ibus_text_get_text(text));
    client->m_commits.append(committed);
    if (client->m_document)
        client->m_document = client->m_document->afterCommit(committed);
}

void IbusTestClient::onDelete(IBusInputContext *, gint offset, guint count, gpointer self)
{
    auto *client = static_cast<IbusTestClient *>(self);
    // Recorded even when the field is set to ignore deletions, so a test can still see what was
    // asked. The offset counts from the caret: {-1, 1} is the character before it.
    client->m_deletions.append({offset, count});
    if (client->m_document && client->m_appliesDeletions)
        client->m_document = client->m_document->afterDeletion({offset, count});
}

void IbusTestClient::onForward(IBusInputContext *, guint keyval, guint keycode, guint state, gpointer self)
{
    auto *client = static_cast<IbusTestClient *>(self);
    client->m_forwardedKeys.append({keyval, keycode, state});
    // Press and release are both forwarded; acting on the press alone deletes once per pair.
    const bool isBackSpacePress = keyval == IBUS_KEY_BackSpace && !(state & IBUS_RELEASE_MASK);
    if (!client->m_appliesForwardedKeys || !isBackSpacePress)
        return;
    if (!client->m_queuesForwardedKeys) {
        client->applyBackSpace();
        return;
    }
    ++client->m_queuedKeys;
    // The first key starts the timer and later ones only join the count: keys at 0 and 20 ms are
    // both applied at about 30 ms.
    if (!client->m_queuedKeySource)
        client->m_queuedKeySource = g_timeout_add(kQueuedKeyDelayMs, applyQueuedKey, client);
}

gboolean IbusTestClient::applyQueuedKey(gpointer self)
{
    auto *client = static_cast<IbusTestClient *>(self);
    // Returning G_SOURCE_REMOVE ends this source, so its id must not be left for the destructor to
    // remove.
    client->m_queuedKeySource = 0;
    for (; client->m_queuedKeys > 0; --client->m_queuedKeys) {
        client->applyBackSpace();
        ibus_input_context_reset(client->m_context);
    }
    return G_SOURCE_REMOVE;
}

void IbusTestClient::applyBackSpace()
{
    if (m_document && m_document->cursor() > 0)
        m_document = m_document->afterDeletion({-1, 1});
}

void IbusTestClient::onRequireSurrounding(IBusInputContext *, gpointer self)
{
    auto *client = static_cast<IbusTestClient *>(self);
    // Counted before reporting, because report() stays silent while the count is zero; the first
    // request is thus answered too.
    ++client->m_surroundingRequests;
    client->report();
}

// Sent as a plain call: libibus's own setter drops a report equal to the one
// before, and this field answers every request.
void IbusTestClient::report()
{
    if (!m_document || m_surroundingRequests == 0 || !m_reportsText)
        return;
    ++m_reports;
    IBusText *ibusText = IBUS_TEXT(g_object_ref_sink(ibus_text_new_from_string(m_document->text().toUtf8().constData())));
    GVariant *text = ibus_serializable_serialize(IBUS_SERIALIZABLE(ibusText));
    g_object_unref(ibusText);
    // The document's offsets are UTF-16. With the caret after "é😀" that is 3, sent as 3 to count
    // UTF-16 units, 2 for code points or 6 for bytes.
    const auto position = [this](qint64 utf16) {
        const QString before = m_document->text().left(utf16);
        if (m_reportsBytes)
            return guint(before.toUtf8().size());
        return m_unit == PositionUnit::utf16 ? guint(utf16) : guint(before.toUcs4().size());
    };
    // The reply isn't waited for. Messages on one connection keep their order, so a key sent next
    // reaches the daemon after this report.
    g_dbus_proxy_call(G_DBUS_PROXY(m_context), "SetSurroundingText",
                      g_variant_new("(vuu)", text, position(m_document->cursor()), position(m_document->anchor())),
                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

} // namespace quill::test
