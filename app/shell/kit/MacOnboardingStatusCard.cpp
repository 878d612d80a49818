#include "MacOnboardingStatusCard.h"

#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/KitPainting.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/SymbolView.h"
#include "app/shell/kit/TextStyles.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quill {

namespace {

// The icon stands at the size of the title-2 text.
constexpr int kIconSize = 20;

} // namespace

MacOnboardingStatusCard::MacOnboardingStatusCard(const QString &systemImage, const QString &title,
                                                 const QString &detail, std::optional<QString> actionTitle,
                                                 std::function<void()> action, std::optional<ThemeColor> tint,
                                                 QWidget *parent)
    : QWidget(parent)
{
    auto *icon = new SymbolView(systemImage, kIconSize, iconColor(tint));
    icon->setObjectName(QStringLiteral("statusCardIcon"));
    icon->setFixedWidth(30);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(7);
    texts->addWidget(
        makeLabel(title, TextStyles::font(TextStyle::title3, QFont::DemiBold), BrandColor::textPrimary, TextWrap::wrap));
    texts->addWidget(makeLabel(detail, TextStyles::font(TextStyle::body), BrandColor::textSecondary, TextWrap::wrap));
    if (showsAction(actionTitle, action)) {
        auto *button = new BrandButton(*actionTitle, BrandButtonStyle::prominent);
        button->setObjectName(QStringLiteral("statusCardAction"));
        connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
        texts->addSpacing(5);
        texts->addWidget(button, 0, Qt::AlignLeft);
    }

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

bool MacOnboardingStatusCard::showsAction(const std::optional<QString> &actionTitle,
                                          const std::function<void()> &action)
{
    return actionTitle.has_value() && static_cast<bool>(action);
}

ThemeColor MacOnboardingStatusCard::iconColor(const std::optional<ThemeColor> &tint)
{
    return tint.value_or(ThemeColor(BrandColor::textPrimary));
}

void MacOnboardingStatusCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintOutlinedRoundedRect(painter, rect(), 12, BrandPalette::color(SystemColor::quaternaryFill, palette()));
}

} // namespace quill
