#include "KitText.h"

#include "app/shell/kit/TextStyles.h"
#include "app/shell/kit/ThemeForeground.h"

namespace quill {

QLabel *makeLabel(const QString &text, const QFont &font, const ThemeColor &color, TextWrap wrap, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    if (wrap == TextWrap::wrap) {
        label->setWordWrap(true);
        // Wrapped text takes the width it is offered and the height it needs
        // at that width.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        label->setSizePolicy(policy);
    }
    setThemeForeground(label, color);
    return label;
}

QLabel *makeSelectable(QLabel *label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

QVBoxLayout *makeTitleOverDetail(const QString &title, const QString &detail, int spacing)
{
    auto *texts = new QVBoxLayout;
    texts->setSpacing(spacing);
    texts->addWidget(makeLabel(title, TextStyles::font(TextStyle::body, QFont::Medium), BrandColor::textPrimary));
    texts->addWidget(makeLabel(detail, TextStyles::font(TextStyle::callout), BrandColor::textSecondary, TextWrap::wrap));
    return texts;
}

} // namespace quill
