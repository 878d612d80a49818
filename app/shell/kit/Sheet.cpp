#include "Sheet.h"

#include <QVBoxLayout>

namespace quill {

Sheet::Sheet(QWidget *window, QWidget *content) : QDialog(window ? window->window() : nullptr), m_content(content)
{
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

Sheet *Sheet::present(QWidget *window, QWidget *content, const QString &title, QSize size)
{
    auto *sheet = new Sheet(window, content);
    sheet->setObjectName(QStringLiteral("sheet"));
    sheet->setWindowTitle(title);
    if (size.isValid())
        sheet->resize(size);
    sheet->open();
    return sheet;
}

} // namespace quill
