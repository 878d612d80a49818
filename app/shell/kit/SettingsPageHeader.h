#pragma once

#include <QWidget>

class QLabel;

namespace quill {

// The top of a settings page: the title (title 2, semibold) above the
// subtitle in the secondary colour, across the page width, inset 28 at the
// sides, 24 above and 14 below.
class SettingsPageHeader : public QWidget {
public:
    SettingsPageHeader(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }

private:
    QLabel *m_title;
    QLabel *m_subtitle;
};

} // namespace quill
