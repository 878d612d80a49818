#pragma once

#include "app/shell/kit/AccessibleFace.h"

#include <QDialog>

namespace quill {

class DialogOverWindow;

// A sheet over the settings window: a window-modal dialog that opens without
// waiting (no nested event loop) and deletes itself once closed. The
// caller reacts to `finished` or `accepted`; the content closes it through
// `window()` (accept, reject or close).
//
// It is a dialog of its window for the window manager (transient for it,
// window-modal, of the size it is presented at, so no window manager offers
// to maximise or resize it), sits centred over its window, inside the
// screen's free area, moves with the window while it is open, and dims the
// window under it, whose controls are out of reach meanwhile
// (DialogOverWindow, which the alerts share). A screen reader reads it as a
// modal dialog named for what it is.
class Sheet : public QDialog, public AccessibleFace {
public:
    // The title of every sheet and alert: the product's name, not the
    // program's file name.
    static inline const QString kTitle = QStringLiteral("Quillvane");

    // A sheet whose only ways out are its content's has no title bar, so no
    // close button either: window managers that keep the button whatever a
    // window asks (openbox does) have nothing to draw it on. Such a sheet
    // draws its own hairline edge.
    enum class TitleBar { shown, none };

    // Shows `content` over `window`'s window, `content` at `size` when one is
    // given; `name` is what a screen reader calls it.
    static Sheet *present(QWidget *window, QWidget *content, const QString &name, QSize size = {},
                          TitleBar titleBar = TitleBar::shown);

    std::optional<QAccessible::Role> accessibleRole() const override { return QAccessible::Dialog; }
    void addAccessibleStates(QAccessible::State &state) const override { state.modal = true; }

    ~Sheet() override;

    QWidget *content() const { return m_content; }
    // The dimmed layer over the window while the sheet is shown.
    QWidget *scrim() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Sheet(QWidget *window, QWidget *content, TitleBar titleBar);

    bool hasTitleBar() const { return !windowFlags().testFlag(Qt::FramelessWindowHint); }
    // The hairline around the content of a sheet without a title bar.
    QMargins edgeMargins() const { return hasTitleBar() ? QMargins() : QMargins(1, 1, 1, 1); }

    QWidget *m_content;
    DialogOverWindow *m_overWindow = nullptr;
};

} // namespace quill
