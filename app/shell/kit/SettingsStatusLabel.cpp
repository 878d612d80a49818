#include "SettingsStatusLabel.h"

#include "app/shell/kit/KitText.h"
#include "app/shell/kit/SymbolView.h"
#include "app/shell/kit/TextStyles.h"

#include <QHBoxLayout>

namespace quill {

SettingsStatusLabel::SettingsStatusLabel(const QString &text, bool isOK, QWidget *parent)
    : QWidget(parent),
      m_symbol(new SymbolView(symbolFor(isOK), 14, colorFor(isOK))),
      m_text(makeLabel(text, TextStyles::font(TextStyle::body), colorFor(isOK)))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_symbol, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 0, Qt::AlignVCenter);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QString SettingsStatusLabel::symbolFor(bool isOK)
{
    return isOK ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.circle.fill");
}

SystemColor SettingsStatusLabel::colorFor(bool isOK)
{
    return isOK ? SystemColor::green : SystemColor::orange;
}

} // namespace quill
