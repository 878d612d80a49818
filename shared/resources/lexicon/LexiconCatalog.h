#pragma once

#include "shared/resources/lexicon/LexiconCatalogItem.h"
#include "shared/resources/lexicon/LexiconSyncPack.h"

#include <QList>

namespace quill::lexicon {

// A pack's catalogue row (the built-in packs carry a description of their own).
LexiconCatalogItem catalogItem(const LexiconSyncPack &pack);
// The rows of the built-in packs, highest priority first.
QList<LexiconCatalogItem> builtInCatalogItems();
// The service's rows (retired ones left out), then the built-in rows it does
// not carry.
QList<LexiconCatalogItem> mergedCatalog(const QList<LexiconCatalogItem> &rows);

} // namespace quill::lexicon
