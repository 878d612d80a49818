/*
 * Keeps a dialog centred over its parent window and dims that window while the dialog is shown.
 * One event filter watches both: showing or hiding the dialog switches the scrim, and moving or
 * resizing the window places the dialog again and refits the scrim. Showing the dialog does not
 * position it here; that takes a call to place().
 */
#include "DialogOverWindow.h"

#include "app/shell/kit/BrandPalette.h"
#include "app/shell/kit/WindowPlacement.h"

#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QScreen>

namespace quill {

namespace {

// The window's face under an open dialog, dimmed, taking no input of its own.
class Scrim final : public QWidget {
public:
    explicit Scrim(QWidget *window) : QWidget(window)
    {
        setObjectName(QStringLiteral("sheetScrim"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // Hidden explicitly, since a child that is not would appear together with its window.
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), BrandPalette::color(BrandColor::scrim, palette()));
    }
};

} // namespace

// Being a child of the dialog, this object goes when the dialog does. The parent window is hooked
// up only here, so a dialog that has none yet gets no scrim and does not follow a window given to
// it later.
DialogOverWindow::DialogOverWindow(QDialog *dialog) : QObject(dialog), m_dialog(dialog)
{
    dialog->installEventFilter(this);
    if (QWidget *window = dialog->parentWidget()) {
        window->installEventFilter(this);
        m_scrim = new Scrim(window);
    }
}

DialogOverWindow::~DialogOverWindow()
{
    // The scrim is a child of the window, not of this object, so it would otherwise outlive the
    // dialog.
    delete m_scrim;
}

bool DialogOverWindow::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *window = m_dialog->parentWidget();
    if (watched == m_dialog && m_scrim && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        // The window may have been resized while the dialog was hidden, which the branch below
        // ignores, and may have gained children that stand above the scrim; so both size and
        // stacking are renewed.
        m_scrim->setGeometry(window->rect());
        m_scrim->raise();
        m_scrim->setVisible(event->type() == QEvent::Show);
    } else if (watched == window && (event->type() == QEvent::Move || event->type() == QEvent::Resize)
               && m_dialog->isVisible()) {
        place();
        if (m_scrim)
            m_scrim->setGeometry(window->rect());
    }
    return QObject::eventFilter(watched, event);
}

void DialogOverWindow::place()
{
    const QWidget *window = m_dialog->parentWidget();
    if (!window)
        return;
    // Before it is mapped the dialog has no frame yet; the window manager
    // gives a titled one the window's.
    const bool titled = !m_dialog->windowFlags().testFlag(Qt::FramelessWindowHint);
    // Counting the expected frame avoids a shift once it appears: a 400 by 300 dialog under a
    // window with margins of 1 left, right and below and 30 above is centred as 402 by 331.
    const QSize frame = m_dialog->isVisible() || !titled ? m_dialog->frameGeometry().size()
                                                         : m_dialog->size().grownBy(frameMargins(*window));
    const QScreen *screen = window->screen();
    const QRect area = screen ? screen->availableGeometry() : window->frameGeometry();
    // A top-level window's position is its frame's.
    m_dialog->move(centredOver(window->frameGeometry(), frame, area).topLeft());
}

} // namespace quill
