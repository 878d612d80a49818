/*
 * Shows one language pack as a card and passes the user's presses on. The constructor builds every
 * widget once and wires the three buttons to the public callbacks; setCard then fills those
 * widgets from a finished PackCard and can run again for each new state. A stored pack gets the
 * status row with its switch, any other pack gets the action button, and the unused half stays
 * hidden. The card decides nothing itself: texts, icon and state arrive ready, apart from the
 * enabled or disabled word, which it looks up in its own copy of the texts.
 */
#include "PackCardView.h"

#include "app/packs/model/LanguagePackTexts.h"
#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/BrandSeparator.h"
#include "app/shell/kit/KitPainting.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/SymbolView.h"
#include "app/shell/kit/TextStyles.h"
#include "app/shell/kit/ThemeForeground.h"
#include "app/shell/kit/ToggleSwitch.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>

namespace quill {

namespace {

// The icon's 38-pixel tile on the subtle fill.
class IconTile final : public QWidget {
public:
    // Adding the symbol to the layout makes it a child of the tile, so the tile deletes it; the
    // card's m_icon pointer stays usable because the tile lives as long as the card.
    explicit IconTile(SymbolView *symbol)
    {
        setFixedSize(38, 38);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(symbol, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The fill is looked up from the current palette at each paint, so a palette change shows
        // at the next repaint without any stored colour to update.
        paintOutlinedRoundedRect(painter, rect(), 9, BrandPalette::color(BrandColor::subtleFill, palette()));
    }
};

// The price on a capsule of the subtle fill.
class PriceCapsule final : public QWidget {
public:
    // The label becomes a child of the capsule. The margins make the capsule 16 wider and 6 taller
    // than its text, and the fixed size policy keeps the column from stretching it.
    explicit PriceCapsule(QLabel *label)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 3, 8, 3);
        layout->addWidget(label);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Half the height as radius gives fully round ends at any font size: a capsule 20 high
        // gets a radius of 10.
        paintOutlinedRoundedRect(painter, rect(), height() / 2.0,
                                 BrandPalette::color(BrandColor::subtleFill, palette()));
    }
};

} // namespace

// The widgets start without a parent and get one when they are added to a layout below. The button
// title reads the parameter `copy`, not m_copy: m_copy is declared last in the class, so it is not
// yet constructed when m_viewWordList is initialised. Keep to the parameter in this list.
PackCardView::PackCardView(const MacCopy &copy, QWidget *parent)
    : BrandCard(18, parent),
      m_icon(new SymbolView(QStringLiteral("text.book.closed.fill"), 18, BrandColor::textPrimary)),
      m_title(makeLabel({}, TextStyles::systemFont(15, QFont::DemiBold), BrandColor::textPrimary, TextWrap::wrap)),
      m_price(makeLabel({}, TextStyles::systemFont(10.5, QFont::Medium), BrandColor::textSecondary)),
      m_description(makeLabel({}, TextStyles::systemFont(12.5), BrandColor::textSecondary, TextWrap::wrap)),
      m_caption(makeLabel({}, TextStyles::systemFont(11.5), BrandColor::textTertiary)),
      m_countDot(makeLabel(QStringLiteral("·"), TextStyles::systemFont(11.5), BrandColor::textTertiary)),
      m_count(makeLabel({}, TextStyles::monospacedDigits(TextStyles::systemFont(11.5)), BrandColor::textTertiary)),
      m_statusPart(new QWidget),
      m_statusSymbol(new SymbolView(QStringLiteral("circle"), 12, BrandColor::textTertiary)),
      m_statusText(makeLabel({}, TextStyles::systemFont(11.5, QFont::Medium), BrandColor::textTertiary)),
      m_switch(new ToggleSwitch),
      m_viewWordList(new BrandButton(copy.text(LanguagePackTexts::viewWordList), BrandButtonStyle::outline)),
      m_action(new BrandButton({}, BrandButtonStyle::outline)),
      m_copy(copy)
{
    // The grid layout reads this minimum through the item's minimumSize(), so a card with little
    // content still gets 244 in its row.
    setMinimumHeight(kMinimumHeight);
    // The content takes the card's width, so titles and descriptions wrap.
    contentLayout()->setAlignment(Qt::Alignment());
    // Set before the spacer further down reads spacing() back: with 12 here, that spacer becomes 2
    // + 12 = 14. Changing this number moves both.
    contentLayout()->setSpacing(12);

    auto *titleColumn = new QVBoxLayout;
    titleColumn->setSpacing(5);
    titleColumn->addWidget(m_title);
    titleColumn->addWidget(new PriceCapsule(m_price), 0, Qt::AlignLeft);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new IconTile(m_icon), 0, Qt::AlignTop);
    // The stretch gives the title column all the width beside the 38-pixel tile, which is the
    // width the title wraps at.
    header->addLayout(titleColumn, 1);
    contentLayout()->addLayout(header);

    contentLayout()->addWidget(m_description);

    auto *meta = new QHBoxLayout;
    meta->setSpacing(6);
    meta->addWidget(m_caption);
    meta->addWidget(m_countDot);
    meta->addWidget(m_count);
    meta->addStretch(1);
    contentLayout()->addLayout(meta);

    // What follows sits at the bottom of a card taller than its content:
    // a flexible space of at least 2 with the column's spacing on both sides
    // (the layout puts its spacing between the meta line and the separator
    // only once, so the second one is part of the space).
    contentLayout()->addSpacing(2 + contentLayout()->spacing());
    contentLayout()->addStretch(1);
    contentLayout()->addWidget(new BrandSeparator);

    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(10);
    auto *label = new QHBoxLayout;
    label->setSpacing(5);
    label->addWidget(m_statusSymbol);
    label->addWidget(m_statusText);
    statusRow->addLayout(label);
    statusRow->addStretch(1);
    // The row's spacing is 10, so this spacer is 8 - 10 = -2: it takes 2 back, and the gap before
    // the switch can shrink to 8 once the stretch has no room left.
    statusRow->addSpacing(8 - statusRow->spacing());
    statusRow->addWidget(m_switch);
    // The status row and the word-list button share one container, so setCard hides or shows both
    // with a single call. Zero margins keep them aligned with the action button, which takes the
    // same place.
    auto *statusPart = new QVBoxLayout(m_statusPart);
    statusPart->setContentsMargins(0, 0, 0, 0);
    statusPart->setSpacing(12);
    statusPart->addLayout(statusRow);
    statusPart->addWidget(m_viewWordList);
    contentLayout()->addWidget(m_statusPart);
    contentLayout()->addWidget(m_action);

    m_switch->setObjectName(QStringLiteral("packEnabledSwitch"));
    m_statusText->setObjectName(QStringLiteral("packStatusText"));
    m_viewWordList->setObjectName(QStringLiteral("viewWordListButton"));
    m_action->setObjectName(QStringLiteral("packActionButton"));
    // A widget holds one graphics effect and owns it, so the effect is installed once here and
    // setCard merely turns it on and off. While it is off the button paints at full opacity.
    auto *dimmed = new QGraphicsOpacityEffect(m_action);
    dimmed->setOpacity(0.45);
    dimmed->setEnabled(false);
    m_action->setGraphicsEffect(dimmed);
    m_count->setObjectName(QStringLiteral("packCountText"));
    m_caption->setObjectName(QStringLiteral("packCaptionText"));

    // The callbacks are tested at the moment of the press, so the owner may assign them after
    // construction, and a press without a callback does nothing.
    connect(m_switch, &ToggleSwitch::toggled, this, [this](bool on) {
        if (onToggle)
            onToggle(on);
    });
    connect(m_viewWordList, &QPushButton::clicked, this, [this] {
        if (onViewWordList)
            onViewWordList();
    });
    connect(m_action, &QPushButton::clicked, this, [this] {
        if (onAction)
            onAction();
    });
}

