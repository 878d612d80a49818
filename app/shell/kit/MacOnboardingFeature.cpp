#include "MacOnboardingFeature.h"

#include "app/shell/kit/BrandPalette.h"
#include "app/shell/kit/KitPainting.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/SymbolView.h"
#include "app/shell/kit/TextStyles.h"

#include <QVBoxLayout>

namespace quill {

MacOnboardingFeature::MacOnboardingFeature(const QString &systemImage, const QString &title, const QString &detail,
                                           QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(9);
    layout->addWidget(new SymbolView(systemImage, 20, BrandColor::textPrimary), 0, Qt::AlignLeft);
    layout->addWidget(makeLabel(title, TextStyles::font(TextStyle::headline), BrandColor::textPrimary));
    layout->addWidget(
        makeLabel(detail, TextStyles::font(TextStyle::callout), BrandColor::textSecondary, TextWrap::wrap));
    layout->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void MacOnboardingFeature::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintOutlinedRoundedRect(painter, rect(), 12, BrandPalette::color(SystemColor::quaternaryFill, palette()));
}

} // namespace quill
