#include "Sheet.h"

#include <QVBoxLayout>

namespace quill {

Sheet::Sheet(QWidget *window, QWidget *content) : QDialog(window ? window->window() : nullptr), m_content(content)
{
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

Sheet *Sheet::present(QWidget *window, QWidget *content, QSize size)
{
    auto *sheet = new Sheet(window, content);
    sheet->setObjectName(QStringLiteral("sheet"));
    if (size.isValid())
        sheet->resize(size);
    sheet->open();
    return sheet;
}

} // namespace quill
