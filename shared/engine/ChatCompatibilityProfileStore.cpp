/*
 * Keeps one preference string per service and model. Reading and writing both build the key
 * through storageKey, so a lookup finds what an equivalent URL and model stored earlier.
 */
#include "ChatCompatibilityProfileStore.h"

#include "platform/encoding/Encoding.h"
#include "platform/text/Text.h"

namespace quill {

ChatCompatibilityProfileStore::ChatCompatibilityProfileStore(std::shared_ptr<PreferenceSuite> defaults)
    : m_defaults(std::move(defaults))
{
}

ChatCompatibilityProfileStore ChatCompatibilityProfileStore::forSharedSuite(PreferenceSuites &suites)
{
    return ChatCompatibilityProfileStore(suites.openOrStandard(kSharedSuiteName));
}

QString ChatCompatibilityProfileStore::storageKey(const QString &baseURL, const QString &model)
{
    const QString base = text::trimmingSlashes(text::trimmingWhitespaceAndNewlines(baseURL));
    const QString profile = base + u'\n' + text::trimmingWhitespaceAndNewlines(model);
    // Base64 text is pure ASCII, so the Latin-1 conversion loses nothing, whatever characters the
    // URL or model holds.
    return kKeyPrefix + QString::fromLatin1(encoding::encodeBase64(profile.toUtf8()));
}

std::optional<TokenLimitParameter> ChatCompatibilityProfileStore::tokenLimitParameter(const QString &baseURL,
                                                                                      const QString &model) const
{
    if (!m_defaults)
        return std::nullopt;
    const PreferenceLookup<QString> stored = m_defaults->string(storageKey(baseURL, model));
    return stored ? fromRawValue<TokenLimitParameter>(*stored) : std::nullopt;
}

void ChatCompatibilityProfileStore::setTokenLimitParameter(TokenLimitParameter parameter, const QString &baseURL,
                                                           const QString &model) const
{
    if (m_defaults)
        m_defaults->setString(storageKey(baseURL, model), rawValue(parameter));
}

} // namespace quill
