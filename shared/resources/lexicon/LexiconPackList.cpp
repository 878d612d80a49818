#include "LexiconPackList.h"

#include "shared/resources/lexicon/LexiconBuiltInPacks.h"

#include <QSet>

#include <algorithm>

namespace quill::lexicon {

namespace {

// A stored pack whose hash carries this prefix is an older built-in copy.
const QString kBundledHashPrefix = QStringLiteral("bundled");

bool higherPriority(const LexiconSyncPack &a, const LexiconSyncPack &b)
{
    return a.priority > b.priority;
}

} // namespace

QList<LexiconSyncPack> normalizeSyncedPacks(const QList<LexiconSyncPack> &packs)
{
    const QStringList &retired = retiredPackIds();
    QList<LexiconSyncPack> list;
    list.reserve(packs.size() + 2);
    // Only the first pack of an id counts, and later copies go before
    // anything else: a copy left behind would be sorted ahead of the first
    // one and compared in its place at the next load, so the list would
    // change again.
    QSet<QString> seen;
    for (const LexiconSyncPack &pack : packs) {
        if (!retired.contains(pack.packId) && !seen.contains(pack.packId)) {
            seen.insert(pack.packId);
            list.append(pack);
        }
    }
    for (const LexiconSyncPack &builtIn : builtInPacks()) {
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const LexiconSyncPack &pack) { return pack.packId == builtIn.packId; });
        if (found == list.end())
            list.append(builtIn);
        else if (found->version < builtIn.version || found->contentHash.startsWith(kBundledHashPrefix))
            *found = builtIn;
    }
    std::stable_sort(list.begin(), list.end(), higherPriority);
    return list;
}

QList<const LexiconSyncPack *> usablePacks(const QList<LexiconSyncPack> &packs,
                                           const std::function<bool(const QString &packId)> &isDisabled,
                                           const QString &capability, const QString &action)
{
    QList<const LexiconSyncPack *> usable;
    for (const LexiconSyncPack &pack : packs) {
        if (!pack.capabilities.contains(capability) || !pack.actions.contains(action))
            continue;
        if (isDisabled(pack.packId))
            continue;
        usable.append(&pack);
    }
    std::stable_sort(usable.begin(), usable.end(),
                     [](const LexiconSyncPack *a, const LexiconSyncPack *b) { return higherPriority(*a, *b); });
    return usable;
}

} // namespace quill::lexicon
