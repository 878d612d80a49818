#pragma once

#include "platform/analytics/AnalyticsClient.h"
#include "shared/telemetry/ProductAnalyticsEvent.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace quill {

// The vocabulary product analytics may send, built once per process and
// never changed: the event names, the product's own property keys, the keys
// the analytics client may add itself, and the allowed values by key.
const QSet<QString> &allowedAnalyticsEvents();
const QSet<QString> &allowedProductProperties();
const QSet<QString> &allowedSystemProperties();
const QHash<QString, QSet<QString>> &allowedPropertyValues();

// `value` when the key has an allow-list that holds it, else `fallback`.
QString allowedValueOrDefault(const QString &key, const QString &value, const QString &fallback);

// A key of the product's own properties or of the client's system properties.
bool isAllowedAnalyticsPropertyKey(const QString &key);

// The caller's event properties that pass their checks, under their raw
// values: an onboarding step of 1-64 characters out of 0-9, a-z, "_" and
// "-"; every other property a value of its allow-list, letter case included.
AnalyticsProperties allowedEventProperties(const ProductAnalyticsEventProperties &properties);

// The before-send hook of the analytics client: drops events outside the
// vocabulary and properties outside the two key lists, and forces the
// schema version, the distribution channel and the internal-test flag.
std::optional<AnalyticsEvent> productAnalyticsBeforeSend(AnalyticsEvent event);

} // namespace quill
