#pragma once

#include "shared/resources/config/ConvertConfigDocument.h"
#include "shared/resources/lexicon/LexiconGlossaryIndex.h"
#include "shared/resources/lexicon/LexiconSyncPack.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace quill::lexicon {

// The header the glossary block uses when the document supplies none.
inline const QString kDefaultGlossaryHeader = QStringLiteral(
    "## Authorized glossaries and phrase banks\n"
    "Prefer these terms and phrases when they match the input. Do not invent glossary entries.");

// The block's header under the document's action settings, or none when the
// kill switch or the policy switches the block off.
std::optional<QString> glossaryHeader(const std::optional<ConvertConfigDocument::ActionsConfig> &actions);

// Terms and phrases of the usable glossary packs of the index's list for
// `action` under `header`, terms the input mentions first; empty when
// nothing applies. `isDisabled` tells the packs switched off.
QString glossaryBlock(const QString &header, const LexiconGlossaryIndex &index,
                      const std::function<bool(const QString &packId)> &isDisabled, const QString &action,
                      const QString &input, qsizetype maxEntries, qsizetype maxPhrases);
// The same over a list without an index of its own (the index is built for
// the one call).
QString glossaryBlock(const QString &header, const QList<LexiconSyncPack> &packs,
                      const std::function<bool(const QString &packId)> &isDisabled, const QString &action,
                      const QString &input, qsizetype maxEntries, qsizetype maxPhrases);

} // namespace quill::lexicon
