/*
 * Claims the panel's bus name on the given connection and from then on keeps the latest state the
 * daemon pushes. The constructor either ends with the name owned and the handlers connected, or
 * leaves m_panel null. The signal handlers overwrite plain fields that the getters read, so a test
 * sees new values only after the GLib main loop has run. Clicks go the other way, out through the
 * same service object.
 */
#include "IbusTestPanel.h"

#include <QString>

namespace quill::test {

namespace {

// A null text, or one without a string, becomes an empty string.
QString textOf(IBusText *text)
{
    const gchar *utf8 = text ? ibus_text_get_text(text) : nullptr;
    return QString::fromUtf8(utf8 ? utf8 : "");
}

} // namespace

IbusTestPanel::IbusTestPanel(GDBusConnection *connection) : m_connection(G_DBUS_CONNECTION(g_object_ref(connection)))
{
    // The service object first, so that the daemon finds it once the name is ours.
    IBusPanelService *panel = ibus_panel_service_new(m_connection);
    // The daemon is the bus and answers this call itself.
    GVariant *reply = g_dbus_connection_call_sync(
        m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", IBUS_SERVICE_PANEL, 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        nullptr);
    // Stays 0 when the call fails, which is not the primary-owner answer, so a failed call and a
    // refused name end the same way.
    guint32 answer = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &answer);
        g_variant_unref(reply);
    }
    if (answer != IBUS_BUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        ibus_object_destroy(IBUS_OBJECT(panel));
        g_object_unref(panel);
        return;
    }
    m_panel = panel;
    g_signal_connect(m_panel, "set-cursor-location", G_CALLBACK(onCursorLocation), this);
    g_signal_connect(m_panel, "update-lookup-table", G_CALLBACK(onUpdateLookupTable), this);
    g_signal_connect(m_panel, "hide-lookup-table", G_CALLBACK(onHideLookupTable), this);
    g_signal_connect(m_panel, "show-lookup-table", G_CALLBACK(onShowLookupTable), this);
    g_signal_connect(m_panel, "focus-out", G_CALLBACK(onFocusOut), this);
}

IbusTestPanel::~IbusTestPanel()
{
    if (m_panel) {
        // All handlers were connected with this as their data, so one call drops them before the
        // service is destroyed.
        g_signal_handlers_disconnect_by_data(m_panel, this);
        ibus_object_destroy(IBUS_OBJECT(m_panel));
        g_object_unref(m_panel);
    }
    g_object_unref(m_connection);
}

void IbusTestPanel::clickCandidate(guint index)
{
    // Button 1 with state 0 is a left click without modifiers.
    ibus_panel_service_candidate_clicked(m_panel, index, 1, 0);
}

void IbusTestPanel::onCursorLocation(IBusPanelService *, gint x, gint y, gint w, gint h, gpointer self)
{
    static_cast<IbusTestPanel *>(self)->m_cursorLocation = QRect(x, y, w, h);
}

void IbusTestPanel::onUpdateLookupTable(IBusPanelService *, IBusLookupTable *table, gboolean visible, gpointer self)
{
    auto *panel = static_cast<IbusTestPanel *>(self);
    // Both lists are rebuilt in one pass, so entry i of one belongs to entry i of the other; a
    // candidate without a label gets an empty one.
    panel->m_candidates.clear();
    panel->m_labels.clear();
    const guint count = ibus_lookup_table_get_number_of_candidates(table);
    for (guint i = 0; i < count; ++i) {
        panel->m_candidates.append(textOf(ibus_lookup_table_get_candidate(table, i)));
        panel->m_labels.append(textOf(ibus_lookup_table_get_label(table, i)));
    }
    panel->m_cursorPosition = int(ibus_lookup_table_get_cursor_pos(table));
    panel->m_lookupTableVisible = visible;
    ++panel->m_lookupTableUpdates;
}

void IbusTestPanel::onHideLookupTable(IBusPanelService *, gpointer self)
{
    // Only the flag changes: the last candidates stay readable and the update count does not move.
    static_cast<IbusTestPanel *>(self)->m_lookupTableVisible = false;
}

void IbusTestPanel::onShowLookupTable(IBusPanelService *, gpointer self)
{
    static_cast<IbusTestPanel *>(self)->m_lookupTableVisible = true;
}

void IbusTestPanel::onFocusOut(IBusPanelService *, const gchar *, gpointer self)
{
    static_cast<IbusTestPanel *>(self)->m_lookupTableVisible = false;
}

} // namespace quill::test
