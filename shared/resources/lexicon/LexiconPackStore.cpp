#include "shared/resources/lexicon/LexiconPackStore.h"

#include "platform/json/Json.h"
#include "platform/text/Text.h"

#include <algorithm>

namespace quill {

namespace {

const QString kConvertAction = QStringLiteral("convert");
const QString kBundledHashPrefix = QStringLiteral("bundled");

bool higherPriority(const LexiconSyncPack &a, const LexiconSyncPack &b)
{
    return a.priority > b.priority;
}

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

QList<const LexiconSyncPack *> LexiconPackStore::usablePacks(const QList<LexiconSyncPack> &packs,
                                                            PreferenceSuite *suite, const QString &capability,
                                                            const QString &action)
{
    QList<const LexiconSyncPack *> usable;
    for (const LexiconSyncPack &pack : packs) {
        if (!pack.capabilities.contains(capability) || !pack.actions.contains(action))
            continue;
        // Read at every use, so a pack switched off in the application stops
        // at the next conversion without a restart.
        if (isDisabledIn(suite, pack.packId))
            continue;
        usable.append(&pack);
    }
    std::stable_sort(usable.begin(), usable.end(),
                     [](const LexiconSyncPack *a, const LexiconSyncPack *b) { return higherPriority(*a, *b); });
    return usable;
}

QList<LexiconSyncPack> LexiconPackStore::normalizeSyncedPacks(const QList<LexiconSyncPack> &packs)
{
    const QStringList &retired = retiredPackIds();
    QList<LexiconSyncPack> list;
    list.reserve(packs.size() + 2);
    for (const LexiconSyncPack &pack : packs) {
        if (!retired.contains(pack.packId))
            list.append(pack);
    }
    for (const LexiconSyncPack &builtIn : builtInPacks()) {
        // Only the first stored pack with a built-in id is considered.
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const LexiconSyncPack &pack) { return pack.packId == builtIn.packId; });
        if (found == list.end())
            list.append(builtIn);
        else if (found->version < builtIn.version || found->contentHash.startsWith(kBundledHashPrefix))
            *found = builtIn;
    }
    std::stable_sort(list.begin(), list.end(), higherPriority);
    return list;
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
        m_cache.m_packs = builtInPacks();
        return *m_cache.m_packs;
    }

    const QList<LexiconSyncPack> normalized = normalizeSyncedPacks(*decoded);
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
    if (!languageIds.contains(kChineseLanguageId))
        return std::nullopt;
    const QString key = text::trimmingWhitespaceAndNewlines(text);
    if (!isShortcutKey(key))
        return std::nullopt;

    const QList<LexiconSyncPack> packs = loadSyncedPacks();
    const auto suite = openSuite();
    for (const LexiconSyncPack *pack : usablePacks(packs, suite.get(), kLocalExactCapability, kConvertAction)) {
        const std::optional<LexiconExactTables> &tables = pack->payload.localExact;
        if (!tables)
            continue;
        const auto table = tables->constFind(kChineseLanguageId);
        if (table == tables->constEnd())
            continue;
        const auto output = table->constFind(key);
        if (output == table->constEnd() || output->isEmpty())
            continue;
        return *output;
    }
    return std::nullopt;
}

} // namespace quill
