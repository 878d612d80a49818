/*
 * Shows a mark and a short text on one line, either as one of two outcomes or as work in progress.
 * The public constructor and working() each build a mark and a label, then hand them to the
 * private constructor, which lays them out. symbolFor and colorFor are static, so they can run
 * before the object exists and the navigation row can use them too.
 */
#include "SettingsStatusLabel.h"

#include "app/shell/kit/ActivityIndicator.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/SymbolView.h"
#include "app/shell/kit/TextStyles.h"

#include <QHBoxLayout>

namespace quill {

SettingsStatusLabel::SettingsStatusLabel(const QString &text, bool isOK, QWidget *parent)
    : SettingsStatusLabel(nullptr, new SymbolView(symbolFor(isOK), 14, colorFor(isOK)),
                          makeLabel(text, TextStyles::font(TextStyle::body), colorFor(isOK)), parent)
{
}

SettingsStatusLabel *SettingsStatusLabel::working(const QString &text, QWidget *parent)
{
    return new SettingsStatusLabel(new ActivityIndicator(14), nullptr,
                                   makeLabel(text, TextStyles::font(TextStyle::body), BrandColor::textSecondary), parent);
}

SettingsStatusLabel::SettingsStatusLabel(QWidget *mark, SymbolView *symbol, QLabel *text, QWidget *parent)
    : QWidget(parent),
      m_symbol(symbol),
      m_text(text)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // One of the two is null: working() passes no symbol, so its indicator goes in here and
    // symbol() stays null.
    layout->addWidget(symbol ? symbol : mark, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 0, Qt::AlignVCenter);
    setAccessibleName(text->text());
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
