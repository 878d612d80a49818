#pragma once

// IBus before Qt: GLib's headers use names that Qt defines as macros.
#include <ibus.h>

#include <QRect>
#include <QStringList>

namespace quill::test {

// The IBus panel of a private daemon, in place of the desktop's (one per
// daemon: the name stays taken until its connection ends): it takes the
// panel's bus name on the connection it is given, records the focused context's
// cursor location and lookup table as the daemon sends them (hiding the table
// when the context loses the focus, as the desktop's panel does), and clicks
// entries as a user would.
class IbusTestPanel {
public:
    // `connection` comes from PrivateIbusDaemon::connect; the panel takes a
    // reference of its own.
    explicit IbusTestPanel(GDBusConnection *connection);
    ~IbusTestPanel();
    IbusTestPanel(const IbusTestPanel &) = delete;
    IbusTestPanel &operator=(const IbusTestPanel &) = delete;

    // The panel owns its bus name, so the daemon sends it what it draws.
    bool isValid() const { return m_panel != nullptr; }

    QRect cursorLocation() const { return m_cursorLocation; }
    bool isLookupTableVisible() const { return m_lookupTableVisible; }
    const QStringList &candidates() const { return m_candidates; }
    const QStringList &labels() const { return m_labels; }
    int cursorPosition() const { return m_cursorPosition; }
    int lookupTableUpdates() const { return m_lookupTableUpdates; }

    // A left click on the entry at `index` of the shown page.
    void clickCandidate(guint index);

private:
    static void onCursorLocation(IBusPanelService *, gint x, gint y, gint w, gint h, gpointer self);
    static void onUpdateLookupTable(IBusPanelService *, IBusLookupTable *table, gboolean visible, gpointer self);
    static void onHideLookupTable(IBusPanelService *, gpointer self);
    static void onShowLookupTable(IBusPanelService *, gpointer self);
    static void onFocusOut(IBusPanelService *, const gchar *path, gpointer self);

    GDBusConnection *m_connection;
    IBusPanelService *m_panel = nullptr;
    QRect m_cursorLocation;
    bool m_lookupTableVisible = false;
    QStringList m_candidates;
    QStringList m_labels;
    int m_cursorPosition = -1;
    int m_lookupTableUpdates = 0;
};

} // namespace quill::test
