#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace quill {

// A property value of an analytics event.
using AnalyticsValue = std::variant<qint64, QString, bool>;
using AnalyticsProperties = QMap<QString, AnalyticsValue>;

// An event on its way out, as the before-send hook sees it.
struct AnalyticsEvent {
    QString name;
    AnalyticsProperties properties;
    bool operator==(const AnalyticsEvent &) const = default;
};

// Runs on every event just before it is queued: returns the event (possibly
// with other properties) or nothing, which drops it.
using AnalyticsBeforeSend = std::function<std::optional<AnalyticsEvent>(AnalyticsEvent)>;

struct AnalyticsConfiguration {
    // The project's token. Not a secret, but never logged.
    QString token;
    // The collector's origin; empty means the client's own default host.
    QString host;
    AnalyticsBeforeSend beforeSend;
};

// Product analytics delivery: events go out only after `setup`, and only
// while the user is not opted out. Manual events only; the client records
// nothing on its own. Safe to call from any thread.
class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;

    // Takes effect once; later calls are ignored. The client starts opted in.
    virtual void setup(AnalyticsConfiguration configuration) = 0;

    virtual bool isOptedOut() const = 0;
    virtual void optIn() = 0;
    // Also discards every event not yet delivered.
    virtual void optOut() = 0;

    // Later events carry `distinctId` in place of the anonymous id.
    virtual void identify(const QString &distinctId) = 0;
    // Forgets the identity and starts a new anonymous id.
    virtual void reset() = 0;

    virtual void capture(const QString &event, AnalyticsProperties properties) = 0;
};

} // namespace quill
