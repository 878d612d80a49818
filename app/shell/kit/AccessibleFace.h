#pragma once

#include <QAccessible>
#include <QLabel>
#include <QList>
#include <QPointer>

#include <optional>

class QAbstractButton;

namespace quill {

// What a widget tells assistive technologies where its Qt class tells
// something else or too little: a widget class derives from this as well,
// and the interface Qt makes for it keeps the widget's name, description and
// children but takes its role, further states and press from here. (Qt 6.4
// has no other way to give a widget a role.)
class AccessibleFace {
public:
    AccessibleFace();
    virtual ~AccessibleFace() = default;

    // The role; none: the interface Qt makes for the widget's class.
    virtual std::optional<QAccessible::Role> accessibleRole() const = 0;
    virtual void addAccessibleStates(QAccessible::State &) const {}
    // The name; none: the widget's own.
    virtual std::optional<QString> accessibleNameText() const { return std::nullopt; }
    // What a screen reader's press does, where the widget has one of its own.
    virtual bool hasAccessiblePress() const { return false; }
    virtual void accessiblePress() {}
};

// A message that appears after a press (a failure, a result), which a screen
// reader announces as it shows, as the desktop's notifications are (the
// AT-SPI bridge of Qt 6.4 sends no alert event: Orca speaks an object of
// the notification role that starts showing). A page drawn anew shows a
// message it had already announced with `Announce::no`: it reads as a label.
class AnnouncedLabel final : public QLabel, public AccessibleFace {
public:
    enum class Announce { asShown, no };
    explicit AnnouncedLabel(Announce announce = Announce::asShown, QWidget *parent = nullptr);

    // The text, also its spoken name; a new text is announced again while
    // the label shows.
    void setMessage(const QString &text);

    // For a label read with what it stands in as that shows, and announced
    // at each change of its text after that: made with `Announce::no`, it is
    // replaced at its first change while shown by a like one that announces
    // (a role is read once). With `Announce::no` the change is told to no
    // one (what it stands in is read otherwise). The label that shows
    // `text`; the caller gives it its colour again.
    static AnnouncedLabel *changeMessage(AnnouncedLabel *label, const QString &text,
                                         Announce announce = Announce::asShown);

    // For a drawing that takes the keyboard as it shows: its announcing
    // labels that are to show stay hidden until `showHeld`, once the focus
    // has moved, since a screen reader cuts short what it says at each move
    // of the focus.
    static QList<QPointer<AnnouncedLabel>> holdBack(QWidget *drawing);
    static void showHeld(const QList<QPointer<AnnouncedLabel>> &held);

    // Says `text` as a notification of the main window that `from` lies in
    // or under (a sheet's, the guide's): Orca reads a notification of a
    // dialog after the dialog's name and all of its text, and one of the
    // main window alone. That window keeps one such label, drawn nowhere.
    static void announceAlone(QWidget *from, const QString &text);

    std::optional<QAccessible::Role> accessibleRole() const override;

private:
    Announce m_announce;
};

// A label drawn inside a control whose accessible name or description says
// what it says: shown to assistive technologies as not showing, so that a
// screen reader, which reads a window's loose labels as the window opens
// and then the control, does not say it twice.
class DrawnOnlyLabel final : public QLabel, public AccessibleFace {
public:
    using QLabel::QLabel;

    std::optional<QAccessible::Role> accessibleRole() const override { return QAccessible::StaticText; }
    void addAccessibleStates(QAccessible::State &state) const override { state.invisible = true; }
};

// A label of running text (a page's sentences), named by its text with the
// words of Chinese set apart by spaces: a screen reader reads a dialog's and
// a panel's loose labels only where their names count three words or more,
// counting by spaces, which Chinese leaves out, so that only the English text
// was read. What it draws is unchanged.
class ProseLabel final : public QLabel, public AccessibleFace {
public:
    using QLabel::QLabel;

    std::optional<QAccessible::Role> accessibleRole() const override { return QAccessible::StaticText; }
    std::optional<QString> accessibleNameText() const override { return wordsApart(text()); }

    // `text` with a space between words where no space parts them (Chinese
    // and Japanese); other text unchanged.
    static QString wordsApart(const QString &text);
};

// Sets the title of `button`, which follows its work (Sign In's steps). While
// it works with the keyboard, each new title is said alone: Qt's event of a
// new name gives a screen reader nothing it can speak.
void setWorkingTitle(QAbstractButton *button, const QString &title, bool working);

// Whether a page's message is new in a drawing: it is announced in the first
// drawing that shows it, and again after a drawing without it.
class AnnouncedMessage {
public:
    AnnouncedLabel::Announce drawn(const std::optional<QString> &message);

private:
    std::optional<QString> m_last;
};

} // namespace quill
