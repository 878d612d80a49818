#pragma once

#include "platform/clock/Clock.h"
#include "platform/prefs/PreferenceSuite.h"
#include "shared/resources/config/ConvertConfigDocument.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>

namespace quill {

// The decoded configuration document a process keeps, with the lock that
// guards it. The program's services own the one cache of the process (with
// the default copy built into the program); tests build their own so they
// start empty and can carry another default copy.
class ConvertConfigCache {
public:
    explicit ConvertConfigCache(QByteArray defaultCopy);
    ConvertConfigCache(const ConvertConfigCache &) = delete;
    ConvertConfigCache &operator=(const ConvertConfigCache &) = delete;

    // How many JSON texts reloads have decoded (stored document and default
    // copy alike). A read served from the cache decodes nothing.
    int decodeCount() const;

private:
    friend class ConvertConfigStore;

    const QByteArray m_defaultCopy;
    mutable std::mutex m_mutex; // not re-entrant: nothing under it takes it again
    std::optional<ConvertConfigDocument> m_document;
    // The stored version key the cached stored document was read under (it
    // can differ from the document's own version); 0 for the default copy.
    qint64 m_documentStoredVersion = 0;
    int m_decodeCount = 0;
};

// Reader (both programs) and writer (the application) of the configuration
// document kept in the shared preference suite. Cheap to construct: it holds
// references only; the decoded document lives in the cache.
class ConvertConfigStore {
public:
    // Keys in the shared suite "group.com.halvoric.quill".
    static inline const QString kJsonKey = QStringLiteral("convert_config_v1_json");
    static inline const QString kConfigVersionKey = QStringLiteral("convert_config_v1_config_version");
    static inline const QString kFetchedAtKey = QStringLiteral("convert_config_v1_fetched_at");
    static inline const QString kCheckedAtKey = QStringLiteral("convert_config_v1_checked_at");
    static inline const QString kETagKey = QStringLiteral("convert_config_v1_etag");
    // A completed check holds off the next one for this long.
    static constexpr std::chrono::seconds kCheckThrottle{30};

    ConvertConfigStore(PreferenceSuites &suites, const Clock &clock, ConvertConfigCache &cache);

    // The current document (the caller's own copy). Never fails: the stored
    // document, re-read only when the stored version is non-zero and differs
    // both from the cached document's and from the stored version it was
    // read under; else the default copy; else the minimal fallback.
    ConvertConfigDocument current() const;

    // The default copy decoded, or the minimal fallback when it fails.
    static ConvertConfigDocument defaultDocument();
    static ConvertConfigDocument defaultDocument(const QByteArray &defaultCopy);
    // The document built in code for when the default copy cannot be decoded.
    static ConvertConfigDocument minimalFallbackDocument();
    // The UTF-8 JSON text of the default copy built into the program.
    static QByteArray defaultCopyText();

    // ---- application side ----

    // The stored entity tag, trimmed; none when absent or blank. A stored
    // tag that cannot be sent in a header field is removed and reads as none.
    std::optional<QString> cachedETag() const;
    // True when the last completed check lies less than 30 s before `now`.
    bool wasCheckedRecently(const QDateTime &now) const;
    // Records an unchanged answer: the check and fetch times become `now`.
    void markNotModified(const QDateTime &now);
    // Makes `document` current in this process at once and the stored one of
    // both programs; a missing entity tag, or one that is blank or could not
    // be sent back in a header field, removes the stored tag.
    void store(const ConvertConfigDocument &document, const std::optional<QString> &entityTag);
    // The current document's languages without "english", in document order.
    QList<ConvertConfigDocument::Language> nonEnglishLanguages() const;

private:
    std::shared_ptr<PreferenceSuite> openSuite() const;
    void reloadLocked(qint64 storedVersion) const;

    PreferenceSuites &m_suites;
    const Clock &m_clock;
    ConvertConfigCache &m_cache;
};

} // namespace quill
