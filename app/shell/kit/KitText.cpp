#include "KitText.h"

#include "app/shell/kit/TextStyles.h"
#include "app/shell/kit/ThemeForeground.h"

#include <QAccessible>
#include <QToolButton>

namespace quill {

namespace {

QAccessible::UpdateHandler g_beforeSecrets = nullptr;

// Passes every event on but a secret field's text changes, which carry the
// characters typed or removed.
void withoutSecrets(QAccessibleEvent *event)
{
    const auto *field = qobject_cast<const QLineEdit *>(event->object());
    const QAccessible::Event type = event->type();
    if (field && field->echoMode() != QLineEdit::Normal
        && (type == QAccessible::TextInserted || type == QAccessible::TextRemoved || type == QAccessible::TextUpdated))
        return;
    // What was there before (Qt's bridge, when nothing was) takes it.
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(g_beforeSecrets);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

// Put back whenever a secret field is made: a page made in silence swaps the
// handlers for a moment and puts back the one it found.
void keepSecretsOffTheBus()
{
    const QAccessible::UpdateHandler current = QAccessible::installUpdateHandler(withoutSecrets);
    if (current != withoutSecrets)
        g_beforeSecrets = current;
}

QLabel *dress(QLabel *label, const QString &text, const QFont &font, const ThemeColor &color, TextWrap wrap)
{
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

} // namespace

QLabel *makeLabel(const QString &text, const QFont &font, const ThemeColor &color, TextWrap wrap, QWidget *parent)
{
    return dress(new QLabel(parent), text, font, color, wrap);
}

QLabel *makeProse(const QString &text, const QFont &font, const ThemeColor &color)
{
    return dress(new ProseLabel, text, font, color, TextWrap::wrap);
}

QLabel *makeDrawnOnlyLabel(const QString &text, const QFont &font, const ThemeColor &color, TextWrap wrap)
{
    return dress(new DrawnOnlyLabel, text, font, color, wrap);
}

AnnouncedLabel *makeAnnouncement(const QString &text, const QFont &font, const ThemeColor &color,
                                 AnnouncedLabel::Announce announce)
{
    auto *label = new AnnouncedLabel(announce);
    dress(label, text, font, color, TextWrap::wrap);
    label->setAccessibleName(text);
    makeSelectable(label);
    return label;
}

QLabel *makeSelectable(QLabel *label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

void labelComboBox(QLabel *label, QComboBox *comboBox)
{
    label->setBuddy(comboBox);
}

void makeSecret(QLineEdit *field)
{
    keepSecretsOffTheBus();
    field->setEchoMode(QLineEdit::Password);
}

void enableClearButton(QLineEdit *field, const QString &name)
{
    field->setClearButtonEnabled(true);
    for (QToolButton *button : field->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        button->setAccessibleName(name);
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
