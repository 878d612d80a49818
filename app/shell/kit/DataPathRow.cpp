/*
 * Arranges a symbol beside a title and its detail, the text taking all the width that is left.
 */
#include "DataPathRow.h"

#include "app/shell/kit/KitText.h"
#include "app/shell/kit/SymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quill {

DataPathRow::DataPathRow(const QString &systemImage, const QString &title, const QString &detail, QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *texts = makeTitleOverDetail(title, detail, 3);

    auto *symbol = new SymbolView(systemImage, 16, BrandColor::textSecondary);
    // A fixed column lines up the titles of rows stacked above each other, however wide each
    // symbol is.
    symbol->setFixedWidth(20);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(12);
    // Keeps the symbol beside the title when the detail wraps to more lines.
    layout->addWidget(symbol, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

} // namespace quill
