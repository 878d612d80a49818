/*
 * Turns the lower-cased forms of a list's glossary terms into an automaton, then finds the terms
 * an input mentions by walking its characters through it once. The constructor collects a trie,
 * flattens it into sorted arrays and adds the suffix links last, because computing them already
 * uses child() and next() on those arrays. Term numbers run through the whole list and tie the
 * parts together: mentionedTerms() returns them, and firstTerm() maps them back to a pack's
 * entries. Nothing is modified after construction.
 */
#include "LexiconGlossaryIndex.h"

#include "shared/resources/lexicon/LexiconBuiltInPacks.h"
#include "shared/resources/lexicon/LexiconPackList.h"

#include "platform/text/Text.h"

#include <algorithm>

namespace quill {

namespace {

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// Full lower-casing; on ASCII text that is the plain A-Z mapping, which
// skips the Unicode tables.
QString lowered(const QString &text)
{
    // Forms and input both go through this function; lowering them in different ways would make
    // matches fail.
    if (!isAscii(text))
        return text::lowercasedRoot(text);
    QString out = text;
    for (QChar &c : out) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return out;
}

// The trie of the forms while it is built: each node's edges unsorted.
struct TrieBuilder {
    // Both vectors start with the root and grow together, so a node number is valid in each.
    std::vector<std::vector<std::pair<char16_t, qint32>>> edges{{}};
    std::vector<std::vector<qsizetype>> termsAt{{}}; // by node

    qint32 childOrAdd(qint32 node, char16_t c)
    {
        for (const auto &[label, target] : edges[size_t(node)]) {
            if (label == c)
                return target;
        }
        // The new node's number is the size before growing, so it is taken before the vectors are
        // extended.
        const auto added = qint32(edges.size());
        edges[size_t(node)].emplace_back(c, added);
        edges.emplace_back();
        termsAt.emplace_back();
        return added;
    }

