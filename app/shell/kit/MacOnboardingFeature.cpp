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
    setObjectName(QStringLiteral("featureTile"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(9);
    layout->addWidget(new SymbolView(systemImage, 20, BrandColor::textPrimary), 0, Qt::AlignLeft);
    layout->addWidget(makeLabel(title, TextStyles::font(TextStyle::headline), BrandColor::textPrimary));
    layout->addWidget(makeProse(detail, TextStyles::font(TextStyle::callout), BrandColor::textSecondary));
    layout->addStretch(1);
    // Every tile asks for all the width there is, whatever its text: a row of
    // tiles divides its width among them equally (one stretch each) and a
    // longer detail grows its tile in height.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHorizontalStretch(1);
    setSizePolicy(policy);
}

void MacOnboardingFeature::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintOutlinedRoundedRect(painter, rect(), 12, BrandPalette::color(SystemColor::quaternaryFill, palette()));
}

} // namespace quill
