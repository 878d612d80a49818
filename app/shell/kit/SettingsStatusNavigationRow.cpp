/*
 * Builds a row of status symbol, title over detail, and a button that runs the caller's function.
 * The symbol and its colour come from SettingsStatusLabel, so a given isOK looks the same here as
 * in a status label.
 */
#include "SettingsStatusNavigationRow.h"

#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/SettingsStatusLabel.h"
#include "app/shell/kit/SymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quill {

SettingsStatusNavigationRow::SettingsStatusNavigationRow(const QString &title, const QString &detail, bool isOK,
                                                         const QString &openTitle, const QString &openName,
                                                         std::function<void()> open, QWidget *parent)
    : QWidget(parent), m_button(new BrandButton(openTitle, BrandButtonStyle::bordered))
{
    QVBoxLayout *texts = makeTitleOverDetail(title, detail, 2);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(12);
    layout->addWidget(new SymbolView(SettingsStatusLabel::symbolFor(isOK), 16, SettingsStatusLabel::colorFor(isOK)), 0,
                      Qt::AlignVCenter);
    // The texts hold the only stretch, so they take the spare width and the button stays at the
    // far end.
    layout->addLayout(texts, 1);
    layout->addSpacing(12);
    layout->addWidget(m_button, 0, Qt::AlignVCenter);
    m_button->setAccessibleName(openName);
    m_button->setAccessibleDescription(detail);
    connect(m_button, &QPushButton::clicked, this, [open = std::move(open)] {
        // An empty function is allowed: calling it would throw std::bad_function_call, so the
        // click does nothing instead.
        if (open)
            open();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

} // namespace quill
