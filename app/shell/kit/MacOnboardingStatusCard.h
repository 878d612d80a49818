#pragma once

#include "app/shell/kit/BrandPalette.h"
#include "app/shell/kit/SituationSection.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

#include <functional>
#include <optional>

namespace quill {

class AnnouncedLabel;
class BrandButton;

// One setup state of the first-run flow: the icon (in the tint, else the
// primary text colour) in a 30-pixel column, the title over the wrapping
// detail, and a prominent button only when both its title and its action
// are given, with a bordered one for another way beside it. The card spans
// the width it is offered on the quiet fill.
class MacOnboardingStatusCard : public QWidget {
public:
    MacOnboardingStatusCard(const QString &systemImage, const QString &title, const QString &detail,
                            std::optional<QString> actionTitle, std::function<void()> action,
                            std::optional<ThemeColor> tint, std::optional<SituationAction> alternative = std::nullopt,
                            QWidget *parent = nullptr);

    // The button's title (none: as it is), which may name the work under
    // way; the work the button started runs (`busy`: the button shows it
    // turning, and keeps the keyboard if it has it); and a line under the
    // button: what the work asks of the user, or how it ended (in red when
    // it failed). What is new of the title while busy and of the line is
    // said alone, at once: two sayings in a row, the second would cut the
    // first short. While the work runs, the line labels the button, with
    // which it is read (in every language: a screen reader reads a page's
    // loose text only of three words or more, which Chinese never has).
    void setWork(const std::optional<QString> &actionTitle, bool busy, const std::optional<QString> &note,
                 bool noteIsError);
    // Adds `widget` under the button and the note.
    void addFooter(QWidget *widget);

    static bool showsAction(const std::optional<QString> &actionTitle, const std::function<void()> &action);
    static ThemeColor iconColor(const std::optional<ThemeColor> &tint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BrandButton *m_button = nullptr;
    AnnouncedLabel *m_note;
    QVBoxLayout *m_texts;
};

} // namespace quill
