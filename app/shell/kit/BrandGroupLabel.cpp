/*
 * Shows a caption in upper case while the text as passed in stays available to callers and to
 * screen readers.
 */
#include "BrandGroupLabel.h"

#include "app/shell/kit/BrandPalette.h"
#include "app/shell/kit/TextStyles.h"
#include "app/shell/kit/ThemeForeground.h"

namespace quill {

BrandGroupLabel::BrandGroupLabel(const QString &text, QWidget *parent) : QLabel(parent), m_sourceText(text)
{
    setTextFormat(Qt::PlainText);
    setText(displayText(text));
    // A QLabel without an accessible name is read by its displayed text, which here would be the
    // capitals.
    setAccessibleName(text);
    setFont(TextStyles::withLetterSpacing(TextStyles::systemFont(11, QFont::DemiBold), 0.6));
    setContentsMargins(0, 22, 0, 7);
    setThemeForeground(this, BrandColor::textTertiary);
}

QString BrandGroupLabel::displayText(const QString &text)
{
    return text.toUpper();
}

} // namespace quill
