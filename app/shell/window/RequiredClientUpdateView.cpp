/*
 * Shows the update-required message with one button, and keeps that button usable only while there
 * is an address to open. The constructor builds the column and then calls both setters, so the
 * view starts complete: no address, the button disabled, texts in the current language. Later
 * calls to `setUpdateURL` and `retranslate` are independent and may come in either order. A click
 * goes through `openUpdateURL` to the opener.
 */
#include "RequiredClientUpdateView.h"

#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/SymbolView.h"
#include "app/shell/kit/TextStyles.h"
#include "app/shell/settingsview/SettingsWindowTexts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quill {

namespace Texts = SettingsWindowTexts;

// The labels, the button and the column are made without a parent; the layouts give them one, so
// they are deleted with this view.
RequiredClientUpdateView::RequiredClientUpdateView(TextPicker texts, UrlOpener &urlOpener, QWidget *parent)
    : QWidget(parent),
      m_texts(std::move(texts)),
      m_urlOpener(urlOpener),
      m_title(makeLabel({}, TextStyles::font(TextStyle::title2, QFont::DemiBold), BrandColor::textPrimary)),
      m_message(makeLabel({}, TextStyles::font(TextStyle::body), BrandColor::textSecondary, TextWrap::wrap)),
      m_button(new BrandButton({}, BrandButtonStyle::prominent))
{
    setObjectName(QStringLiteral("requiredClientUpdateView"));
    m_title->setObjectName(QStringLiteral("updateRequiredTitle"));
    m_message->setObjectName(QStringLiteral("updateRequiredMessage"));
    m_message->setAlignment(Qt::AlignHCenter);
    m_button->setObjectName(QStringLiteral("updateAppButton"));
    m_button->setLarge(true);
    m_button->setDefault(true);
    connect(m_button, &QPushButton::clicked, this, [this] { openUpdateURL(); });

    // One centred column, at most 440 wide with its 28 of padding.
    auto *column = new QWidget;
    column->setMaximumWidth(440);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(16);
    stack->addWidget(new SymbolView(QStringLiteral("arrow.down.app.fill"), 42, BrandColor::textPrimary), 0, Qt::AlignHCenter);
    stack->addWidget(m_title, 0, Qt::AlignHCenter);
    stack->addWidget(m_message);
    stack->addWidget(m_button, 0, Qt::AlignHCenter);

    // The factor of 100 against 0 gives the column the width first, up to its 440; the stretches
    // share the rest. In a row 900 wide, 460 is left over, 230 on each side.
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(column, 100);
    row->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addLayout(row);
    layout->addStretch();

    setUpdateURL(std::nullopt);
    retranslate();
}

// Empty and invalid addresses become no value, so a stored address is a valid, non-empty one and
// the button's enabled state follows from it alone.
void RequiredClientUpdateView::setUpdateURL(std::optional<QUrl> url)
{
    // A policy without an address still carries the field, empty.
    if (url && (url->isEmpty() || !url->isValid()))
        url.reset();
    m_updateURL = std::move(url);
    m_button->setEnabled(m_updateURL.has_value());
}

void RequiredClientUpdateView::retranslate()
{
    m_title->setText(m_texts(Texts::updateRequiredTitle));
    m_message->setText(m_texts(Texts::updateRequiredMessage));
    m_button->setText(m_texts(Texts::updateApp));
}

void RequiredClientUpdateView::openUpdateURL()
{
    // The opener takes only http and https addresses: a policy cannot make
    // this button start a program or open a file.
    if (m_updateURL)
        m_urlOpener.open(*m_updateURL);
}

} // namespace quill
