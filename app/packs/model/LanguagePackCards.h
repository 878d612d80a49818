#pragma once

#include "app/shell/model/MacCopy.h"
#include "shared/resources/lexicon/LexiconCatalogItem.h"

#include <QString>

#include <optional>

namespace quill {

// What the bottom of a pack's card offers.
enum class PackCardAction {
    // A stored pack: its enable switch and "View Word List".
    statusRow,
    download,
    buyAndDownload,
    signInRequired,
};

struct PackCardState {
    PackCardAction action = PackCardAction::statusRow;
    // For the action button; the status row is always usable.
    bool actionEnabled = true;
    bool operator==(const PackCardState &) const = default;
};

// The bottom of a card from four facts: the pack is stored here, the account
// may download it without buying, a session exists, and some acquire runs
// (which disables every action button but changes no title).
PackCardState packCardState(bool synced, bool unlocked, bool signedIn, bool acquireRunning);

// A catalogue text for the interface language: Chinese prefers "zh" then
// "en", English the other way round; no other key counts; empty otherwise.
QString localizedPackText(const LexiconTextMap &table, const MacCopy &copy);
// "Free", or the price in credits.
QString packPriceText(const LexiconCatalogItem &item, const MacCopy &copy);
// "Shortcut phrases", "Knowledge base" or "Terms and names" by capability.
QString languagePackKindCaption(const LexiconCatalogItem &item, const MacCopy &copy);
// The card's icon by capability.
QString packSymbolName(const LexiconCatalogItem &item);
// "<n> items", for a stored pack with at least one word-list row.
std::optional<QString> packCountText(qsizetype rowCount, const MacCopy &copy);
// The title of a card's action button (see PackCardAction).
QString packActionTitle(const LexiconCatalogItem &item, bool signedIn, const MacCopy &copy);

} // namespace quill
