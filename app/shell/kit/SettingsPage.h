#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace quill {

class SettingsPageHeader;

// The frame of every settings page: the page header above the page's
// groups, inside a frameless scroll area that fills the detail pane and
// scrolls vertically only. Groups are added top to bottom, inset 28 at the
// sides, and stay at the top when the page is shorter than the pane.
class SettingsPage : public QScrollArea {
public:
    SettingsPage(const QString &title, const QString &subtitle, QWidget *parent = nullptr);
    // A page without the header, for one that shows its own.
    explicit SettingsPage(QWidget *parent = nullptr);

    // Null on a page without one.
    SettingsPageHeader *header() const { return m_header; }
    void addGroup(QWidget *group);
    // Out of the page's layout; the group stays the caller's.
    void removeGroup(QWidget *group);

private:
    SettingsPage(SettingsPageHeader *header, QWidget *parent);

    SettingsPageHeader *m_header;
    QVBoxLayout *m_groups;
};

} // namespace quill
