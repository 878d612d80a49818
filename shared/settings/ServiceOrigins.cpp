/*
 * Builds the set of service origins from built-in defaults and optional overrides in the program's
 * information file. Each override must pass normalizedOrigin, and one rejected value leaves the
 * other origins unaffected.
 */
#include "ServiceOrigins.h"

#include "platform/bundle/BundleInfo.h"
#include "platform/log/Log.h"
#include "platform/log/Loggers.h"

namespace quill {

std::optional<QString> ServiceOrigins::normalizedOrigin(const QString &text)
{
    // Strict mode makes malformed text invalid instead of letting QUrl repair it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme != u"https" && scheme != u"http")
        return std::nullopt;
    if (url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    if (!url.path().isEmpty() && url.path() != u"/")
        return std::nullopt;
    return url.adjusted(QUrl::RemovePath).toString(QUrl::FullyEncoded);
}

ServiceOrigins ServiceOrigins::fromBundle(const BundleInfo &info)
{
    const Logger &logger = logs::serviceOrigins();
    ServiceOrigins origins;
    // An absent key keeps the default silently; a value that is not a string or not an origin
    // keeps it too, but logs the key.
    const auto pick = [&](const QString &key, QString &target) {
        const std::optional<QJsonValue> value = info.value(key);
        if (!value)
            return;
        if (const auto origin = value->isString() ? normalizedOrigin(value->toString()) : std::nullopt)
            target = *origin;
        else
            logger.error(QStringLiteral("origin ignored"), {{QStringLiteral("key"), key}});
    };
    pick(kControlPlaneOriginKey, origins.controlPlaneOrigin);
    pick(kManagedGatewayOriginKey, origins.managedGatewayOrigin);
    pick(kWebsiteOriginKey, origins.websiteOrigin);
    return origins;
}

} // namespace quill
