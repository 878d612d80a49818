#include "IbusCandidateWindow.h"

#include <algorithm>

namespace quill {

IbusCandidateWindow::~IbusCandidateWindow()
{
    if (m_shown && m_engine)
        ibus_engine_hide_lookup_table(m_engine);
}

bool IbusCandidateWindow::show(const QStringList &entries, int highlighted)
{
    if (!m_engine || entries.isEmpty())
        return false;
    // One page holds every entry, so an entry's index on the page is its index.
    IBusLookupTable *table = ibus_lookup_table_new(guint(entries.size()), 0, TRUE, FALSE);
    ibus_lookup_table_set_orientation(table, IBUS_ORIENTATION_VERTICAL);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        ibus_lookup_table_append_candidate(table, ibus_text_new_from_string(entries[i].toUtf8().constData()));
        ibus_lookup_table_append_label(table, ibus_text_new_from_string(QByteArray::number(i + 1).constData()));
    }
    ibus_lookup_table_set_cursor_pos(table, guint(std::clamp(highlighted, 0, int(entries.size()) - 1)));
    ibus_engine_update_lookup_table(m_engine, table, TRUE);
    m_shown = true;
    return true;
}

void IbusCandidateWindow::hide()
{
    if (m_shown && m_engine)
        ibus_engine_hide_lookup_table(m_engine);
    m_shown = false;
}

void IbusCandidateWindow::setHandlers(std::function<void(int)> clicked, std::function<void()> focusLost)
{
    m_clicked = std::move(clicked);
    m_focusLost = std::move(focusLost);
}

void IbusCandidateWindow::detach()
{
    // The list belongs to the field that had the focus: take it down while
    // the engine still reaches that field.
    hide();
    m_engine = nullptr;
    if (m_focusLost)
        m_focusLost();
}

void IbusCandidateWindow::candidateClicked(guint index)
{
    if (m_shown && m_clicked)
        m_clicked(int(index));
}

} // namespace quill
