#include "shared/resources/lexicon/LexiconPackStore.h"

#include "platform/json/Json.h"
#include "platform/text/Text.h"
#include "shared/resources/lexicon/LexiconBuiltInPacks.h"
#include "shared/resources/lexicon/LexiconGlossaryBlock.h"
#include "shared/resources/lexicon/LexiconPackList.h"

#include <algorithm>

namespace quill {

namespace {

const QString kConvertAction = QStringLiteral("convert");

// The whole typed input of a shortcut: lower-case Latin letters only.
bool isShortcutKey(const QString &key)
{
    if (key.isEmpty())
        return false;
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

bool LexiconPackStore::isDisabledIn(PreferenceSuite *suite, const QString &packId)
{
    if (!suite)
        return false;
    // A value that is not a list of texts counts as an empty list.
    const PreferenceLookup<QStringList> disabled = suite->stringList(kDisabledIdsKey);
    return disabled.isPresent() && disabled->contains(packId);
}

std::function<bool(const QString &)> LexiconPackStore::disabledCheck() const
{
    // One suite for the whole check; the list itself is read for each pack,
    // so a pack switched off in the application stops at the next use
    // without a restart.
    return [suite = openSuite()](const QString &packId) { return isDisabledIn(suite.get(), packId); };
}

QList<LexiconSyncPack> LexiconPackStore::loadSyncedPacks() const
{
    std::lock_guard lock(m_cache.m_mutex);
    if (m_cache.m_packs)
        return *m_cache.m_packs;

    std::optional<PreferenceValue> stored;
    if (const auto suite = openSuite())
        stored = suite->value(kSyncPacksKey);
    const QByteArray *bytes = stored ? std::get_if<QByteArray>(&*stored) : nullptr;

    // Nothing usable stored: the built-in packs, and the stored value is left
    // exactly as it is.
    std::optional<QList<LexiconSyncPack>> decoded;
    if (bytes) {
        if (const json::Decoded<QJsonArray> array = json::parseArray(*bytes)) {
            if (json::Decoded<QList<LexiconSyncPack>> packs = LexiconSyncPack::listFromJson(*array))
                decoded = std::move(*packs);
        }
    }
    if (!decoded) {
        m_cache.m_packs = lexicon::builtInPacks();
        return *m_cache.m_packs;
    }

    const QList<LexiconSyncPack> normalized = lexicon::normalizeSyncedPacks(*decoded);
    m_cache.m_packs = normalized;
    if (normalized != *decoded) {
        // The application may have saved new packs since the read above: the
        // normalised list replaces only the very bytes it was made from.
        if (const auto suite = openSuite()) {
            const QByteArray encoded = json::encode(LexiconSyncPack::listToJson(normalized));
            suite->compareAndSet(kSyncPacksKey, stored, PreferenceValue(encoded));
        }
    }
    return normalized;
}

std::optional<QString> LexiconPackStore::localExactConversion(const QString &text,
                                                              const std::optional<QString> &context,
                                                              const QStringList &languageIds) const
{
    if (context && !text::isBlank(*context))
        return std::nullopt;
    if (!languageIds.contains(lexicon::kChineseLanguageId))
        return std::nullopt;
    const QString key = text::trimmingWhitespaceAndNewlines(text);
    if (!isShortcutKey(key))
        return std::nullopt;

    const QList<LexiconSyncPack> packs = loadSyncedPacks();
    for (const LexiconSyncPack *pack :
         lexicon::usablePacks(packs, disabledCheck(), lexicon::kLocalExactCapability, kConvertAction)) {
        const std::optional<LexiconExactTables> &tables = pack->payload.localExact;
        if (!tables)
            continue;
        const auto table = tables->constFind(lexicon::kChineseLanguageId);
        if (table == tables->constEnd())
            continue;
        const auto output = table->constFind(key);
        if (output == table->constEnd() || output->isEmpty())
            continue;
        return *output;
    }
    return std::nullopt;
}

QString LexiconPackStore::glossaryInjectionBlock(const QString &action, const std::optional<QString> &input,
                                                 qsizetype maxEntries, qsizetype maxPhrases) const
{
    const ConvertConfigDocument document = ConvertConfigStore(m_suites, m_clock, m_configCache).current();
    const std::optional<QString> header = lexicon::glossaryHeader(document.actions);
    if (!header)
        return {};
    const QList<LexiconSyncPack> packs = loadSyncedPacks();
    return lexicon::glossaryBlock(*header, packs, disabledCheck(), action, input.value_or(QString()), maxEntries,
                                  maxPhrases);
}

} // namespace quill
