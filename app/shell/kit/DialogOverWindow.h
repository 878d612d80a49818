#pragma once

#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

namespace quill {

// What makes a dialog a sheet of its window, for the sheets and the alerts
// alike: while the dialog is shown the window under it is dimmed by a scrim
// of the palette's `scrim` colour (its controls are out of reach meanwhile),
// and the dialog stays centred over the window, inside the screen's free
// area, as the window moves. It goes with the dialog, and the dimming with it.
class DialogOverWindow final : public QObject {
public:
    // For `dialog`, a child of its window.
    explicit DialogOverWindow(QDialog *dialog);
    ~DialogOverWindow() override;

    // Centres the dialog's frame over its window's frame.
    void place();
    // The dimmed layer over the window while the dialog is shown.
    QWidget *scrim() const { return m_scrim; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QDialog *m_dialog;
    QPointer<QWidget> m_scrim;
};

} // namespace quill
