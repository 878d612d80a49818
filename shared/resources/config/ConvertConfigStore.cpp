#include "shared/resources/config/ConvertConfigStore.h"

#include "platform/http/HttpRequestPolicy.h"
#include "platform/log/Log.h"
#include "platform/log/Loggers.h"
#include "platform/text/Text.h"

#include <QFile>

namespace quill {

namespace {

const QString kDefaultCopyResource = QStringLiteral(":/convert_config_v1.json");

double secondsSince1970(const QDateTime &time)
{
    return static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0;
}

// The entity tag as the next check sends it back: trimmed; none when blank,
// or when it holds a character no header field may carry. Such a tag would
// make the transport refuse every later check, so it never counts as stored.
std::optional<QString> sendableETag(const QString &tag)
{
    const QString trimmed = text::trimmingWhitespaceAndNewlines(tag);
    if (trimmed.isEmpty() || !isHttpFieldValue(trimmed.toUtf8()))
        return std::nullopt;
    return trimmed;
}

} // namespace

// ---- cache ----

ConvertConfigCache::ConvertConfigCache(QByteArray defaultCopy) : m_defaultCopy(std::move(defaultCopy)) {}

int ConvertConfigCache::decodeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_decodeCount;
}

// ---- store ----

ConvertConfigStore::ConvertConfigStore(PreferenceSuites &suites, const Clock &clock, ConvertConfigCache &cache)
    : m_suites(suites), m_clock(clock), m_cache(cache)
{
}

std::shared_ptr<PreferenceSuite> ConvertConfigStore::openSuite() const
{
    return m_suites.openOrStandard(kSharedSuiteName);
}

ConvertConfigDocument ConvertConfigStore::current() const
{
    std::lock_guard lock(m_cache.m_mutex);
    qint64 storedVersion = 0;
    if (const auto suite = openSuite())
        storedVersion = suite->integer(kConfigVersionKey).valueOr(0);

    // Also compared with the stored version the document was read under, so
    // a document whose inner version differs from the key is decoded once.
    const bool useCache = m_cache.m_document && (storedVersion == 0 || storedVersion == m_cache.m_document->configVersion ||
                                                 storedVersion == m_cache.m_documentStoredVersion);
    if (!useCache)
        reloadLocked(storedVersion);
    return *m_cache.m_document;
}

void ConvertConfigStore::reloadLocked(qint64 storedVersion) const
{
    std::optional<QByteArray> stored;
    if (const auto suite = openSuite())
        stored = suite->data(kJsonKey).toOptional();
    if (stored) {
        ++m_cache.m_decodeCount;
        if (auto document = ConvertConfigDocument::decode(*stored)) {
            if (storedVersion != 0 && document->configVersion != storedVersion)
                logs::convertConfigStore().notice(QStringLiteral("configVersionMismatch"),
                                                  {{QStringLiteral("stored"), QString::number(storedVersion)},
                                                   {QStringLiteral("document"), QString::number(document->configVersion)}});
            m_cache.m_document = std::move(*document);
            m_cache.m_documentStoredVersion = storedVersion;
            return;
        }
    }
    // No stored document to remember: a repaired one under the same version
    // is still picked up.
    ++m_cache.m_decodeCount;
    m_cache.m_document = defaultDocument(m_cache.m_defaultCopy);
    m_cache.m_documentStoredVersion = 0;
}

ConvertConfigDocument ConvertConfigStore::defaultDocument()
{
    return defaultDocument(defaultCopyText());
}

ConvertConfigDocument ConvertConfigStore::defaultDocument(const QByteArray &defaultCopy)
{
    if (auto document = ConvertConfigDocument::decode(defaultCopy))
        return std::move(*document);
    return minimalFallbackDocument();
}

