/*
 * Answers exact shortcut lookups across several packs. The constructor gathers, for each key, the
 * outputs in the order usablePacks() returns the packs, and output() takes the first one whose
 * pack is not disabled.
 */
#include "LexiconExactIndex.h"

#include "shared/resources/lexicon/LexiconBuiltInPacks.h"
#include "shared/resources/lexicon/LexiconPackList.h"

namespace quill {

LexiconExactIndex::LexiconExactIndex(const QList<LexiconSyncPack> &packs)
{
    // Disabled packs are left in at this stage, since output() receives the disabled set with each
    // call; one index thus serves changing sets without a rebuild.
    const auto noneDisabled = [](const QString &) { return false; };
    for (const LexiconSyncPack *pack :
         lexicon::usablePacks(packs, noneDisabled, lexicon::kLocalExactCapability, QStringLiteral("convert"))) {
        if (!pack->payload.localExact)
            continue;
        const auto table = pack->payload.localExact->constFind(lexicon::kChineseLanguageId);
        if (table == pack->payload.localExact->constEnd())
            continue;
        // An empty output passes the key on to the next pack.
        for (auto row = table->cbegin(); row != table->cend(); ++row) {
            if (!row->isEmpty())
                m_candidates[row.key()].append({pack->packId, *row});
        }
    }
}

std::optional<QString> LexiconExactIndex::output(const QString &key, const QSet<QString> &disabledPackIds) const
{
    const auto candidates = m_candidates.constFind(key);
    if (candidates == m_candidates.constEnd())
        return std::nullopt;
    // If packs A and B both carry the key, disabling A yields B's output, and disabling both
    // yields nullopt.
    for (const Candidate &candidate : *candidates) {
        if (!disabledPackIds.contains(candidate.packId))
            return candidate.output;
    }
    return std::nullopt;
}

} // namespace quill
