// The application's side of the pack store: saving a sync, installing a
// download, switching packs on and off, resetting, and catalogue rows.
#include "shared/resources/lexicon/LexiconPackStore.h"

#include "platform/json/Json.h"

#include <QSet>

#include <algorithm>

namespace quill {

namespace {

double secondsSinceEpoch(const QDateTime &time)
{
    return static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0;
}

QByteArray encodePacks(const QList<LexiconSyncPack> &packs)
{
    return json::encode(LexiconSyncPack::listToJson(packs));
}

std::optional<LexiconTextMap> builtInDescription(const QString &packId)
{
    if (packId == LexiconPackStore::kChineseBaseShortsPackId)
        return LexiconTextMap{
            {QStringLiteral("zh"), QStringLiteral("高频回复、礼貌表达和日常短句的连续拼音快捷输入")},
            {QStringLiteral("en"), QStringLiteral("Whole-input Pinyin shortcuts for replies, courtesy, and everyday phrases")}};
    if (packId == LexiconPackStore::kPlatformBrandsPackId)
        return LexiconTextMap{
            {QStringLiteral("zh"), QStringLiteral("保留常用 AI 产品、开发工具与系统名称的大小写")},
            {QStringLiteral("en"), QStringLiteral("Preserve casing for common AI products, developer tools, and platforms")}};
    return std::nullopt;
}

} // namespace

void LexiconPackStore::saveSyncedPacks(const QList<LexiconSyncPack> &packs)
{
    std::lock_guard lock(m_cache.m_mutex);
    const QList<LexiconSyncPack> normalized = normalizeSyncedPacks(packs);
    m_cache.m_packs = normalized;
    const auto suite = openSuite();
    if (!suite)
        return;
    // Stamp the sync only when the packs were stored: a fresh stamp over
    // unstored packs would hold off the next sync for an hour.
    if (suite->setData(kSyncPacksKey, encodePacks(normalized)))
        suite->setReal(kSyncFetchedAtKey, secondsSinceEpoch(m_clock.now()));
}

void LexiconPackStore::installSyncedPack(const LexiconSyncPack &pack)
{
    QList<LexiconSyncPack> packs = loadSyncedPacks();
    packs.removeIf([&](const LexiconSyncPack &stored) { return stored.packId == pack.packId; });
    packs.append(pack);
    saveSyncedPacks(packs);
    setPackEnabled(pack.packId, true);
}

void LexiconPackStore::setPackEnabled(const QString &packId, bool enabled)
{
    const auto suite = openSuite();
    if (!suite)
        return;
    const PreferenceLookup<QStringList> stored = suite->stringList(kDisabledIdsKey);
    QSet<QString> disabled;
    if (stored.isPresent())
        disabled = QSet<QString>(stored->cbegin(), stored->cend());
    if (enabled)
        disabled.remove(packId);
    else
        disabled.insert(packId);
    QStringList sorted(disabled.cbegin(), disabled.cend());
    std::sort(sorted.begin(), sorted.end());
    suite->setStringList(kDisabledIdsKey, sorted);
}

bool LexiconPackStore::isPackEnabled(const QString &packId) const
{
    const auto suite = openSuite();
    return !isDisabledIn(suite.get(), packId);
}

bool LexiconPackStore::isPackSynced(const QString &packId) const
{
    if (packId == kPlatformBrandsPackId || packId == kChineseBaseShortsPackId)
        return true;
    const QList<LexiconSyncPack> packs = loadSyncedPacks();
    return std::any_of(packs.cbegin(), packs.cend(), [&](const LexiconSyncPack &p) { return p.packId == packId; });
}

void LexiconPackStore::resetSyncedPacks()
{
    std::lock_guard lock(m_cache.m_mutex);
    const QList<LexiconSyncPack> builtIns = builtInPacks();
    m_cache.m_packs = builtIns;
    const auto suite = openSuite();
    if (!suite)
        return;
    suite->setData(kSyncPacksKey, encodePacks(builtIns));
    suite->remove(kSyncFetchedAtKey);
}

bool LexiconPackStore::isSyncFresh(const QDateTime &now, std::chrono::milliseconds maxAge) const
{
    const auto suite = openSuite();
    const double fetchedAt = suite ? suite->real(kSyncFetchedAtKey).valueOr(0.0) : 0.0;
    if (!(fetchedAt > 0))
        return false;
    return secondsSinceEpoch(now) - fetchedAt < std::chrono::duration<double>(maxAge).count();
}

LexiconCatalogItem LexiconPackStore::catalogItem(const LexiconSyncPack &pack)
{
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

QList<LexiconCatalogItem> LexiconPackStore::builtInCatalogItems()
{
    QList<LexiconCatalogItem> rows;
    for (const LexiconSyncPack &pack : builtInPacks())
        rows.append(catalogItem(pack));
    std::stable_sort(rows.begin(), rows.end(),
                     [](const LexiconCatalogItem &a, const LexiconCatalogItem &b) { return a.priority > b.priority; });
    return rows;
}

QList<LexiconCatalogItem> LexiconPackStore::mergedCatalog(const QList<LexiconCatalogItem> &rows)
{
    const QStringList &retired = retiredPackIds();
    QList<LexiconCatalogItem> merged;
    for (const LexiconCatalogItem &row : rows) {
        if (!retired.contains(row.packId))
            merged.append(row);
    }
    const qsizetype kept = merged.size();
    for (const LexiconCatalogItem &builtIn : builtInCatalogItems()) {
        const bool carried = std::any_of(merged.cbegin(), merged.cbegin() + kept,
                                         [&](const LexiconCatalogItem &row) { return row.packId == builtIn.packId; });
        if (!carried)
            merged.append(builtIn);
    }
    return merged;
}

} // namespace quill
