// The glossary block of the convert, polish and explain prompts.
#include "LexiconGlossaryBlock.h"

#include "platform/text/Text.h"

#include <algorithm>

namespace quill::lexicon {

namespace {

const QString kArrow = QStringLiteral(" \u2192 ");

// Gives, for preferred "ChatGPT" with variants "chatgpt" and "chat gpt", "- [slug] chatgpt / chat
// gpt → ChatGPT", followed by the attributes in brackets if there are some.
QString termLine(const QString &slug, const LexiconSyncPack::Entry &entry)
{
    // Distinct variants in order of first appearance; case matters, so
    // "chatgpt" stays a variant of "ChatGPT".
    QStringList variants;
    const auto addVariants = [&](const QStringList &forms) {
        for (const QString &form : forms) {
            // Leaving out the preferred form keeps a line from reading "X → X". A form listed in
            // both surface and aliases appears once, at its surface position.
            if (form != entry.preferred && !variants.contains(form))
                variants.append(form);
        }
    };
    addVariants(entry.surface);
    if (entry.aliases)
        addVariants(*entry.aliases);

    QStringList attributes;
    if (entry.doNotTranslate.value_or(false))
        attributes.append(QStringLiteral("do_not_translate"));
    if (entry.notes && !entry.notes->isEmpty())
        attributes.append(QStringLiteral("note=") + *entry.notes);

    QString line = QStringLiteral("- [") + slug + QStringLiteral("] ");
    // The arrow belongs to the variants: without them the line is just "- [slug] ChatGPT".
    if (!variants.isEmpty())
        line += variants.join(QStringLiteral(" / ")) + kArrow;
    line += entry.preferred;
    if (!attributes.isEmpty())
        line += QStringLiteral(" (") + attributes.join(QStringLiteral("; ")) + u')';
    return line;
}

// The trigger, when present, joins the slug inside the brackets: "- [slug/trigger] text",
// otherwise "- [slug] text".
QString phraseLine(const QString &slug, const LexiconSyncPack::Phrase &phrase)
{
    QString line = QStringLiteral("- [") + slug;
    if (phrase.trigger)
        line += u'/' + *phrase.trigger;
    return line + QStringLiteral("] ") + phrase.text;
}

bool phraseServes(const LexiconSyncPack::Phrase &phrase, const QString &action)
{
    static const QStringList polishOnly{QStringLiteral("polish")};
    // Only a missing list falls back to polish; a list that is present but empty serves no action.
    return phrase.useIn.value_or(polishOnly).contains(action);
}

// The term lines of one pack: the entries the input mentions first, then the
// others, each group in the pack's order, until `terms` holds `maxEntries`.
void appendTermLines(const LexiconGlossaryIndex &index, const LexiconSyncPack &pack,
                     const std::vector<qsizetype> &mentioned, qsizetype maxEntries, QStringList &terms)
{
    const QList<LexiconSyncPack::Entry> &entries = pack.payload.entries;
    // `mentioned` covers the whole pack list in ascending order, so two binary searches cut out
    // this pack's share. With first = 10, three entries and mentioned {4, 10, 12, 20}, the share
    // is {10, 12}: entries 0 and 2 are written first, then entry 1.
    const qsizetype first = index.firstTerm(pack);
    const auto begin = std::lower_bound(mentioned.cbegin(), mentioned.cend(), first);
    const auto end = std::lower_bound(begin, mentioned.cend(), first + entries.size());
    for (auto term = begin; term != end && terms.size() < maxEntries; ++term)
        terms.append(termLine(pack.slug, entries[*term - first]));
    auto nextMentioned = begin;
    // Both sequences ascend, so one iterator moving in step is enough to skip what the first loop
    // wrote. If that loop stopped at the limit, `terms` is full and this one does not run.
    for (qsizetype i = 0; i < entries.size() && terms.size() < maxEntries; ++i) {
        if (nextMentioned != end && *nextMentioned == first + i)
            ++nextMentioned;
        else
            terms.append(termLine(pack.slug, entries[i]));
    }
}

// The pack's phrases for the action, until `phrases` holds `maxPhrases`.
void appendPhraseLines(const LexiconSyncPack &pack, const QString &action, qsizetype maxPhrases, QStringList &phrases)
{
    for (const LexiconSyncPack::Phrase &phrase : pack.payload.phrases) {
        if (phrases.size() >= maxPhrases)
            break;
        // Only phrases that serve the action use up the limit.
        if (phraseServes(phrase, action))
            phrases.append(phraseLine(pack.slug, phrase));
    }
}

} // namespace

std::optional<QString> glossaryHeader(const std::optional<ConvertConfigDocument::ActionsConfig> &actions)
{
    if (!actions)
        return kDefaultGlossaryHeader;
    // The kill switch is tested before the policy and the custom header, so neither can bring the
    // block back.
    if (actions->killSwitches && actions->killSwitches->lexiconInjection.value_or(false))
        return std::nullopt;
    if (actions->lexicon && actions->lexicon->enabled == false)
        return std::nullopt;
    if (actions->lexicon && actions->lexicon->injectionHeader)
        return *actions->lexicon->injectionHeader;
    return kDefaultGlossaryHeader;
}

QString glossaryBlock(const QString &header, const LexiconGlossaryIndex &index,
                      const std::function<bool(const QString &packId)> &isDisabled, const QString &action,
                      const QString &input, qsizetype maxEntries, qsizetype maxPhrases)
{
    const QList<const LexiconSyncPack *> usable = index.usablePacks(isDisabled, action);
    // Returning here saves scanning the input when no pack could use the result.
    if (usable.isEmpty())
        return {};
    const std::vector<qsizetype> mentioned = index.mentionedTerms(input);
    QStringList terms;
    QStringList phrases;
    // Packs come highest priority first and share both lists, so the limits are totals over all
    // packs. Mentioned terms lead within their own pack: with maxEntries 3, a first pack of three
    // entries fills the list whether or not the input mentions them.
    for (const LexiconSyncPack *pack : usable) {
        appendTermLines(index, *pack, mentioned, maxEntries, terms);
        appendPhraseLines(*pack, action, maxPhrases, phrases);
    }
    // Usable packs can still give no line, for instance when no phrase serves the action or a
    // limit is 0; a header alone is not sent.
    if (terms.isEmpty() && phrases.isEmpty())
        return {};

    // The join puts one newline after the header, so newlines of its own would show up as blank
    // lines.
    QStringList lines{text::trimmingNewlines(header)};
    if (!terms.isEmpty()) {
        lines.append(QStringLiteral("### Terms"));
        lines.append(terms);
    }
    if (!phrases.isEmpty()) {
        lines.append(QStringLiteral("### Phrases"));
        lines.append(phrases);
    }
    return lines.join(u'\n') + u'\n';
}

QString glossaryBlock(const QString &header, const QList<LexiconSyncPack> &packs,
                      const std::function<bool(const QString &packId)> &isDisabled, const QString &action,
                      const QString &input, qsizetype maxEntries, qsizetype maxPhrases)
{
    // The temporary index lives until the call returns. The result is a text of its own, so
    // nothing points into the index afterwards.
    return glossaryBlock(header, LexiconGlossaryIndex(packs), isDisabled, action, input, maxEntries, maxPhrases);
}

} // namespace quill::lexicon
