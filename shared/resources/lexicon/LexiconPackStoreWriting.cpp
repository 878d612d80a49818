// The application's side of the pack store: saving a sync, installing a
// download, switching packs on and off, resetting.
#include "shared/resources/lexicon/LexiconPackStore.h"

#include "platform/json/Json.h"
#include "shared/resources/lexicon/LexiconBuiltInPacks.h"
#include "shared/resources/lexicon/LexiconPackList.h"

#include <QSet>

namespace quill {

namespace {

double secondsSinceEpoch(const QDateTime &time)
{
    // Dividing by a floating-point number keeps the milliseconds: 1500 ms becomes 1.5.
    return static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0;
}

QByteArray encodePacks(const QList<LexiconSyncPack> &packs)
{
    return json::encode(LexiconSyncPack::listToJson(packs));
}

} // namespace

void LexiconPackStore::saveSyncedPacks(const QList<LexiconSyncPack> &packs)
{
    // Held through the write as well, so a first load in another thread cannot run between the
    // change of the cache and that of the stored list.
    std::lock_guard lock(m_cache.m_mutex);
    const QList<LexiconSyncPack> normalized = lexicon::normalizeSyncedPacks(packs);
    // Done before the suite is opened: this process uses the new packs even when they cannot be
    // stored.
    m_cache.setPacks(normalized);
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
    // Loading and saving each take the cache's mutex, which is not re-entrant, so it must not be
    // held here.
    QList<LexiconSyncPack> packs = loadSyncedPacks();
    // Normalising keeps the first pack of an id, so with the old copy still in the list the
    // appended one would be dropped.
    packs.removeIf([&](const LexiconSyncPack &stored) { return stored.packId == pack.packId; });
    packs.append(pack);
    saveSyncedPacks(packs);
    // Clears an earlier switch-off of the same id, so an installed pack takes effect.
    setPackEnabled(pack.packId, true);
}

void LexiconPackStore::setPackEnabled(const QString &packId, bool enabled)
{
    const auto suite = openSuite();
    if (!suite)
        return;
    // Read from the suite itself, so the change is applied to the stored list and not to the
    // cached ids.
    const PreferenceLookup<QStringList> stored = suite->stringList(kDisabledIdsKey);
    QSet<QString> disabled;
    if (stored.isPresent())
        disabled = QSet<QString>(stored->cbegin(), stored->cend());
    if (enabled)
        disabled.remove(packId);
    else
        disabled.insert(packId);
    // A QSet has no fixed order; sorting stores equal sets as equal lists.
    QStringList sorted(disabled.cbegin(), disabled.cend());
    std::sort(sorted.begin(), sorted.end());
    suite->setStringList(kDisabledIdsKey, sorted);
}

bool LexiconPackStore::isPackEnabled(const QString &packId) const
{
    // An id that belongs to no pack also counts as enabled.
    return !disabledIds().contains(packId);
}

bool LexiconPackStore::isPackSynced(const QString &packId) const
{
    // These two are answered without loading the list.
    if (packId == lexicon::kPlatformBrandsPackId || packId == lexicon::kChineseBaseShortsPackId)
        return true;
    const QList<LexiconSyncPack> packs = loadSyncedPacks();
    return std::any_of(packs.cbegin(), packs.cend(), [&](const LexiconSyncPack &p) { return p.packId == packId; });
}

void LexiconPackStore::resetSyncedPacks()
{
    std::lock_guard lock(m_cache.m_mutex);
    const QList<LexiconSyncPack> builtIns = lexicon::builtInPacks();
    m_cache.setPacks(builtIns);
    const auto suite = openSuite();
    if (!suite)
        return;
    suite->setData(kSyncPacksKey, encodePacks(builtIns));
    // Without the stamp isSyncFresh() returns false, so the reset packs do not pass for a recent
    // sync. The switched-off ids are left as they are.
    suite->remove(kSyncFetchedAtKey);
}

bool LexiconPackStore::isSyncFresh(const QDateTime &now, std::chrono::milliseconds maxAge) const
{
    const auto suite = openSuite();
    const double fetchedAt = suite ? suite->real(kSyncFetchedAtKey).valueOr(0.0) : 0.0;
    // Covers a missing suite or stamp, both read as 0; written as a negation, it refuses NaN too.
    if (!(fetchedAt > 0))
        return false;
    // The limit itself is no longer fresh: with a maxAge of 3600 s and a stamp of 1000, 4599.5 is
    // fresh and 4600 is not.
    return secondsSinceEpoch(now) - fetchedAt < std::chrono::duration<double>(maxAge).count();
}

} // namespace quill
