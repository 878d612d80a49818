/*
 * Wraps the given content in a window-modal dialog and shows it. The constructor is private, so
 * sheets are made through present(), which sets the size before it places the sheet and places it
 * before opening. The DialogOverWindow helper exists only when there is a parent window, so
 * present() and scrim() both check for it.
 */
#include "Sheet.h"

#include "app/shell/kit/BrandPalette.h"
#include "app/shell/kit/DialogOverWindow.h"

#include <QPainter>
#include <QVBoxLayout>

namespace quill {

Sheet::Sheet(QWidget *window, QWidget *content, TitleBar titleBar)
    : QDialog(window ? window->window() : nullptr), m_content(content)
{
    // The flags must be set before edgeMargins() is called below, as it reads them to decide
    // whether to leave room for the hairline.
    if (titleBar == TitleBar::none)
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(edgeMargins());
    layout->addWidget(content);
    if (parentWidget())
        m_overWindow = new DialogOverWindow(this);
}

Sheet::~Sheet() = default;

Sheet *Sheet::present(QWidget *window, QWidget *content, const QString &name, QSize size, TitleBar titleBar)
{
    auto *sheet = new Sheet(window, content, titleBar);
    sheet->setObjectName(QStringLiteral("sheet"));
    sheet->setAccessibleName(name);
    // Its size is its own, as the size hints tell the window manager.
    if (size.isValid())
        sheet->setFixedSize(size.grownBy(sheet->edgeMargins()));
    if (sheet->m_overWindow)
        sheet->m_overWindow->place();
    sheet->open();
    // open() does not wait, and closing deletes the sheet, so the caller may use this pointer only
    // until then.
    return sheet;
}

QWidget *Sheet::scrim() const
{
    return m_overWindow ? m_overWindow->scrim() : nullptr;
}

void Sheet::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    if (hasTitleBar())
        return;
    QPainter painter(this);
    painter.setPen(BrandPalette::color(BrandColor::hairline, palette()));
    // A one-pixel outline reaches one pixel beyond the rectangle's size. Content 400 wide makes a
    // sheet 402 wide; the rectangle is then 401 wide and its right edge falls on the last column,
    // 401.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace quill
