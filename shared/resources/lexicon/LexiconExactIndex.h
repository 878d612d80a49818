#pragma once

#include "shared/resources/lexicon/LexiconSyncPack.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace quill {

// The Chinese exact replacements of one pack list, by typed key: for each key
// the non-empty outputs of the packs that carry "local_exact" and serve
// "convert", in the order the lookup asks them (priority, highest first,
// stably). Built once per list, so a lookup costs one hash of the key.
class LexiconExactIndex {
public:
    explicit LexiconExactIndex(const QList<LexiconSyncPack> &packs);

    // The output of the first pack holding `key` that is not switched off.
    std::optional<QString> output(const QString &key, const QSet<QString> &disabledPackIds) const;

private:
    struct Candidate {
        QString packId;
        QString output;
    };
    QHash<QString, QList<Candidate>> m_candidates;
};

} // namespace quill
