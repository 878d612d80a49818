#include "SettingsPage.h"

#include "app/shell/kit/SettingsPageHeader.h"

#include <QVBoxLayout>

namespace quill {

SettingsPage::SettingsPage(const QString &title, const QString &subtitle, QWidget *parent)
    : SettingsPage(new SettingsPageHeader(title, subtitle), parent)
{
}

SettingsPage::SettingsPage(QWidget *parent) : SettingsPage(nullptr, parent) {}

SettingsPage::SettingsPage(SettingsPageHeader *header, QWidget *parent)
    : QScrollArea(parent), m_header(header), m_groups(new QVBoxLayout)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No stop of Tab's own, where it would show nothing: the page scrolls to
    // the control Tab reaches, and the keys that scroll it (Page Up and Down)
    // come up to it from any control that leaves them.
    setFocusPolicy(Qt::NoFocus);
    // The window's background shows through.
    viewport()->setAutoFillBackground(false);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_header)
        layout->addWidget(m_header);
    m_groups->setContentsMargins(28, 0, 28, 28);
    m_groups->setSpacing(0);
    layout->addLayout(m_groups);
    layout->addStretch(1);
    setWidget(content);
}

void SettingsPage::addGroup(QWidget *group)
{
    m_groups->addWidget(group);
}

void SettingsPage::removeGroup(QWidget *group)
{
    m_groups->removeWidget(group);
}

} // namespace quill
