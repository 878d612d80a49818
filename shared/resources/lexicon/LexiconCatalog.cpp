/*
 * Turns language packs into catalogue rows and completes a delivered catalogue with the built-in
 * ones. catalogItem() maps a single pack, builtInCatalogItems() applies it to the built-in packs
 * and sorts the result, and mergedCatalog() appends those rows where the delivered list lacks
 * them.
 */
#include "LexiconCatalog.h"

#include "shared/resources/lexicon/LexiconBuiltInPacks.h"

#include <algorithm>

namespace quill::lexicon {

namespace {

// Descriptions are looked up by pack id; any other pack gets nullopt, and its row is then written
// to JSON without a description.
std::optional<LexiconTextMap> builtInDescription(const QString &packId)
{
    if (packId == kChineseBaseShortsPackId)
        return LexiconTextMap{
            {QStringLiteral("zh"), QStringLiteral("高频回复、礼貌表达和日常短句的连续拼音快捷输入")},
            {QStringLiteral("en"), QStringLiteral("Whole-input Pinyin shortcuts for replies, courtesy, and everyday phrases")}};
    if (packId == kPlatformBrandsPackId)
        return LexiconTextMap{
            {QStringLiteral("zh"), QStringLiteral("保留常用 AI 产品、开发工具与系统名称的大小写")},
            {QStringLiteral("en"), QStringLiteral("Preserve casing for common AI products, developer tools, and platforms")}};
    return std::nullopt;
}

} // namespace

LexiconCatalogItem catalogItem(const LexiconSyncPack &pack)
{
    // Counts entries, phrases and the rows of every exact table together: 3 entries, 2 phrases and
    // one table of 100 rows give 105.
    qint64 count = pack.payload.entries.size() + pack.payload.phrases.size();
    if (pack.payload.localExact) {
        for (const auto &table : *pack.payload.localExact)
            count += table.size();
    }
    LexiconCatalogItem item;
    item.packId = pack.packId;
    item.slug = pack.slug;
    item.kind = pack.kind;
    item.title = pack.title;
    item.description = builtInDescription(pack.packId);
    item.visibility = pack.visibility;
    item.ownerType = pack.ownerType;
    // Price, unlocked state and locked reason are fixed here, whatever the pack holds.
    item.priceCredits = 0;
    item.actions = pack.actions;
    item.localeScope = pack.localeScope;
    item.capabilities = pack.capabilities;
    item.defaultEnabled = pack.defaultEnabled;
    item.priority = pack.priority;
    item.version = pack.version;
    item.contentHash = pack.contentHash;
    item.entryCount = count;
    item.unlocked = true;
    item.lockedReason = QStringLiteral("none");
    return item;
}

QList<LexiconCatalogItem> builtInCatalogItems()
{
    QList<LexiconCatalogItem> rows;
    for (const LexiconSyncPack &pack : builtInPacks())
        rows.append(catalogItem(pack));
    // Larger priority first, so 100 precedes 10; the stable sort keeps packs of equal priority in
    // builtInPacks() order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const LexiconCatalogItem &a, const LexiconCatalogItem &b) { return a.priority > b.priority; });
    return rows;
}

QList<LexiconCatalogItem> mergedCatalog(const QList<LexiconCatalogItem> &rows)
{
    const QStringList &retired = retiredPackIds();
    QList<LexiconCatalogItem> merged;
    for (const LexiconCatalogItem &row : rows) {
        if (!retired.contains(row.packId))
            merged.append(row);
    }
    // Fixes the search range to the delivered rows, leaving out built-in rows appended below. A
    // delivered row wins over the built-in one with the same id, whatever their versions. An empty
    // input yields just the built-in rows.
    const qsizetype kept = merged.size();
    for (const LexiconCatalogItem &builtIn : builtInCatalogItems()) {
        // The iterators are taken afresh on each pass because append() may reallocate the list.
        const bool carried = std::any_of(merged.cbegin(), merged.cbegin() + kept,
                                         [&](const LexiconCatalogItem &row) { return row.packId == builtIn.packId; });
        if (!carried)
            merged.append(builtIn);
    }
    return merged;
}

} // namespace quill::lexicon
