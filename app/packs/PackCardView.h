#pragma once

#include "app/packs/model/LanguagePacksPageModel.h"
#include "app/shell/kit/BrandCard.h"

#include <functional>

class QLabel;

namespace quill {

class BrandButton;
class SymbolView;
class ToggleSwitch;

// One pack's card on the language-pack page: icon, title, price, description,
// kind and word-list count, then either the enable switch with "View Word
// List" (a stored pack) or one action button. It shows a `PackCard` and
// reports presses; the page decides what they do.
class PackCardView final : public BrandCard {
public:
    static constexpr int kMinimumHeight = 244;

    explicit PackCardView(const MacCopy &copy, QWidget *parent = nullptr);

    // Shows `card`; setting the switch here reports nothing.
    void setCard(const PackCard &card);
    const PackCard &card() const { return m_card; }

    std::function<void(bool enabled)> onToggle;
    std::function<void()> onViewWordList;
    std::function<void()> onAction;

private:
    PackCard m_card;
    SymbolView *m_icon;
    QLabel *m_title;
    QLabel *m_price;
    QLabel *m_description;
    QLabel *m_caption;
    QLabel *m_countDot;
    QLabel *m_count;
    QWidget *m_statusPart;
    SymbolView *m_statusSymbol;
    QLabel *m_statusText;
    ToggleSwitch *m_switch;
    BrandButton *m_viewWordList;
    BrandButton *m_action;
    MacCopy m_copy;
};

} // namespace quill
