/*
 * Gates the analytics client behind the stored consent. Capturing an event and linking an account
 * pass the same three steps: read the consent, set the client up if that has not happened yet, ask
 * the client whether it is opted out. An event is then built from the base properties plus the
 * caller's checked ones and handed to the client, whose before-send hook filters it again. The
 * configured flag and the linked id are shared between threads under one mutex. configure() does
 * not look at the consent itself, so its callers have to settle that first.
 */
#include "ProductAnalytics.h"

#include "platform/log/Log.h"
#include "platform/log/Loggers.h"
#include "platform/text/Text.h"
#include "shared/telemetry/ProductAnalyticsFilter.h"

#include <QCryptographicHash>

namespace quill {

namespace {

// A trimmed information-file text; absent, not text or an unexpanded build
// variable ("$(...") count as empty.
QString infoText(const BundleInfo &info, const QString &key)
{
    const QString value = text::trimmingWhitespaceAndNewlines(info.string(key).value_or(QString()));
    return value.startsWith(QStringLiteral("$(")) ? QString() : value;
}

QString routeType(const std::optional<AISettings> &settings)
{
    if (!settings)
        return QStringLiteral("unknown");
    // Each service mode other than customKey counts as "credits".
    return settings->serviceMode == ServiceMode::customKey ? QStringLiteral("byok") : QStringLiteral("credits");
}

} // namespace

ProductAnalytics::ProductAnalytics(SettingsContext context, AnalyticsClient &client,
                                   std::function<BundleInfo()> bundleInfo, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_client(client), m_bundleInfo(std::move(bundleInfo))
{
}

bool ProductAnalytics::isConsentGranted() const
{
    // A missing shared suite and a value that cannot be had both count as refused, so recording
    // needs an explicit stored yes.
    const auto suite = m_context.sharedSuite();
    return suite && suite->boolean(kConsentKey).valueOr(false);
}

void ProductAnalytics::setConsent(bool granted)
{
    // Stored before the client is switched, because capture() and identify() read the consent from
    // the suite on each call.
    if (const auto suite = m_context.sharedSuite())
        suite->setBoolean(kConsentKey, granted);
    applyConsentChange(granted);
    Q_EMIT consentChanged(granted);
}

void ProductAnalytics::applyConsentChange(bool granted)
{
    if (granted) {
        // Opting in needs a client that is set up. With the token missing the grant ends here, but
        // the stored consent stays, so a later capture() tries the set-up again.
        if (configure()) {
            m_client.optIn();
            std::optional<QString> linked;
            {
                // The id is copied under the lock and used after it, so the client is not called
                // with the lock held. identify() may have left it here while consent was off.
                std::lock_guard lock(m_stateLock);
                linked = m_linkedDistinctID;
            }
            if (linked)
                m_client.identify(*linked);
        }
    } else {
        // A client that was not set up in this process is left alone: setting it up just to opt
        // out would start it for a user who has refused.
        bool configured = false;
        {
            std::lock_guard lock(m_stateLock);
            configured = m_configured;
        }
        if (configured)
            m_client.optOut();
    }
    logs::productAnalytics().info(QStringLiteral("Analytics consent changed"),
                                  {{QStringLiteral("granted"), granted ? QStringLiteral("true") : QStringLiteral("false")}});
}

void ProductAnalytics::startIfConsented()
{
    if (isConsentGranted())
        configure();
    else
        logs::productAnalytics().info(QStringLiteral("Analytics disabled"), {{QStringLiteral("reason"), QStringLiteral("consentOff")}});
}

bool ProductAnalytics::configure()
{
    // Held to the end, so a second thread waits and then finds m_configured set. The mutex is not
    // recursive: neither m_bundleInfo nor the client's setup() may call back into a method that
    // takes it.
    std::lock_guard lock(m_stateLock);
    if (m_configured)
        return true;
    const BundleInfo info = m_bundleInfo();
    const QString token = infoText(info, kTokenInfoKey);
    if (token.isEmpty()) {
        logs::productAnalytics().info(QStringLiteral("Analytics client disabled"),
                                      {{QStringLiteral("reason"), QStringLiteral("missingProjectToken")}});
        // m_configured stays false, so the next consented capture reads the information file
        // again.
        return false;
    }
    // An empty host leaves the client on its own default host.
    m_client.setup(AnalyticsConfiguration{token, infoText(info, kHostInfoKey), productAnalyticsBeforeSend});
    // From here on the token and host are not read again; a change to them takes effect in the
    // next process.
    m_configured = true;
    logs::productAnalytics().info(QStringLiteral("Analytics client configured"),
                                  {{QStringLiteral("events"), QStringLiteral("manualOnly")}});
    return true;
}

bool ProductAnalytics::capture(ProductAnalyticsEvent event, ProductAnalyticsSurface surface,
                               const std::optional<AISettings> &settings, const QString &authState,
                               const ProductAnalyticsEventProperties &properties)
{
    // The order matters: without consent the client is not even set up, and its opt-out state is
    // asked only once it is.
    if (!isConsentGranted() || !configure() || m_client.isOptedOut())
        return false;
    AnalyticsProperties all = baseProperties(surface, settings, authState);
    // The caller's keys and the base keys do not overlap, so this merge adds properties and
    // replaces none. Values that fail their check are left out while the event itself still goes.
    all.insert(allowedEventProperties(properties));
    const QString name = rawValue(event);
    m_client.capture(name, std::move(all));
    logs::productAnalytics().info(QStringLiteral("Captured"), {{QStringLiteral("event"), name}});
    return true;
}

AnalyticsProperties ProductAnalytics::baseProperties(ProductAnalyticsSurface surface,
                                                     const std::optional<AISettings> &settings,
                                                     const QString &authState) const
{
    const BundleInfo info = m_bundleInfo();
    const QString unknown = QStringLiteral("unknown");
    // An auth state outside its allow-list is sent as "unknown", e.g. "guest". The before-send
    // hook writes the schema version, the distribution channel and the internal-test flag again
    // with its own constants, so both places have to change together.
    AnalyticsProperties properties{
        {QStringLiteral("analytics_schema_version"), qint64(2)},
        {QStringLiteral("platform"), platformName(surface)},
        {QStringLiteral("surface"), rawValue(surface)},
        {QStringLiteral("app_version"), info.string(QStringLiteral("CFBundleShortVersionString")).value_or(unknown)},
        {QStringLiteral("app_build"), info.string(QStringLiteral("CFBundleVersion")).value_or(unknown)},
        {QStringLiteral("auth_state"), allowedValueOrDefault(QStringLiteral("auth_state"), authState, unknown)},
        {QStringLiteral("distribution_channel"), QStringLiteral("developer_id")},
        {QStringLiteral("is_internal_test"), false},
        {QStringLiteral("route_type"), routeType(settings)},
        {QStringLiteral("$geoip_disable"), true},
    };
    // Without settings these two keys are left out, while route_type is still sent as "unknown".
    if (settings) {
        properties.insert(QStringLiteral("primary_language"), rawValue(settings->primaryLanguage));
        properties.insert(QStringLiteral("gateway_region"), gatewayRegion(*settings));
    }
    return properties;
}

QString ProductAnalytics::gatewayRegion(const AISettings &settings) const
{
    if (settings.serviceMode == ServiceMode::customKey)
        return QStringLiteral("unknown");
    // Kept in a local because `catalogue` may refer to a part of it and is used below.
    const ConvertConfigDocument document = m_context.currentConfig();
    const ManagedInferenceConfig &catalogue =
        document.managedInference ? *document.managedInference : ManagedInferenceConfig::builtIn();
    const QString node = catalogue.routeForGatewayAlias(settings.cardModel).nodeId;
    // Only this one node is renamed; a node called "europe" would be reported as "europe".
    return node == u"singapore" ? QStringLiteral("asia") : node;
}

void ProductAnalytics::identify(const QString &accountIdentifier)
{
    const std::optional<QString> id = distinctID(accountIdentifier);
    if (!id)
        return;
    {
        // Remembered before the consent check, so that applyConsentChange() can link the account
        // when consent comes later.
        std::lock_guard lock(m_stateLock);
        m_linkedDistinctID = id;
    }
    if (!isConsentGranted() || !configure() || m_client.isOptedOut())
        return;
    m_client.identify(*id);
    logs::productAnalytics().info(QStringLiteral("Analytics identity linked"),
                                  {{QStringLiteral("account"), QStringLiteral("signedIn")}});
}

void ProductAnalytics::resetIdentity()
{
    bool configured = false;
    {
        std::lock_guard lock(m_stateLock);
        // Forgotten even if the client was not set up; otherwise a later consent would link the
        // account that has just signed out.
        m_linkedDistinctID.reset();
        configured = m_configured;
    }
    if (configured)
        m_client.reset();
    logs::productAnalytics().info(QStringLiteral("Analytics identity reset"));
}

std::optional<QString> ProductAnalytics::distinctID(const QString &accountIdentifier)
{
    const QString trimmed = text::trimmingWhitespaceAndNewlines(accountIdentifier);
    if (trimmed.isEmpty())
        return std::nullopt;
    // The prefix is a string_view, so its length is passed along with the pointer. Trimming comes
    // first, so "user-1" and " user-1 " give the same id.
    const QByteArray input = QByteArray(kDistinctIDPrefix.data(), qsizetype(kDistinctIDPrefix.size())) + trimmed.toUtf8();
    const QByteArray digest = QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex();
    // 8 characters of label and 64 of digest, 72 in all.
    return QStringLiteral("account_") + QString::fromLatin1(digest);
}

} // namespace quill
