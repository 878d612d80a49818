#pragma once

#include "app/setup/model/ReplacementDebugPageModel.h"
#include "app/shell/model/MacCopy.h"

#include <QList>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QLabel;

namespace quill {

class SettingsPage;
class ToggleSwitch;

// The replacement diagnostics page: the recording switch, the application
// profiles with their policy pickers, the local history and Clear. Reads the
// store every second while shown; only the lists are drawn anew, and only
// when what they show changed, so the add field and an open picker stay.
class ReplacementDebugSettingsView final : public QWidget {
public:
    ReplacementDebugSettingsView(MacCopy copy, ReplacementDebugStore store, Scheduler &scheduler,
                                 QWidget *parent = nullptr);

    ReplacementDebugPageModel &model() { return m_model; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void modelChanged();
    void drawLists();
    QWidget *profileRow(const ReplacementDebugHostProfile &profile);
    QWidget *historyRow(const ReplacementDebugEvent &event);
    QWidget *textBox(const std::optional<QString> &input, const std::optional<QString> &output, int maxLines);
    QWidget *statusBadge(ReplacementDebugStatus status);

    MacCopy m_copy;
    ReplacementDebugPageModel m_model;
    SettingsPage *m_page;
    ToggleSwitch *m_switch;
    QLineEdit *m_field;
    QPushButton *m_add;
    QLabel *m_historyCount;
    QVBoxLayout *m_profiles;
    QVBoxLayout *m_history;
    // What the lists show now.
    QList<ReplacementDebugHostProfile> m_drawnProfiles;
    QList<ReplacementDebugEvent> m_drawnHistory;
    QList<bool> m_drawnExpansion;
    bool m_drawn = false;
};

} // namespace quill
