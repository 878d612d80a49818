/*
 * Turns catalogue facts into what a card displays: its state, texts and icon. These are pure
 * functions without shared state, and the page model combines their results into one PackCard.
 */
#include "LanguagePackCards.h"

#include "app/packs/model/LanguagePackTexts.h"
#include "shared/resources/lexicon/LexiconBuiltInPacks.h"

namespace quill {

namespace {

const QString kRagDocumentsCapability = QStringLiteral("rag_documents");

} // namespace

// The first true fact wins: a stored pack shows its status row even when signed out, and an
// unlocked pack offers the download without looking at the session. A running acquire disables the
// button but keeps the action, so (false, true, false, true) gives a disabled download.
PackCardState packCardState(bool synced, bool unlocked, bool signedIn, bool acquireRunning)
{
    if (synced)
        return {PackCardAction::statusRow, true};
    if (unlocked)
        return {PackCardAction::download, !acquireRunning};
    if (signedIn)
        return {PackCardAction::buyAndDownload, !acquireRunning};
    return {PackCardAction::signInRequired, false};
}

// A key that is present wins even if its text is empty; the second language is used when the first
// key is absent. With only "zh" in the table, an English interface shows the Chinese text.
QString localizedPackText(const LexiconTextMap &table, const MacCopy &copy)
{
    const QString zh = QStringLiteral("zh");
    const QString en = QStringLiteral("en");
    const bool chinese = copy.isChinese();
    const QString &first = chinese ? zh : en;
    const QString &second = chinese ? en : zh;
    if (const auto found = table.constFind(first); found != table.cend())
        return found.value();
    return table.value(second);
}

QString packPriceText(const LexiconCatalogItem &item, const MacCopy &copy)
{
    if (item.priceCredits == 0)
        return copy.text(LanguagePackTexts::free);
    return copy.text(LanguagePackTexts::price).arg(item.priceCredits);
}

QString languagePackKindCaption(const LexiconCatalogItem &item, const MacCopy &copy)
{
    // The order matters for a pack with both capabilities: it counts as shortcut phrases, which
    // agrees with the bolt icon from packSymbolName.
    if (item.capabilities.contains(lexicon::kLocalExactCapability))
        return copy.text(LanguagePackTexts::shortcutPhrases);
    if (item.capabilities.contains(kRagDocumentsCapability))
        return copy.text(LanguagePackTexts::knowledgeBase);
    return copy.text(LanguagePackTexts::termsAndNames);
}

QString packSymbolName(const LexiconCatalogItem &item)
{
    return item.capabilities.contains(lexicon::kLocalExactCapability) ? QStringLiteral("bolt.fill")
                                                                      : QStringLiteral("text.book.closed.fill");
}

std::optional<QString> packCountText(qsizetype rowCount, const MacCopy &copy)
{
    if (rowCount < 1)
        return std::nullopt;
    return copy.text(LanguagePackTexts::itemCount).arg(rowCount);
}

// Tests unlocked before signedIn, as packCardState does. Keep the two in step, or a button's title
// would name another action than its state.
QString packActionTitle(const LexiconCatalogItem &item, bool signedIn, const MacCopy &copy)
{
    if (item.unlocked)
        return copy.text(LanguagePackTexts::download);
    if (signedIn)
        return copy.text(LanguagePackTexts::buyAndDownload).arg(item.priceCredits);
    return copy.text(LanguagePackTexts::signInRequired);
}

} // namespace quill
