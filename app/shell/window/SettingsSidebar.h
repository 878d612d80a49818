#pragma once

#include "app/shell/model/MacCopy.h"
#include "app/shell/model/MacSettingsSection.h"
#include "app/shell/model/SettingsBinding.h"
#include "app/shell/settingsview/VersionFooter.h"
#include "platform/symbols/SymbolRegistry.h"

#include <QAbstractButton>
#include <QWidget>

class QLabel;
class QListWidget;

namespace quill {

class StatusDot;

// The sidebar's footer: the program's version and build, and while an update
// is available a second line and a red dot. Clicking anywhere on it selects
// the overview. It is no stop of Tab; a screen reader reads its name.
class VersionFooterButton : public QAbstractButton {
public:
    explicit VersionFooterButton(QWidget *parent = nullptr);

    void setFooter(const VersionFooter &footer);
    const VersionFooter &footer() const { return m_footer; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VersionFooter m_footer;
    QLabel *m_version;
    QLabel *m_update;
    StatusDot *m_dot;
};

// The window's left pane: one row per sidebar section (symbol and title, and
// a red dot on the overview row while an update is available), a divider and
// the version footer. It shows and writes the window's selection; a section
// without a row (the replacement diagnostics) becomes the overview when the
// list comes into view. The selected row is the list's current one only while
// the list has the focus: Qt tells a screen reader that a list's current row
// has the focus, wherever the focus is.
class SettingsSidebar : public QWidget {
public:
    static constexpr int kWidth = 220;

    SettingsSidebar(SettingsBinding<MacSettingsSection> &selection, QWidget *parent = nullptr);

    // Titles and footer texts in `copy`'s language.
    void setCopy(const MacCopy &copy);
    void setUpdateAvailable(bool available);
    void setVersion(const QString &version, const QString &build);

    QListWidget *list() const { return m_list; }
    // The rows' symbol images, as their next paint asks for them.
    QList<SymbolImageRequest> symbolRequests() const;
    VersionFooterButton *footerButton() const { return m_footer; }

protected:
    void showEvent(QShowEvent *event) override;
    // The list's focus coming and going.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relabel();
    void showSelection();

    SettingsBinding<MacSettingsSection> &m_selection;
    std::optional<MacCopy> m_copy;
    bool m_updateAvailable = false;
    QString m_version = QStringLiteral("—");
    QString m_build = QStringLiteral("—");
    QListWidget *m_list;
    VersionFooterButton *m_footer;
};

} // namespace quill