    // Forms with a common beginning share nodes. Terms with the same lower-cased form end at the
    // same node, which then lists each of them.
    void add(const QString &form, qsizetype term)
    {
        qint32 node = 0;
        for (QChar c : form)
            node = childOrAdd(node, c.unicode());
        // A term's forms are added one after another: one entry per node.
        std::vector<qsizetype> &terms = termsAt[size_t(node)];
        if (terms.empty() || terms.back() != term)
            terms.push_back(term);
    }
};

} // namespace

LexiconGlossaryIndex::LexiconGlossaryIndex(QList<LexiconSyncPack> packs) : m_list(std::move(packs))
{
    TrieBuilder trie;
    qsizetype term = 0;
    for (const LexiconSyncPack &pack : m_list) {
        // Recorded for packs without the glossary capability too, so that a pack's position in
        // m_list is also its position here.
        m_firstTerm.push_back(term);
        const bool glossary = pack.capabilities.contains(lexicon::kPromptGlossaryCapability);
        for (const LexiconSyncPack::Entry &entry : pack.payload.entries) {
            if (glossary) {
                const auto addForms = [&](const QStringList &forms) {
                    for (const QString &form : forms) {
                        // An empty form would end at the root, which is reached without reading a
                        // character.
                        if (const QString needle = lowered(form); !needle.isEmpty())
                            trie.add(needle, term);
                    }
                };
                addForms({entry.preferred});
                addForms(entry.surface);
                if (entry.aliases)
                    addForms(*entry.aliases);
            }
            // Entries of other packs are counted as well, though their forms are not added. After
            // a non-glossary pack of 3 entries, a glossary pack of 2 has the terms 3 and 4, so
            // first + i holds for every pack.
            ++term;
        }
    }

    // Edges sorted by label in flat arrays, terms likewise.
    const size_t nodes = trie.edges.size();
    m_edgeBegin.reserve(nodes + 1);
    m_formAt.assign(nodes, -1);
    m_termBegin.push_back(0);
    for (size_t node = 0; node < nodes; ++node) {
        auto &edges = trie.edges[node];
        // Labels are unique within a node, so this orders by label, as the binary search in
        // child() requires.
        std::sort(edges.begin(), edges.end());
        m_edgeBegin.push_back(qint32(m_edgeLabels.size()));
        for (const auto &[label, target] : edges) {
            m_edgeLabels.push_back(label);
            m_edgeTargets.push_back(target);
        }
        if (!trie.termsAt[node].empty()) {
            // m_termBegin already holds the start of the next form, so its size less one is the
            // form's number: {0} gives form 0, and after that form's end is pushed the next one
            // gets 1.
            m_formAt[node] = qint32(m_termBegin.size() - 1);
            m_terms.insert(m_terms.end(), trie.termsAt[node].cbegin(), trie.termsAt[node].cend());
            m_termBegin.push_back(qint32(m_terms.size()));
        }
    }
    // This closing entry gives the last node an end for its edge range.
    m_edgeBegin.push_back(qint32(m_edgeLabels.size()));
    // Must be filled before the links are computed, since child() reads the root's ASCII edges
    // only from here.
    m_rootAscii.fill(-1);
    for (const auto &[label, target] : trie.edges[0]) {
        if (label < m_rootAscii.size())
            m_rootAscii[label] = target;
    }

    // Failure and report links, breadth first, so a node's shorter suffixes
    // are done before it.
    m_fail.assign(nodes, 0);
    m_report.assign(nodes, -1);
    m_nextReport.assign(nodes, -1);
    std::vector<qint32> queue{0};
    // The queue grows inside the loop, so it is walked by index; push_back could invalidate an
    // iterator.
    for (size_t head = 0; head < queue.size(); ++head) {
        const qint32 node = queue[head];
        for (qint32 e = m_edgeBegin[size_t(node)]; e < m_edgeBegin[size_t(node) + 1]; ++e) {
            const qint32 target = m_edgeTargets[size_t(e)];
            // A child of the root must fail to the root: next() would return the child itself and
            // make it its own link. For the forms "she" and "he", node "sh" fails to "h", so "she"
            // gets next("h", 'e'), which is "he".
            const qint32 fail = node == 0 ? 0 : next(m_fail[size_t(node)], m_edgeLabels[size_t(e)]);
            m_fail[size_t(target)] = fail;
            m_nextReport[size_t(target)] = m_report[size_t(fail)];
            // In the same example "she" reports itself and its next report is "he", so reaching
            // one node yields both forms.
            m_report[size_t(target)] = m_formAt[size_t(target)] >= 0 ? target : m_report[size_t(fail)];
            queue.push_back(target);
        }
    }
}

qint32 LexiconGlossaryIndex::child(qint32 node, char16_t c) const
{
    if (node == 0 && c < m_rootAscii.size())
        return m_rootAscii[c];
    const auto begin = m_edgeLabels.cbegin() + m_edgeBegin[size_t(node)];
    const auto end = m_edgeLabels.cbegin() + m_edgeBegin[size_t(node) + 1];
    const auto found = std::lower_bound(begin, end, c);
    return found != end && *found == c ? m_edgeTargets[size_t(found - m_edgeLabels.cbegin())] : -1;
}

// Drops to ever shorter suffixes until one has an edge for `c`. Each link leads nearer to the
// root, which answers 0 at the latest, so the loop ends.
qint32 LexiconGlossaryIndex::next(qint32 node, char16_t c) const
{
    for (;;) {
        if (const qint32 target = child(node, c); target >= 0)
            return target;
        if (node == 0)
            return 0;
        node = m_fail[size_t(node)];
    }
}

QList<const LexiconSyncPack *> LexiconGlossaryIndex::usablePacks(
    const std::function<bool(const QString &packId)> &isDisabled, const QString &action) const
{
    return lexicon::usablePacks(m_list, isDisabled, lexicon::kPromptGlossaryCapability, action);
}

qsizetype LexiconGlossaryIndex::firstTerm(const LexiconSyncPack &pack) const
{
    // The position comes from the address, so `pack` must be the element inside m_list; an equal
    // copy would give a meaningless index.
    return m_firstTerm[size_t(&pack - m_list.constData())];
}

// Forms match anywhere, without regard to word boundaries: the form "ai" is found in "said".
std::vector<qsizetype> LexiconGlossaryIndex::mentionedTerms(const QString &input) const
{
    std::vector<qsizetype> mentioned;
    if (input.isEmpty() || m_terms.empty())
        return mentioned;
    // A form found once need not be reported again, nor the shorter forms
    // on its suffix chain: that keeps the pass linear in the input.
    std::vector<bool> found(m_termBegin.size() - 1);
    qint32 node = 0;
    for (const QChar c : lowered(input)) {
        node = next(node, c.unicode());
        for (qint32 at = m_report[size_t(node)]; at >= 0; at = m_nextReport[size_t(at)]) {
            const auto form = size_t(m_formAt[size_t(at)]);
            if (found[form])
                break;
            found[form] = true;
            mentioned.insert(mentioned.end(), m_terms.cbegin() + m_termBegin[form],
                             m_terms.cbegin() + m_termBegin[form + 1]);
        }
    }
    // A term appears once for each of its forms found, hence the removal of duplicates. Callers
    // search the result by bisection and need it ascending.
    std::sort(mentioned.begin(), mentioned.end());
    mentioned.erase(std::unique(mentioned.begin(), mentioned.end()), mentioned.end());
    return mentioned;
}

} // namespace quill
