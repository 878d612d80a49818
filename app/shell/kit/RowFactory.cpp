/*
 * Builds settings rows through one helper, which lays out the texts and the control and names the
 * control for assistive technologies. The typed methods create and set up their control first,
 * then return it beside the row so that a caller can connect to it. A row is made without a
 * parent, so it is the caller's until placed in a layout or given one.
 */
#include "RowFactory.h"

#include "app/shell/kit/ChoiceComboBox.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/TextStyles.h"
#include "app/shell/kit/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quill {

namespace {

// `trailing` must not be null, as it is dereferenced here. Installing it in the row's layout makes
// the row its parent, so it is deleted with the row.
QWidget *rowWith(const QString &title, const QString &detail, QWidget *trailing)
{
    auto *row = new QWidget;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *titleLabel = makeLabel(title, TextStyles::font(TextStyle::body), BrandColor::textPrimary, TextWrap::wrap);
    titleLabel->setObjectName(QStringLiteral("rowTitle"));
    texts->addWidget(titleLabel);
    if (!detail.isEmpty()) {
        QLabel *detailLabel =
            makeLabel(detail, TextStyles::font(TextStyle::callout), BrandColor::textSecondary, TextWrap::wrap);
        detailLabel->setObjectName(QStringLiteral("rowDetail"));
        texts->addWidget(detailLabel);
    }
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    // The texts have the only stretch, so they take the width the control leaves.
    layout->addLayout(texts, 1);
    layout->addWidget(trailing, 0, Qt::AlignVCenter);
    // The control is named by the row's title for assistive technologies.
    trailing->setAccessibleName(title);
    return row;
}

} // namespace

RowFactory::Row<ToggleSwitch> RowFactory::toggle(const QString &objectName, const QString &title, const QString &detail)
{
    auto *toggle = new ToggleSwitch;
    toggle->setObjectName(objectName);
    return {rowWith(title, detail, toggle), toggle};
}

RowFactory::Row<QComboBox> RowFactory::choice(const QString &objectName, const QString &title,
                                              const QList<std::pair<QString, QVariant>> &options,
                                              const QString &detail)
{
    auto *choice = new ChoiceComboBox;
    choice->setObjectName(objectName);
    // The value travels as the item's user data, so `currentData` gives it back whatever the shown
    // text says.
    for (const auto &[text, value] : options)
        choice->addItem(text, value);
    QWidget *row = rowWith(title, detail, choice);
    // Must follow `rowWith`, which creates the title label and puts it and the combo box under the
    // same parent. The detail label has another object name, so it is not found by mistake.
    labelComboBox(row->findChild<QLabel *>(QStringLiteral("rowTitle")), choice);
    return {row, choice};
}

RowFactory::Row<QSpinBox> RowFactory::number(const QString &objectName, const QString &title, int minimum,
                                             int maximum, const QString &detail)
{
    auto *number = new QSpinBox;
    number->setObjectName(objectName);
    // A spin box starts at 0, so a range of 5 to 60 also moves its value to 5.
    number->setRange(minimum, maximum);
    return {rowWith(title, detail, number), number};
}

// Replaces an accessible name `trailing` already has with the title; a caller who wants another
// sets it afterwards.
QWidget *RowFactory::value(const QString &title, QWidget *trailing, const QString &detail)
{
    return rowWith(title, detail, trailing);
}

} // namespace quill
