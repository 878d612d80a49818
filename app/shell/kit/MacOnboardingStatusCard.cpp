#include "MacOnboardingStatusCard.h"

#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/KitPainting.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/SymbolView.h"
#include "app/shell/kit/TextStyles.h"
#include "app/shell/kit/ThemeForeground.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quill {

namespace {

// The icon stands at the size of the title-2 text.
constexpr int kIconSize = 20;

} // namespace

MacOnboardingStatusCard::MacOnboardingStatusCard(const QString &systemImage, const QString &title,
                                                 const QString &detail, std::optional<QString> actionTitle,
                                                 std::function<void()> action, std::optional<ThemeColor> tint,
                                                 std::optional<SituationAction> alternative, QWidget *parent)
    : QWidget(parent),
      // Told alone as it changes (below), not as a notification of the
      // guide, which a screen reader reads after all of the guide's text.
      m_note(makeAnnouncement({}, TextStyles::font(TextStyle::callout), BrandColor::textSecondary,
                              AnnouncedLabel::Announce::no)),
      m_texts(new QVBoxLayout)
{
    auto *icon = new SymbolView(systemImage, kIconSize, iconColor(tint));
    icon->setObjectName(QStringLiteral("statusCardIcon"));
    icon->setFixedWidth(30);

    QVBoxLayout *texts = m_texts;
    texts->setSpacing(7);
    texts->addWidget(makeProse(title, TextStyles::font(TextStyle::title3, QFont::DemiBold), BrandColor::textPrimary));
    // The button, which takes the keyboard as the card shows, reads the
    // detail as its description (below): the text is then only drawn, or a
    // screen reader would read it with the guide, with the page and again
    // with the button.
    const bool described = showsAction(actionTitle, action);
    texts->addWidget(described ? makeDrawnOnlyLabel(detail, TextStyles::font(TextStyle::body), BrandColor::textSecondary,
                                                    TextWrap::wrap)
                               : makeProse(detail, TextStyles::font(TextStyle::body), BrandColor::textSecondary));
    if (described) {
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        m_button = new BrandButton(*actionTitle, BrandButtonStyle::prominent);
        m_button->setObjectName(QStringLiteral("statusCardAction"));
        // Read with the button, which takes the keyboard as the card shows:
        // what pressing it agrees to (what consent sends) or sets going.
        m_button->setAccessibleDescription(detail);
        connect(m_button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
        buttons->addWidget(m_button);
        if (alternative && alternative->run) {
            auto *other = new BrandButton(alternative->title, BrandButtonStyle::bordered);
            other->setObjectName(QStringLiteral("statusCardAlternative"));
            connect(other, &QPushButton::clicked, this, [run = std::move(alternative->run)] { run(); });
            buttons->addWidget(other);
        }
        buttons->addStretch(1);
        texts->addSpacing(5);
        texts->addLayout(buttons);
    }
    m_note->setObjectName(QStringLiteral("statusCardNote"));
    m_note->hide();
    texts->addWidget(m_note);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void MacOnboardingStatusCard::setWork(const std::optional<QString> &actionTitle, bool busy,
                                      const std::optional<QString> &note, bool noteIsError)
{
    QStringList told;
    if (m_button && actionTitle) {
        if (busy && m_button->hasFocus() && m_button->text() != *actionTitle)
            told.append(*actionTitle);
        m_button->setText(*actionTitle);
    }
    if (m_button)
        m_button->setBusy(busy);
    const QString text = note.value_or(QString());
    if (!text.isEmpty() && text != m_note->text())
        told.append(text);
    m_note->setMessage(text);
    m_note->setVisible(note.has_value());
    // Read with the button, as its label, while the work runs; a label of
    // something is not read once more with the page's text.
    m_note->setBuddy(m_button && busy && note && !noteIsError ? m_button : nullptr);
    if (!told.isEmpty())
        AnnouncedLabel::announceAlone(this, told.join(u' '));
    setThemeForeground(m_note, noteIsError ? ThemeColor(BrandColor::danger) : ThemeColor(BrandColor::textSecondary));
}

void MacOnboardingStatusCard::addFooter(QWidget *widget)
{
    m_texts->addSpacing(5);
    m_texts->addWidget(widget);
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
