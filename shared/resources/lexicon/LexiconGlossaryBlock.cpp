// The glossary block of the convert, polish and explain prompts.
#include "LexiconGlossaryBlock.h"

#include "shared/resources/lexicon/LexiconBuiltInPacks.h"
#include "shared/resources/lexicon/LexiconPackList.h"

#include "platform/text/Text.h"

#include <algorithm>

namespace quill::lexicon {

namespace {

const QString kArrow = QStringLiteral(" \u2192 ");

bool isAscii(QStringView text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// Full lower-casing; on ASCII text that is the plain A-Z mapping, which
// skips the Unicode tables.
QString lowered(const QString &text)
{
    if (!isAscii(text))
        return text::lowercasedRoot(text);
    QString out = text;
    for (QChar &c : out)
        c = QChar(asciiLower(c.unicode()));
    return out;
}

// Whether the lower-cased form occurs in the (already lower-cased) input.
// Nearly every form is ASCII: those are compared letter by letter, lowering
// on the fly, since this runs for every form of every pack on every prompt.
bool mentions(QStringView loweredInput, const QString &form)
{
    if (!isAscii(form)) {
        const QString needle = text::lowercasedRoot(form);
        return !needle.isEmpty() && loweredInput.contains(needle);
    }
    const qsizetype m = form.size();
    const qsizetype n = loweredInput.size();
    if (m == 0 || m > n)
        return false;
    const char16_t *hay = reinterpret_cast<const char16_t *>(loweredInput.utf16());
    const char16_t *needle = reinterpret_cast<const char16_t *>(form.utf16());
    const char16_t first = asciiLower(needle[0]);
    for (qsizetype i = 0; i + m <= n; ++i) {
        if (hay[i] != first)
            continue;
        qsizetype k = 1;
        while (k < m && hay[i + k] == asciiLower(needle[k]))
            ++k;
        if (k == m)
            return true;
    }
    return false;
}

// An entry the input mentions through its preferred form, a surface form or
// an alias.
bool isMentioned(const LexiconSyncPack::Entry &entry, const QString &loweredInput)
{
    if (loweredInput.isEmpty())
        return false;
    if (mentions(loweredInput, entry.preferred))
        return true;
    const auto anyMentioned = [&](const QStringList &forms) {
        return std::any_of(forms.cbegin(), forms.cend(), [&](const QString &f) { return mentions(loweredInput, f); });
    };
    return anyMentioned(entry.surface) || (entry.aliases && anyMentioned(*entry.aliases));
}

QString termLine(const QString &slug, const LexiconSyncPack::Entry &entry)
{
    // Distinct variants in order of first appearance; case matters, so
    // "chatgpt" stays a variant of "ChatGPT".
    QStringList variants;
    const auto addVariants = [&](const QStringList &forms) {
        for (const QString &form : forms) {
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
    if (!variants.isEmpty())
        line += variants.join(QStringLiteral(" / ")) + kArrow;
    line += entry.preferred;
    if (!attributes.isEmpty())
        line += QStringLiteral(" (") + attributes.join(QStringLiteral("; ")) + u')';
    return line;
}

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
    return phrase.useIn.value_or(polishOnly).contains(action);
}

QString scanBlock(const QString &header, const QList<const LexiconSyncPack *> &packs, const QString &action,
                   const QString &input, qsizetype maxEntries, qsizetype maxPhrases)
{
    const QString loweredInput = lowered(input);
    QStringList terms;
    QStringList phrases;
    for (const LexiconSyncPack *pack : packs) {
        // Once the term lines are full no later pack adds any, so matching
        // would be wasted work.
        if (terms.size() < maxEntries) {
            QList<const LexiconSyncPack::Entry *> mentioned;
            QList<const LexiconSyncPack::Entry *> others;
            for (const LexiconSyncPack::Entry &entry : pack->payload.entries)
                (isMentioned(entry, loweredInput) ? mentioned : others).append(&entry);
            mentioned.append(others);
            for (const LexiconSyncPack::Entry *entry : std::as_const(mentioned)) {
                if (terms.size() >= maxEntries)
                    break;
                terms.append(termLine(pack->slug, *entry));
            }
        }
        for (const LexiconSyncPack::Phrase &phrase : pack->payload.phrases) {
            if (phrases.size() >= maxPhrases)
                break;
            if (phraseServes(phrase, action))
                phrases.append(phraseLine(pack->slug, phrase));
        }
    }
    if (terms.isEmpty() && phrases.isEmpty())
        return {};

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

// The term lines of one pack: the entries the input mentions first, then the
// others, each group in the pack's order, until `terms` holds `maxEntries`.
void appendTermLines(const LexiconGlossaryIndex &index, const LexiconSyncPack &pack,
                     const std::vector<qsizetype> &mentioned, qsizetype maxEntries, QStringList &terms)
{
    const QList<LexiconSyncPack::Entry> &entries = pack.payload.entries;
    const qsizetype first = index.firstTerm(pack);
    const auto begin = std::lower_bound(mentioned.cbegin(), mentioned.cend(), first);
    const auto end = std::lower_bound(begin, mentioned.cend(), first + entries.size());
    for (auto term = begin; term != end && terms.size() < maxEntries; ++term)
        terms.append(termLine(pack.slug, entries[*term - first]));
    auto nextMentioned = begin;
    for (qsizetype i = 0; i < entries.size() && terms.size() < maxEntries; ++i) {
        if (nextMentioned != end && *nextMentioned == first + i)
            ++nextMentioned;
        else
            terms.append(termLine(pack.slug, entries[i]));
    }
}

} // namespace

std::optional<QString> glossaryHeader(const std::optional<ConvertConfigDocument::ActionsConfig> &actions)
{
    if (!actions)
        return kDefaultGlossaryHeader;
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
    if (usable.isEmpty())
        return {};
    const std::vector<qsizetype> mentioned = index.mentionedTerms(input);
    QStringList terms;
    QStringList phrases;
    for (const LexiconSyncPack *pack : usable) {
        appendTermLines(index, *pack, mentioned, maxEntries, terms);
        for (const LexiconSyncPack::Phrase &phrase : pack->payload.phrases) {
            if (phrases.size() >= maxPhrases)
                break;
            if (phraseServes(phrase, action))
                phrases.append(phraseLine(pack->slug, phrase));
        }
    }
    if (terms.isEmpty() && phrases.isEmpty())
        return {};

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
    return glossaryBlock(header, LexiconGlossaryIndex(packs), isDisabled, action, input, maxEntries, maxPhrases);
}

QString glossaryBlockByScan(const QString &header, const QList<LexiconSyncPack> &packs,
                            const std::function<bool(const QString &packId)> &isDisabled, const QString &action,
                            const QString &input, qsizetype maxEntries, qsizetype maxPhrases)
{
    const QList<const LexiconSyncPack *> usable = usablePacks(packs, isDisabled, kPromptGlossaryCapability, action);
    if (usable.isEmpty())
        return {};
    return scanBlock(header, usable, action, input, maxEntries, maxPhrases);
}

} // namespace quill::lexicon
