/*
 * Decides which event names, property keys and property values may leave the program. It works at
 * two points: allowedEventProperties() checks the caller's values while an event is being built,
 * and productAnalyticsBeforeSend() checks the name and the keys of what the client is about to
 * send, including keys the client added itself. The sets behind both are function-local statics,
 * built on first use and handed out by const reference, so threads can share them.
 */
#include "ProductAnalyticsFilter.h"

#include <algorithm>
#include <iterator>

namespace quill {

namespace {

// Each value must end in a null character, since fromUtf16() is given no length; u"..." literals
// do.
QSet<QString> setOf(std::initializer_list<const char16_t *> values)
{
    QSet<QString> set;
    for (const char16_t *value : values)
        set.insert(QString::fromUtf16(value));
    return set;
}

// Steps have no fixed list, so their form is checked instead: "step-2" passes, "Step 2" fails on
// the capital and the space.
bool isOnboardingStep(const QString &value)
{
    // The empty text needs its own test, because all_of() is true for an empty range.
    if (value.isEmpty() || value.size() > 64)
        return false;
    return std::all_of(value.cbegin(), value.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || u == u'_' || u == u'-';
    });
}

bool isAllowedValue(const QString &key, const QString &value)
{
    const auto &lists = allowedPropertyValues();
    const auto it = lists.constFind(key);
    // A key without a list allows no value at all. The comparison is exact, so "Failed" does not
    // pass for "failed".
    return it != lists.constEnd() && it->contains(value);
}

} // namespace

const QSet<QString> &allowedAnalyticsEvents()
{
    static const QSet<QString> events = [] {
        QSet<QString> set;
        // Taken from the table, so a new event is allowed as soon as it has its entry there.
        for (const auto &entry : kProductAnalyticsEventCases)
            set.insert(rawValue(entry.value));
        return set;
    }();
    return events;
}

const QSet<QString> &allowedProductProperties()
{
    static const QSet<QString> keys = [] {
        // These are the keys ProductAnalytics::baseProperties() sets, apart from $geoip_disable,
        // which is in the system list. A base property added there but not here would be removed
        // by the before-send hook.
        QSet<QString> set = setOf({u"analytics_schema_version", u"platform", u"surface", u"app_version", u"app_build",
                                   u"auth_state", u"distribution_channel", u"is_internal_test", u"route_type",
                                   u"primary_language", u"gateway_region"});
        for (const auto &entry : kProductAnalyticsPropertyCases)
            set.insert(rawValue(entry.value));
        return set;
    }();
    return keys;
}

const QSet<QString> &allowedSystemProperties()
{
    // Keys the client may add itself; one that it starts to send later is dropped until it is
    // listed here.
    static const QSet<QString> keys = setOf({
        u"$anon_distinct_id", u"$app_build", u"$app_name", u"$app_namespace", u"$app_version", u"$device_id",
        u"$device_manufacturer", u"$device_model", u"$device_type", u"$distinct_id", u"$geoip_disable",
        u"$is_emulator", u"$is_identified", u"$is_ios_running_on_mac", u"$is_mac_catalyst_app", u"$is_sideloaded",
        u"$is_testflight", u"$lib", u"$lib_version", u"$os_name", u"$os_version", u"$process_person_profile",
        u"distinct_id",
    });
    return keys;
}

const QHash<QString, QSet<QString>> &allowedPropertyValues()
{
    // onboarding_step has no list because isOnboardingStep() checks it.
    static const QHash<QString, QSet<QString>> values{
        {QStringLiteral("auth_state"), setOf({u"signed_in", u"anonymous", u"unknown"})},
        {QStringLiteral("route_type"), setOf({u"credits", u"byok", u"unknown"})},
        {QStringLiteral("action_type"), setOf({u"convert", u"polish", u"explain"})},
        {QStringLiteral("outcome"), setOf({u"succeeded", u"failed", u"blocked", u"cancelled"})},
        {QStringLiteral("error_category"),
         setOf({u"network", u"authentication", u"insufficient_credits", u"provider", u"invalid_output",
                u"configuration", u"privacy", u"client_update", u"cancelled", u"unknown"})},
        {QStringLiteral("latency_bucket"), setOf({u"under_500ms", u"500_1499ms", u"1500_2999ms", u"3000ms_plus", u"unknown"})},
        {QStringLiteral("completion_outcome"), setOf({u"completed", u"skipped", u"deferred"})},
        {QStringLiteral("purchase_kind"), setOf({u"subscription", u"credit_pack"})},
    };
    return values;
}

QString allowedValueOrDefault(const QString &key, const QString &value, const QString &fallback)
{
    return isAllowedValue(key, value) ? value : fallback;
}

bool isAllowedAnalyticsPropertyKey(const QString &key)
{
    return allowedSystemProperties().contains(key) || allowedProductProperties().contains(key);
}

AnalyticsProperties allowedEventProperties(const ProductAnalyticsEventProperties &properties)
{
    AnalyticsProperties kept;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const QString key = rawValue(it.key());
        // The onboarding step has to be told apart first, since isAllowedValue() would refuse it
        // for want of a list.
        const bool passes = it.key() == ProductAnalyticsProperty::onboardingStep ? isOnboardingStep(it.value())
                                                                                 : isAllowedValue(key, it.value());
        if (passes)
            kept.insert(key, it.value());
    }
    return kept;
}

std::optional<AnalyticsEvent> productAnalyticsBeforeSend(AnalyticsEvent event)
{
    // An empty result tells the client to send nothing. This applies to any name outside the event
    // table, whoever created the event.
    if (!allowedAnalyticsEvents().contains(event.name))
        return std::nullopt;
    // erase() returns the iterator after the removed entry, so the loop advances in one of two
    // ways and does not touch an iterator that is no longer valid. Only keys are looked at here,
    // not values.
    for (auto it = event.properties.begin(); it != event.properties.end();)
        it = isAllowedAnalyticsPropertyKey(it.key()) ? std::next(it) : event.properties.erase(it);
    // Written after the filtering and with insert(), which replaces a value already present, so
    // the three constants hold for each event that is let through.
    event.properties.insert(QStringLiteral("analytics_schema_version"), qint64(2));
    event.properties.insert(QStringLiteral("distribution_channel"), QStringLiteral("developer_id"));
    event.properties.insert(QStringLiteral("is_internal_test"), false);
    return event;
}

} // namespace quill
