#pragma once

#include "app/shell/kit/BrandPalette.h"
#include "app/shell/model/MacSetupProgressState.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace quill {

// The button a situation offers.
struct SituationAction {
    QString title;
    bool prominent = false;
    std::function<void()> run;
    bool enabled = true;
};

// One step of the progress row: its title and where it stands.
struct SituationStep {
    QString title;
    MacSetupProgressState state = MacSetupProgressState::pending;
};

// The overview's summary of the setup: a short status word (after a dot of
// the tint, when there is one), a title, a message, a row of numbered
// progress steps and a button, with a bordered one for another way beside
// it. An empty progress list shows no row and no gap; without an action
// there is no button and no gap.
class SituationSection : public QWidget {
public:
    SituationSection(const QString &eyebrow, std::optional<ThemeColor> tint, const QString &title,
                     const QString &message, const QList<SituationStep> &progress,
                     std::optional<SituationAction> action, std::optional<SituationAction> alternative = std::nullopt,
                     QWidget *parent = nullptr);

    // Adds `widget` under everything else (the button included).
    void addFooter(QWidget *widget);

    // The label under step `index` (from 0): a check mark once done, else the
    // step's number from 1 with at least two digits ("03", "10", "100").
    static QString stepLabel(qsizetype index, MacSetupProgressState state);
    static ThemeColor barColor(MacSetupProgressState state);
    static ThemeColor stepLabelColor(MacSetupProgressState state);
    static ThemeColor stepTitleColor(MacSetupProgressState state);
};

} // namespace quill
