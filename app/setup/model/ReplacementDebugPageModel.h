#pragma once

#include "app/setup/model/ReplacementDebugStore.h"
#include "app/shell/model/MacCopy.h"
#include "platform/clock/Scheduler.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <optional>

namespace quill {

// The replacement diagnostics page below its widget: the recording switch,
// the profiles and the history as the store holds them, the add field and
// the expanded rows. While shown (`appear` until `disappear`) it reads the
// store again every second on the scheduler; every action but expanding a
// row ends with a reload. `changed` follows every change of what it shows.
class ReplacementDebugPageModel final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRefreshInterval{1000};

    // Loads both lists once; nothing is written.
    ReplacementDebugPageModel(ReplacementDebugStore store, Scheduler &scheduler, QObject *parent = nullptr);
    ~ReplacementDebugPageModel() override;

    bool diagnosticsEnabled() const { return m_diagnosticsEnabled; }
    const QList<ReplacementDebugHostProfile> &profiles() const { return m_profiles; }
    const QList<ReplacementDebugEvent> &history() const { return m_history; }
    const QString &newBundleIdentifier() const { return m_newBundleIdentifier; }
    bool isExpanded(const QUuid &id) const { return m_expandedHistoryIDs.contains(id); }
    // The add button is usable only with something besides blanks in the field.
    bool canAddBundle() const;

    void appear();
    void disappear();
    void reload();
    // The switch: whatever is asked, recording is stored off and shown off.
    void setDiagnosticsEnabled(bool enabled);
    void setNewBundleIdentifier(const QString &text);
    void addBundle();
    void chooseOverride(const QString &bundleIdentifier, ReplacementDebugOverride policy);
    void toggleExpansion(const QUuid &id);
    void clear();

Q_SIGNALS:
    void changed();

private:
    void scheduleTick();

    ReplacementDebugStore m_store;
    Scheduler &m_scheduler;
    bool m_diagnosticsEnabled = false;
    QList<ReplacementDebugHostProfile> m_profiles;
    QList<ReplacementDebugEvent> m_history;
    QString m_newBundleIdentifier;
    QSet<QUuid> m_expandedHistoryIDs;
    ScheduledWork m_tick;
    bool m_shown = false;
};

// ---- texts of the page, in the language `copy` picks ----

QString statusText(ReplacementDebugStatus status, const MacCopy &copy);
QString pathText(ReplacementDebugPath path, const MacCopy &copy);
QString overrideText(ReplacementDebugOverride policy, const MacCopy &copy);
// A full input or output text: "(none)" without one, "(empty string)" for "".
QString displayText(const std::optional<QString> &text, const MacCopy &copy);
// The one-line summary of a collapsed history row.
QString previewText(const ReplacementDebugEvent &event, const MacCopy &copy);
// A counter in the locale's digits and grouping.
QString countText(qint64 count, const QLocale &locale);
// The failed and ambiguous counters together, exact also past 64 bits.
QString failedOrAmbiguousText(const ReplacementDebugHostProfile &profile, const QLocale &locale);

} // namespace quill