void PackCardView::setCard(const PackCard &card)
{
    // Kept so that card() can tell the page which pack this card currently stands for when one of
    // the callbacks runs.
    m_card = card;
    setObjectName(QStringLiteral("packCard.") + card.item.packId);
    m_icon->setSystemImage(card.symbolName);
    m_title->setText(card.title);
    m_price->setText(card.priceText);
    // The old text is cleared as well as hidden, so a card reused for a pack without a description
    // keeps nothing of the previous one. Visibility follows the presence of the value, not whether
    // its text is empty.
    m_description->setText(card.description.value_or(QString()));
    m_description->setVisible(card.description.has_value());
    m_caption->setText(card.kindCaption);
    m_count->setText(card.countText.value_or(QString()));
    // The dot separates the caption from the count, so both vanish together when there is no
    // count.
    m_countDot->setVisible(card.countText.has_value());
    m_count->setVisible(card.countText.has_value());

    m_statusPart->setVisible(card.synced());
    m_action->setVisible(!card.synced());
    if (card.synced()) {
        // Both branches are wrapped in ThemeColor so that symbol and text share one value and
        // cannot drift apart.
        const ThemeColor color = card.enabled ? ThemeColor(BrandColor::success) : ThemeColor(BrandColor::textTertiary);
        m_statusSymbol->setSystemImage(card.enabled ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
        m_statusSymbol->setColor(color);
        m_statusText->setText(m_copy.text(card.enabled ? LanguagePackTexts::enabled : LanguagePackTexts::disabled));
        setThemeForeground(m_statusText, color);
        // Without the blocker, a state set by setChecked could come back through toggled and
        // onToggle as if the user had flipped the switch. It lasts until the end of this branch.
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(card.enabled);
        m_switch->setAccessibleName(card.title);
        // Every card has one: which pack's list it opens.
        m_viewWordList->setAccessibleDescription(card.title);
    } else {
        m_action->setText(card.actionTitle);
        // The button is disabled while signing in is required and, for the other two actions,
        // while an acquire is running.
        m_action->setEnabled(card.state.actionEnabled);
        // The brand's outline button has no disabled look of its own; an
        // action that cannot run now must not look pressable.
        m_action->graphicsEffect()->setEnabled(!card.state.actionEnabled);
    }
}

} // namespace quill
