#include "Sheet.h"

#include "app/shell/kit/BrandPalette.h"
#include "app/shell/kit/WindowPlacement.h"

#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace quill {

namespace {

// The window's face under an open sheet, dimmed, taking no input of its own.
class SheetScrim final : public QWidget {
public:
    explicit SheetScrim(QWidget *window) : QWidget(window)
    {
        setObjectName(QStringLiteral("sheetScrim"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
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

Sheet::Sheet(QWidget *window, QWidget *content, TitleBar titleBar)
    : QDialog(window ? window->window() : nullptr), m_content(content)
{
    if (titleBar == TitleBar::none)
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(edgeMargins());
    layout->addWidget(content);
    if (parentWidget()) {
        parentWidget()->installEventFilter(this);
        m_scrim = new SheetScrim(parentWidget());
    }
}

Sheet::~Sheet()
{
    delete m_scrim;
}

Sheet *Sheet::present(QWidget *window, QWidget *content, QSize size, TitleBar titleBar)
{
    auto *sheet = new Sheet(window, content, titleBar);
    sheet->setObjectName(QStringLiteral("sheet"));
    // Its size is its own, as the size hints tell the window manager.
    if (size.isValid())
        sheet->setFixedSize(size.grownBy(sheet->edgeMargins()));
    sheet->placeOverWindow();
    sheet->open();
    return sheet;
}

bool Sheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        isVisible()) {
        placeOverWindow();
        if (m_scrim)
            m_scrim->setGeometry(parentWidget()->rect());
    }
    return QDialog::eventFilter(watched, event);
}

void Sheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_scrim)
        return;
    m_scrim->setGeometry(parentWidget()->rect());
    m_scrim->raise();
    m_scrim->show();
}

void Sheet::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (m_scrim)
        m_scrim->hide();
}

void Sheet::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    if (hasTitleBar())
        return;
    QPainter painter(this);
    painter.setPen(BrandPalette::color(BrandColor::hairline, palette()));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void Sheet::placeOverWindow()
{
    const QWidget *window = parentWidget();
    if (!window)
        return;
    // Before it is mapped the sheet has no frame yet; the window manager gives
    // a titled one the window's.
    const QSize frame = isVisible() || !hasTitleBar() ? frameGeometry().size() : size().grownBy(frameMargins(*window));
    const QScreen *screen = window->screen();
    const QRect area = screen ? screen->availableGeometry() : window->frameGeometry();
    // A top-level window's position is its frame's.
    move(centredOver(window->frameGeometry(), frame, area).topLeft());
}

} // namespace quill
