#include "BrandRow.h"

#include <QHBoxLayout>

namespace quill {

BrandRow::BrandRow(QWidget *content, QWidget *parent) : QWidget(parent), m_content(content)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 9, 14, 9);
    layout->setSpacing(0);
    layout->addWidget(content, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

} // namespace quill
