/*
 * Stacks an optional header, one card and an optional footer in a vertical layout. The constructor
 * fixes the card and footer, while the header can be set or replaced later. Rows go into the card,
 * so the footer stays last.
 */
#include "FormSection.h"

#include "app/shell/kit/BrandCard.h"
#include "app/shell/kit/BrandRow.h"
#include "app/shell/kit/BrandSeparator.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/TextStyles.h"

#include <QVBoxLayout>

namespace quill {

FormSection::FormSection(const QString &header, const QString &footer, QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_card(new BrandCard(0))
{
    m_layout->setContentsMargins(0, 18, 0, 0);
    m_layout->setSpacing(6);
    if (!header.isEmpty())
        setHeaderWidget(makeLabel(header, TextStyles::font(TextStyle::headline), BrandColor::textPrimary));
    m_layout->addWidget(m_card);
    if (!footer.isEmpty()) {
        QLabel *note = makeLabel(footer, TextStyles::font(TextStyle::callout), BrandColor::textSecondary, TextWrap::wrap);
        note->setObjectName(QStringLiteral("sectionFooter"));
        m_layout->addWidget(note);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void FormSection::setHeaderWidget(QWidget *header)
{
    if (m_header) {
        m_layout->replaceWidget(m_header, header);
        delete m_header;
    } else {
        // Index 0 puts a header first set after construction above the card too.
        m_layout->insertWidget(0, header);
    }
    m_header = header;
    m_header->setObjectName(QStringLiteral("sectionHeader"));
}

void FormSection::addRow(QWidget *row)
{
    // The separator precedes every row but the first, so three rows get two and none trails the
    // last.
    if (m_rows > 0)
        m_card->addContent(new BrandSeparator);
    m_card->addContent(new BrandRow(row));
    ++m_rows;
}

} // namespace quill
