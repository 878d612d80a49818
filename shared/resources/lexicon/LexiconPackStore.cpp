/*
 * Answers exact replacements and builds glossary blocks from a pack list that is decoded once and
 * kept in the shared cache. Each lookup fetches its index, which first makes sure that the list is
 * loaded and then builds the index if it is missing. The cache's mutex guards this state;
 * functions here take it for a short time and release it before calling another that locks. The
 * switched-off ids are kept apart from the indexes and applied at lookup, so switching a pack does
 * not rebuild anything.
 */
#include "shared/resources/lexicon/LexiconPackStore.h"

#include "platform/json/Json.h"
#include "platform/text/Text.h"
#include "shared/resources/lexicon/LexiconBuiltInPacks.h"
#include "shared/resources/lexicon/LexiconGlossaryBlock.h"
#include "shared/resources/lexicon/LexiconPackList.h"

#include <algorithm>

namespace quill {

namespace {

// The whole typed input of a shortcut: lower-case Latin letters only.
bool isShortcutKey(const QString &key)
{
    // all_of is true for an empty range, so the empty key has to be refused separately.
    if (key.isEmpty())
        return false;
    // "nihao" passes; "Nihao", "ni hao" and "nihao1" do not.
    return std::all_of(key.cbegin(), key.cend(), [](QChar c) { return c >= u'a' && c <= u'z'; });
}

} // namespace

LexiconPackStore::LexiconPackStore(PreferenceSuites &suites, const Clock &clock, LexiconPackCache &cache,
                                   ConvertConfigCache &configCache)
    : m_suites(suites), m_clock(clock), m_cache(cache), m_configCache(configCache)
{
}

std::shared_ptr<PreferenceSuite> LexiconPackStore::openSuite() const
{
    return m_suites.openOrStandard(kSharedSuiteName);
}

// The caller holds the cache's mutex. Resetting drops only the cache's reference: a lookup that
// already holds an index can finish with it.
void LexiconPackCache::setPacks(QList<LexiconSyncPack> packs)
{
    m_packs = std::move(packs);
    m_exactIndex.reset();
    m_glossaryIndex.reset();
}

QSet<QString> LexiconPackStore::disabledIds() const
{
    const auto suite = openSuite();
    // Without a suite no pack counts as switched off.
    if (!suite)
        return {};
    // The stamp is taken before the read: a change in between gives a newer
    // stamp at the next call, which then reads again.
    const std::optional<quint64> stamp = suite->changeStamp();
    // A suite that gives no stamp is read anew at each call and its ids are not cached. The lock
    // is released before the suite is read, and it must not be held by the caller.
    if (stamp) {
        std::lock_guard lock(m_cache.m_mutex);
        if (m_cache.m_disabled && m_cache.m_disabled->stamp == *stamp)
            return m_cache.m_disabled->ids;
    }
    // A value that is not a list of texts counts as an empty list.
    const PreferenceLookup<QStringList> stored = suite->stringList(kDisabledIdsKey);
    QSet<QString> ids;
    if (stored.isPresent())
        ids = QSet<QString>(stored->cbegin(), stored->cend());
    if (stamp) {
        std::lock_guard lock(m_cache.m_mutex);
        m_cache.m_disabled = LexiconPackCache::DisabledIds{*stamp, ids};
    }
    return ids;
}

QList<LexiconSyncPack> LexiconPackStore::loadSyncedPacks() const
{
    std::lock_guard lock(m_cache.m_mutex);
    loadLocked();
    // The copy is made before the lock is released, so the caller's list is independent of later
    // changes to the cache.
    return *m_cache.m_packs;
}

void LexiconPackStore::loadLocked() const
{
    // Once filled, the list stays until setPacks() replaces it; the stored value is not read again
    // here.
    if (m_cache.m_packs)
        return;

    std::optional<PreferenceValue> stored;
    if (const auto suite = openSuite())
        stored = suite->value(kSyncPacksKey);
    // A stored value of another type is treated like a missing one.
    const QByteArray *bytes = stored ? std::get_if<QByteArray>(&*stored) : nullptr;

    // Nothing usable stored: the built-in packs, and the stored value is left
    // exactly as it is.
    std::optional<QList<LexiconSyncPack>> decoded;
    // Both the array and the packs in it must decode; if either step fails, `decoded` stays empty
    // and the built-in packs are used.
    if (bytes) {
        if (const json::Decoded<QJsonArray> array = json::parseArray(*bytes)) {
            if (json::Decoded<QList<LexiconSyncPack>> packs = LexiconSyncPack::listFromJson(*array))
                decoded = std::move(*packs);
        }
    }
    if (!decoded) {
        m_cache.setPacks(lexicon::builtInPacks());
        return;
    }

    const QList<LexiconSyncPack> normalized = lexicon::normalizeSyncedPacks(*decoded);
    // The cache is filled before the write, so lookups use the normalised list whatever becomes of
    // the write.
    m_cache.setPacks(normalized);
    // Normalising a normalised list changes nothing, so a list written back here is not rewritten
    // at the next load.
    if (normalized != *decoded) {
        // The application may have saved new packs since the read above: the
        // normalised list replaces only the very bytes it was made from.
        if (const auto suite = openSuite()) {
            const QByteArray encoded = json::encode(LexiconSyncPack::listToJson(normalized));
            suite->compareAndSet(kSyncPacksKey, stored, PreferenceValue(encoded));
        }
    }
}

std::shared_ptr<const LexiconExactIndex> LexiconPackStore::exactIndex() const
{
    std::lock_guard lock(m_cache.m_mutex);
    loadLocked();
    // Building under the lock keeps two threads from building the same index twice.
    if (!m_cache.m_exactIndex)
        m_cache.m_exactIndex = std::make_shared<const LexiconExactIndex>(*m_cache.m_packs);
    return m_cache.m_exactIndex;
}

std::shared_ptr<const LexiconGlossaryIndex> LexiconPackStore::glossaryIndex() const
{
    std::lock_guard lock(m_cache.m_mutex);
    loadLocked();
    if (!m_cache.m_glossaryIndex)
        m_cache.m_glossaryIndex = std::make_shared<const LexiconGlossaryIndex>(*m_cache.m_packs);
    return m_cache.m_glossaryIndex;
}

std::optional<QString> LexiconPackStore::localExactConversion(const QString &text,
                                                              const std::optional<QString> &context,
                                                              const QStringList &languageIds) const
{
    // A context of white space alone counts as no context; with a real one the exact lookup does
    // not apply.
    if (context && !text::isBlank(*context))
        return std::nullopt;
    if (!languageIds.contains(lexicon::kChineseLanguageId))
        return std::nullopt;
    // Only the ends are trimmed: " nihao\n" is looked up as "nihao", while a space inside the text
    // fails the key test.
    const QString key = text::trimmingWhitespaceAndNewlines(text);
    if (!isShortcutKey(key))
        return std::nullopt;

    return exactIndex()->output(key, disabledIds());
}

QString LexiconPackStore::glossaryInjectionBlock(const QString &action, const std::optional<QString> &input,
                                                 qsizetype maxEntries, qsizetype maxPhrases) const
{
    const ConvertConfigDocument document = ConvertConfigStore(m_suites, m_clock, m_configCache).current();
    const std::optional<QString> header = lexicon::glossaryHeader(document.actions);
    // Tested first, so a block that is switched off costs neither a pack load nor an index.
    if (!header)
        return {};
    // Taken once, so all packs of this block are judged by the same set.
    const QSet<QString> disabled = disabledIds();
    const auto isDisabled = [&](const QString &packId) { return disabled.contains(packId); };
    // The returned shared pointer lives until the call ends and keeps the index alive even if
    // another thread replaces the packs. A missing input mentions no terms, so they follow in pack
    // order.
    return lexicon::glossaryBlock(*header, *glossaryIndex(), isDisabled, action, input.value_or(QString()),
                                  maxEntries, maxPhrases);
}

} // namespace quill
