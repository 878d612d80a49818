#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QMessageBox;

namespace quill {

// What a button of an alert does, which also decides where it stands.
enum class AlertButtonRole { accept, cancel, destructive };

struct AlertButton {
    QString title;
    AlertButtonRole role = AlertButtonRole::accept;

    bool operator==(const AlertButton &) const = default;
};

// A question or notice that needs an answer before the user goes on.
struct Alert {
    QString title;
    QString message;
    QList<AlertButton> buttons;

    bool operator==(const Alert &) const = default;
};

// Shows alerts and hands back the chosen button without waiting: the app
// never runs a nested event loop. Pages take one, so tests answer alerts
// through a scripted presenter.
class AlertPresenter {
public:
    using Answer = std::function<void(qsizetype buttonIndex)>;

    virtual ~AlertPresenter() = default;

    // Shows `alert`; `answer` later receives the index of the chosen button.
    // An alert dismissed without a button (Escape, closing the window)
    // answers its cancel button, or its last one when it has none.
    virtual void present(const Alert &alert, Answer answer) = 0;

    // The button a dismissal stands for.
    static qsizetype dismissalAnswer(const Alert &alert);
    // The button Return presses: the cancel button of an alert that offers a
    // destructive one (Return never destroys), else its first accept button,
    // else the dismissal's.
    static qsizetype defaultAnswer(const Alert &alert);
};

// Alerts as message boxes over the window, window-modal, opened with
// QMessageBox::open(), titled with the product's name, without an icon or
// the room for one, laid out and presented as a sheet is (the window dimmed
// under them, centred over it).
class MessageBoxAlertPresenter final : public AlertPresenter {
public:
    explicit MessageBoxAlertPresenter(QWidget *window) : m_window(window) {}

    void present(const Alert &alert, Answer answer) override;

    // The message box `present` opens (window-modal over `window`), not yet
    // shown; its buttons carry their index in the alert.
    static QMessageBox *makeMessageBox(const Alert &alert, QWidget *window);

private:
    QPointer<QWidget> m_window;
};

} // namespace quill
