#include "BrandFootnote.h"

#include "app/shell/kit/BrandPalette.h"
#include "app/shell/kit/TextStyles.h"
#include "app/shell/kit/ThemeForeground.h"

namespace quill {

BrandFootnote::BrandFootnote(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    // Never cut off: the note takes the height it needs at its width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFont(TextStyles::systemFont(11.5));
    setContentsMargins(0, 7, 0, 0);
    setThemeForeground(this, BrandColor::textTertiary);
}

} // namespace quill
