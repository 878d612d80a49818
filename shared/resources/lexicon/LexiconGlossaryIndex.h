#pragma once

#include "shared/resources/lexicon/LexiconSyncPack.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <vector>

namespace quill {

// The glossary packs of one pack list, with every form of every term of them
// in one automaton (Aho-Corasick over UTF-16 code units), so the terms an
// input mentions are found in one pass over it, whatever the number of terms.
// Built once per pack list; answering is const and safe from several threads.
class LexiconGlossaryIndex {
public:
    explicit LexiconGlossaryIndex(QList<LexiconSyncPack> packs);
    LexiconGlossaryIndex(const LexiconGlossaryIndex &) = delete;
    LexiconGlossaryIndex &operator=(const LexiconGlossaryIndex &) = delete;

    // The list's usable packs for the glossary (lexicon::usablePacks).
    QList<const LexiconSyncPack *> usablePacks(const std::function<bool(const QString &packId)> &isDisabled,
                                               const QString &action) const;

    // The terms of the list are numbered pack by pack, in list order; this
    // is the number of the pack's first term. `pack` is one of usablePacks.
    qsizetype firstTerm(const LexiconSyncPack &pack) const;

    // The numbers of the terms of glossary packs that `input` mentions,
    // ascending: a form that is not empty once lower-cased occurs in the
    // lower-cased input (full Unicode lower-casing on both sides).
    std::vector<qsizetype> mentionedTerms(const QString &input) const;

private:
    qint32 child(qint32 node, char16_t c) const;
    qint32 next(qint32 node, char16_t c) const;

    const QList<LexiconSyncPack> m_list;
    std::vector<qsizetype> m_firstTerm; // by position in m_list

    // The automaton; node 0 is the root. A node's edges are
    // m_edgeLabels/m_edgeTargets[m_edgeBegin[node] .. m_edgeBegin[node + 1]),
    // sorted by label.
    std::vector<qint32> m_edgeBegin;
    std::vector<char16_t> m_edgeLabels;
    std::vector<qint32> m_edgeTargets;
    std::array<qint32, 128> m_rootAscii{}; // the root's edges for ASCII, -1 for none
    std::vector<qint32> m_fail;
    // The nearest node on the suffix chain (the node itself included) that
    // ends a form, or -1; for a node that ends a form, the next such node
    // after it.
    std::vector<qint32> m_report;
    std::vector<qint32> m_nextReport;
    // Forms that end at a node are numbered; their terms are
    // m_terms[m_termBegin[form] .. m_termBegin[form + 1]).
    std::vector<qint32> m_formAt; // by node, -1 where no form ends
    std::vector<qint32> m_termBegin;
    std::vector<qsizetype> m_terms;
};

} // namespace quill
