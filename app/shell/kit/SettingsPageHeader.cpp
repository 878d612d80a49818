/*
 * Stacks a wrapping title over a wrapping subtitle and asks for all the width the page can give.
 * The constructor does the whole job: adding the labels to the layout makes them children of the
 * header, which deletes them with itself.
 */
#include "SettingsPageHeader.h"

#include "app/shell/kit/KitText.h"
#include "app/shell/kit/TextStyles.h"

#include <QVBoxLayout>

namespace quill {

SettingsPageHeader::SettingsPageHeader(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent),
      m_title(makeLabel(title, TextStyles::font(TextStyle::title2, QFont::DemiBold), BrandColor::textPrimary,
                        TextWrap::wrap)),
      m_subtitle(makeLabel(subtitle, TextStyles::font(TextStyle::body), BrandColor::textSecondary, TextWrap::wrap))
{
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_subtitle->setObjectName(QStringLiteral("pageSubtitle"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 14);
    layout->setSpacing(4);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

} // namespace quill
