#pragma once

#include "platform/analytics/AnalyticsClient.h"
#include "platform/bundle/BundleInfo.h"
#include "shared/settings/AISettings.h"
#include "shared/settings/SettingsContext.h"
#include "shared/telemetry/ProductAnalyticsEvent.h"

#include <QObject>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

namespace quill {

// The one place that decides whether product analytics records anything: it
// reads the user's analytics consent (stored in the shared suite, written by
// the application, read by both programs before every capture), sets up the
// analytics client once per process, links the signed-in account under a
// hashed id and hands well-formed events to the client. One per process,
// owned by the program's services; every operation is safe from any thread.
class ProductAnalytics final : public QObject {
    Q_OBJECT

public:
    static inline const QString kConsentKey = QStringLiteral("product_analytics_consent_v1");
    // Information-file keys of the analytics project token and host.
    static inline const QString kTokenInfoKey = QStringLiteral("QuillvaneAnalyticsToken");
    static inline const QString kHostInfoKey = QStringLiteral("QuillvaneAnalyticsHost");
    // Hashed in front of the account identifier, so the analytics service can
    // link events to an account without ever learning its identifier.
    static constexpr std::string_view kDistinctIDPrefix = "com.halvoric.quill.analytics:";

    // `bundleInfo` reads the running program's information file. The
    // context, the client and whatever `bundleInfo` uses must outlive this
    // object.
    ProductAnalytics(SettingsContext context, AnalyticsClient &client, std::function<BundleInfo()> bundleInfo,
                     QObject *parent = nullptr);

    bool isConsentGranted() const;
    // Stores the consent, opts the client in or out, then emits
    // `consentChanged`. The application's only way to change consent.
    void setConsent(bool granted);
    // Sets up the client when consent is on; used at program start.
    void startIfConsented();
    // Sets up the client once per process from the information file's token
    // and host; false while the token is missing (every call tries again).
    bool configure();

    // Records one event with the base properties, the settings' language and
    // region when given, and the caller's properties that pass their checks.
    // True when the event was handed to the client.
    bool capture(ProductAnalyticsEvent event, ProductAnalyticsSurface surface, const std::optional<AISettings> &settings,
                 const QString &authState, const ProductAnalyticsEventProperties &properties = {});

    // Links later events to the account; remembered without consent and sent
    // once consent is granted.
    void identify(const QString &accountIdentifier);
    void resetIdentity();

    // "account_" and the lower-case hexadecimal SHA-256 of the prefix and the
    // trimmed identifier; none for a blank identifier.
    static std::optional<QString> distinctID(const QString &accountIdentifier);
    // "asia" for the managed route's Singapore node, the node identifier for
    // any other, "unknown" for an own-key service.
    QString gatewayRegion(const AISettings &settings) const;

Q_SIGNALS:
    // Emitted after the client was opted in or out.
    void consentChanged(bool granted);

private:
    void applyConsentChange(bool granted);
    AnalyticsProperties baseProperties(ProductAnalyticsSurface surface, const std::optional<AISettings> &settings,
                                       const QString &authState) const;

    SettingsContext m_context;
    AnalyticsClient &m_client;
    std::function<BundleInfo()> m_bundleInfo;

    // Guards the two members below; never held while calling the client,
    // except for its set-up, so concurrent first calls set it up once.
    mutable std::mutex m_stateLock;
    bool m_configured = false;
    std::optional<QString> m_linkedDistinctID;
};

} // namespace quill
