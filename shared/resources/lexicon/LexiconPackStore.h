#pragma once

#include "platform/clock/Clock.h"
#include "platform/prefs/PreferenceSuite.h"
#include "shared/resources/config/ConvertConfigDocument.h"
#include "shared/resources/config/ConvertConfigStore.h"
#include "shared/resources/lexicon/LexiconCatalogItem.h"
#include "shared/resources/lexicon/LexiconSyncPack.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <mutex>
#include <optional>

namespace quill {

// The effective pack list a process keeps, with the lock that guards it and
// the read-normalise-write of the stored list. The program's services own
// the one cache of the process; tests build their own so each starts like a
// fresh process.
class LexiconPackCache {
public:
    LexiconPackCache() = default;
    LexiconPackCache(const LexiconPackCache &) = delete;
    LexiconPackCache &operator=(const LexiconPackCache &) = delete;

private:
    friend class LexiconPackStore;

    std::mutex m_mutex; // not re-entrant: nothing under it takes it again
    std::optional<QList<LexiconSyncPack>> m_packs;
};

// The language packs of both programs: the stored packs merged with the
// built-in ones, the exact local replacement, the glossary block for prompts
// and the application's writing operations. Cheap to construct: it holds
// references only; the decoded list lives in the cache.
class LexiconPackStore {
public:
    // Keys in the shared suite "group.com.halvoric.quill".
    static inline const QString kSyncPacksKey = QStringLiteral("lexicon_sync_packs_v1");
    static inline const QString kDisabledIdsKey = QStringLiteral("language_pack_disabled_ids_v1");
    static inline const QString kSyncFetchedAtKey = QStringLiteral("lexicon_sync_fetched_at");

    static inline const QString kPlatformBrandsPackId = QStringLiteral("pack_platform_brands");
    static inline const QString kChineseBaseShortsPackId = QStringLiteral("pack_chinese_base_shorts");
    static inline const QString kPromptGlossaryCapability = QStringLiteral("prompt_glossary");
    static inline const QString kLocalExactCapability = QStringLiteral("local_exact");
    static inline const QString kChineseLanguageId = QStringLiteral("chinese");
    // The header the glossary block uses when the document supplies none.
    static inline const QString kDefaultGlossaryHeader = QStringLiteral(
        "## Authorized glossaries and phrase banks\n"
        "Prefer these terms and phrases when they match the input. Do not invent glossary entries.");

    // One row of the built-in brand glossary.
    struct BrandTerm {
        QString name;
        QStringList forms; // written forms that identify the term, name first
        bool operator==(const BrandTerm &) const = default;
    };

    LexiconPackStore(PreferenceSuites &suites, const Clock &clock, LexiconPackCache &cache,
                     ConvertConfigCache &configCache);

    // ---- constant tables (built once per process) ----

    static const QStringList &retiredPackIds();
    static const QMap<QString, QString> &chineseBaseShortsTable();
    static const QList<BrandTerm> &platformBrandTerms();
    // The brand pack, then the shortcut pack (a fresh list each call).
    static QList<LexiconSyncPack> builtInPacks();

    // ---- both programs ----

    // Retired packs dropped, built-in packs added or upgraded, then a stable
    // sort by priority, highest first. Touches no stored value.
    static QList<LexiconSyncPack> normalizeSyncedPacks(const QList<LexiconSyncPack> &packs);
    // The process's effective list, loaded and normalised on first use.
    QList<LexiconSyncPack> loadSyncedPacks() const;
    // The stored output for a whole short pinyin input, or none; never asks
    // a model and never reports an error.
    std::optional<QString> localExactConversion(const QString &text, const std::optional<QString> &context,
                                                const QStringList &languageIds) const;
    // Terms and phrases of the enabled glossary packs for `action`, terms the
    // input mentions first; empty when nothing applies.
    QString glossaryInjectionBlock(const QString &action, const std::optional<QString> &input, qsizetype maxEntries,
                                   qsizetype maxPhrases) const;

    // The block's header under the document's action settings, or none when
    // the kill switch or the policy switches the block off.
    static std::optional<QString>
    glossaryHeader(const std::optional<ConvertConfigDocument::ActionsConfig> &actions);

    // ---- application side ----

    void saveSyncedPacks(const QList<LexiconSyncPack> &packs);
    void installSyncedPack(const LexiconSyncPack &pack);
    void setPackEnabled(const QString &packId, bool enabled);
    bool isPackEnabled(const QString &packId) const;
    bool isPackSynced(const QString &packId) const;
    void resetSyncedPacks();
    // True when the last save lies less than `maxAge` before `now`.
    bool isSyncFresh(const QDateTime &now, std::chrono::milliseconds maxAge) const;
    static QList<LexiconCatalogItem> builtInCatalogItems();
    // The service's rows (retired ones left out), then the built-in rows it
    // does not carry.
    static QList<LexiconCatalogItem> mergedCatalog(const QList<LexiconCatalogItem> &rows);
    static LexiconCatalogItem catalogItem(const LexiconSyncPack &pack);

private:
    std::shared_ptr<PreferenceSuite> openSuite() const;
    // The packs of `packs` that are switched on (the disabled list read
    // afresh for each one), carry the capability and serve the action,
    // sorted by priority, highest first, stably.
    static QList<const LexiconSyncPack *> usablePacks(const QList<LexiconSyncPack> &packs, PreferenceSuite *suite,
                                                      const QString &capability, const QString &action);
    static bool isDisabledIn(PreferenceSuite *suite, const QString &packId);

    PreferenceSuites &m_suites;
    const Clock &m_clock;
    LexiconPackCache &m_cache;
    ConvertConfigCache &m_configCache;
};

} // namespace quill
