#pragma once

#include "platform/clock/Clock.h"
#include "platform/prefs/PreferenceSuite.h"
#include "shared/resources/config/ConvertConfigDocument.h"
#include "shared/resources/config/ConvertConfigStore.h"
#include "shared/resources/lexicon/LexiconExactIndex.h"
#include "shared/resources/lexicon/LexiconGlossaryIndex.h"
#include "shared/resources/lexicon/LexiconSyncPack.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace quill {

// The effective pack list a process keeps, the lookup indexes built from it,
// the last disabled-pack list read, and the lock that guards them and the
// read-normalise-write of the stored list. The program's services own
// the one cache of the process; tests build their own so each starts like a
// fresh process.
class LexiconPackCache {
public:
    LexiconPackCache() = default;
    LexiconPackCache(const LexiconPackCache &) = delete;
    LexiconPackCache &operator=(const LexiconPackCache &) = delete;

private:
    friend class LexiconPackStore;

    // The disabled-pack list as read at a change stamp of the suite.
    struct DisabledIds {
        quint64 stamp = 0;
        QSet<QString> ids;
    };

    // Replaces the list; the indexes of the old one go with it.
    void setPacks(QList<LexiconSyncPack> packs);

    std::mutex m_mutex; // not re-entrant: nothing under it takes it again
    std::optional<QList<LexiconSyncPack>> m_packs;
    // Of m_packs, each built at its first use.
    std::shared_ptr<const LexiconExactIndex> m_exactIndex;
    std::shared_ptr<const LexiconGlossaryIndex> m_glossaryIndex;
    std::optional<DisabledIds> m_disabled;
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

    LexiconPackStore(PreferenceSuites &suites, const Clock &clock, LexiconPackCache &cache,
                     ConvertConfigCache &configCache);

    // ---- both programs ----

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

    // ---- application side ----

    void saveSyncedPacks(const QList<LexiconSyncPack> &packs);
    void installSyncedPack(const LexiconSyncPack &pack);
    void setPackEnabled(const QString &packId, bool enabled);
    bool isPackEnabled(const QString &packId) const;
    bool isPackSynced(const QString &packId) const;
    void resetSyncedPacks();
    // True when the last save lies less than `maxAge` before `now`.
    bool isSyncFresh(const QDateTime &now, std::chrono::milliseconds maxAge) const;

private:
    std::shared_ptr<PreferenceSuite> openSuite() const;
    // The ids of the packs switched off. Read once per call, and only when
    // the suite changed since the last read when it can tell, so a pack
    // switched off stops at the next use without a restart.
    QSet<QString> disabledIds() const;
    // Fills the cache on first use; the cache's lock is held.
    void loadLocked() const;
    std::shared_ptr<const LexiconExactIndex> exactIndex() const;
    std::shared_ptr<const LexiconGlossaryIndex> glossaryIndex() const;

    PreferenceSuites &m_suites;
    const Clock &m_clock;
    LexiconPackCache &m_cache;
    ConvertConfigCache &m_configCache;
};

} // namespace quill
