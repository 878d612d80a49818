#pragma once

#include <QWidget>

#include <functional>

namespace quill {

class BrandButton;

// A status line with an explanation and a button that leads to where the
// matter is settled: the status symbol (green check mark or orange
// exclamation mark), the title over the wrapping detail, at least 12 of
// space, and the button, which calls `open`. The rows' buttons all say
// `openTitle`; a screen reader reads each by its `openName`, which names
// where it leads, and the detail.
class SettingsStatusNavigationRow : public QWidget {
public:
    SettingsStatusNavigationRow(const QString &title, const QString &detail, bool isOK, const QString &openTitle,
                                const QString &openName, std::function<void()> open, QWidget *parent = nullptr);

    BrandButton *openButton() const { return m_button; }

private:
    BrandButton *m_button;
};

} // namespace quill