QByteArray ConvertConfigStore::defaultCopyText()
{
    QFile file(kDefaultCopyResource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

ConvertConfigDocument ConvertConfigStore::minimalFallbackDocument()
{
    const QString convertOnly = QStringLiteral("Return converted text only.\n");
    ConvertConfigDocument d;
    d.schemaVersion = 1;
    d.configVersion = 0;
    d.configId = QStringLiteral("fallback");
    d.ttlSeconds = 60;
    d.markers = {QStringLiteral("<quillvane_context>"),
                 QStringLiteral("</quillvane_context>"),
                 QStringLiteral("<quillvane_fuzzy_candidates>"),
                 QStringLiteral("</quillvane_fuzzy_candidates>"),
                 QStringLiteral("<quillvane_target>"),
                 QStringLiteral("</quillvane_target>")};
    d.defaults = {QStringLiteral("chinese"), {QStringLiteral("english"), QStringLiteral("chinese")},
                  QStringLiteral("natural")};
    d.managedInference = ManagedInferenceConfig::builtIn();
    d.englishBase = {QStringLiteral("english-base"), QString(), QString()};
    d.convertTemplate = convertOnly;
    d.protectedPlaceholderContract = QStringLiteral("Copy every [[QUILLVANE_PROTECTED_*]] token exactly once.\n");
    d.compactProfiles.chineseEnglish = {{QStringLiteral("chinese"), {QStringLiteral("english"), QStringLiteral("chinese")}},
                                        convertOnly,
                                        convertOnly};
    d.polishSystem = QStringLiteral("Polish the text only.\n");
    d.explainSystem = {QStringLiteral("解释文本。\n"), QStringLiteral("Explain the text.\n")};
    d.polishRepairPrefix = QStringLiteral("Repair previous polish failures: {{failures}}.\n");
    return d;
}

// ---- application side ----

std::optional<QString> ConvertConfigStore::cachedETag() const
{
    const auto suite = openSuite();
    if (!suite)
        return std::nullopt;
    const auto stored = suite->string(kETagKey);
    if (!stored)
        return std::nullopt;
    const std::optional<QString> tag = sendableETag(*stored);
    if (!tag && !text::isBlank(*stored)) {
        // Stored before tags were checked: drop it, so this check and the
        // next ones go out unconditionally.
        suite->remove(kETagKey);
        logs::convertConfigStore().error(QStringLiteral("configETagDropped"), {{QStringLiteral("reason"), QStringLiteral("notAFieldValue")}});
    }
    return tag;
}

bool ConvertConfigStore::wasCheckedRecently(const QDateTime &now) const
{
    const auto suite = openSuite();
    const double checkedAt = suite ? suite->real(kCheckedAtKey).valueOr(0.0) : 0.0;
    if (!(checkedAt > 0))
        return false;
    return secondsSince1970(now) - checkedAt < std::chrono::duration<double>(kCheckThrottle).count();
}

void ConvertConfigStore::markNotModified(const QDateTime &now)
{
    const auto suite = openSuite();
    if (!suite)
        return;
    const double seconds = secondsSince1970(now);
    suite->setReal(kCheckedAtKey, seconds);
    suite->setReal(kFetchedAtKey, seconds);
}

void ConvertConfigStore::store(const ConvertConfigDocument &document, const std::optional<QString> &entityTag)
{
    std::lock_guard lock(m_cache.m_mutex);
    m_cache.m_document = document;
    m_cache.m_documentStoredVersion = document.configVersion;

    // Encoding cannot fail here: every member is plain text, numbers, flags,
    // lists and maps.
    const QByteArray json = document.encode();
    const double now = secondsSince1970(m_clock.now());
    const auto suite = openSuite();
    if (!suite)
        return;
    // The version goes last: the other process reloads when it sees it
    // change, and by then the JSON is in place.
    // A failed write of the JSON or the version ends the store: bookkeeping
    // and an entity tag for a document that is not stored would hold off the
    // next check and turn the next answer into "not modified".
    if (!suite->setData(kJsonKey, json))
        return;
    suite->setReal(kFetchedAtKey, now);
    suite->setReal(kCheckedAtKey, now);
    if (!suite->setInteger(kConfigVersionKey, document.configVersion))
        return;
    if (entityTag && sendableETag(*entityTag))
        suite->setString(kETagKey, *entityTag);
    else
        suite->remove(kETagKey);
}

QList<ConvertConfigDocument::Language> ConvertConfigStore::nonEnglishLanguages() const
{
    QList<ConvertConfigDocument::Language> result;
    for (const ConvertConfigDocument::Language &language : current().languages) {
        if (language.id != QStringLiteral("english"))
            result.append(language);
    }
    return result;
}

} // namespace quill
