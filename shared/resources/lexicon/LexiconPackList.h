#pragma once

#include "shared/resources/lexicon/LexiconSyncPack.h"

#include <QList>
#include <QString>

#include <functional>

namespace quill::lexicon {

// Later copies of an id and retired packs dropped, built-in packs added or
// upgraded, then a stable sort by priority, highest first. Normalising the
// result again changes nothing.
QList<LexiconSyncPack> normalizeSyncedPacks(const QList<LexiconSyncPack> &packs);

// The packs of `packs` that carry the capability, serve the action and are
// not switched off (`isDisabled` is asked for each such pack), sorted by
// priority, highest first, stably.
QList<const LexiconSyncPack *> usablePacks(const QList<LexiconSyncPack> &packs,
                                           const std::function<bool(const QString &packId)> &isDisabled,
                                           const QString &capability, const QString &action);

} // namespace quill::lexicon
