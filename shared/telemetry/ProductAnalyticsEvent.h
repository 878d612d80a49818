/*
 * Defines the closed vocabulary of product events, surfaces and caller properties, each as an
 * enumeration with a table that pairs its cases with their wire names. The filter builds its
 * allowed names and keys by walking the event and property tables, so those tables decide what may
 * be sent. The enumCases() overloads give generic code the table that belongs to an enumeration.
 */
#pragma once

#include "platform/enums/EnumTable.h"

#include <QMap>
#include <QString>

namespace quill {

// The closed set of product events; the raw value is the wire name.
enum class ProductAnalyticsEvent {
    appOpened,
    onboardingStarted,
    onboardingStepViewed,
    onboardingFinished,
    setupReady,
    routeSelected,
    accountLoginSucceeded,
    accountLogoutCompleted,
    purchaseFlowOpened,
    purchaseCompleted,
    conversionFinished,
    conversionRetried,
    conversionUndone,
};
// A new event needs an entry here and a larger count. allowedAnalyticsEvents() is built from this
// table, so the before-send hook drops an event that has no entry.
inline constexpr EnumTable<ProductAnalyticsEvent, 13> kProductAnalyticsEventCases{{
    {ProductAnalyticsEvent::appOpened, u"app_opened"},
    {ProductAnalyticsEvent::onboardingStarted, u"onboarding_started"},
    {ProductAnalyticsEvent::onboardingStepViewed, u"onboarding_step_viewed"},
    {ProductAnalyticsEvent::onboardingFinished, u"onboarding_finished"},
    {ProductAnalyticsEvent::setupReady, u"setup_ready"},
    {ProductAnalyticsEvent::routeSelected, u"route_selected"},
    {ProductAnalyticsEvent::accountLoginSucceeded, u"account_login_succeeded"},
    {ProductAnalyticsEvent::accountLogoutCompleted, u"account_logout_completed"},
    {ProductAnalyticsEvent::purchaseFlowOpened, u"purchase_flow_opened"},
    {ProductAnalyticsEvent::purchaseCompleted, u"purchase_completed"},
    {ProductAnalyticsEvent::conversionFinished, u"conversion_finished"},
    {ProductAnalyticsEvent::conversionRetried, u"conversion_retried"},
    {ProductAnalyticsEvent::conversionUndone, u"conversion_undone"},
}};
// The argument only selects the overload by its type; its value is ignored.
constexpr const auto &enumCases(ProductAnalyticsEvent) { return kProductAnalyticsEventCases; }

// Where an event was recorded; the raw value is the "surface" property.
enum class ProductAnalyticsSurface { iosApp, iosKeyboard, macApp, macInputMethod };
inline constexpr EnumTable<ProductAnalyticsSurface, 4> kProductAnalyticsSurfaceCases{{
    {ProductAnalyticsSurface::iosApp, u"ios_app"},
    {ProductAnalyticsSurface::iosKeyboard, u"ios_keyboard"},
    {ProductAnalyticsSurface::macApp, u"mac_app"},
    {ProductAnalyticsSurface::macInputMethod, u"mac_input_method"},
}};
constexpr const auto &enumCases(ProductAnalyticsSurface) { return kProductAnalyticsSurfaceCases; }

// The "platform" property of a surface: "ios" or "macos".
QString platformName(ProductAnalyticsSurface surface);

// Keys of the properties a caller may add to an event.
enum class ProductAnalyticsProperty {
    actionType,
    outcome,
    errorCategory,
    latencyBucket,
    onboardingStep,
    completionOutcome,
    purchaseKind,
};
// An entry here lets the key through, but not yet its values: a new property also needs a list in
// allowedPropertyValues(), or a check of its own as onboardingStep has. Without either,
// allowedEventProperties() leaves it out.
inline constexpr EnumTable<ProductAnalyticsProperty, 7> kProductAnalyticsPropertyCases{{
    {ProductAnalyticsProperty::actionType, u"action_type"},
    {ProductAnalyticsProperty::outcome, u"outcome"},
    {ProductAnalyticsProperty::errorCategory, u"error_category"},
    {ProductAnalyticsProperty::latencyBucket, u"latency_bucket"},
    {ProductAnalyticsProperty::onboardingStep, u"onboarding_step"},
    {ProductAnalyticsProperty::completionOutcome, u"completion_outcome"},
    {ProductAnalyticsProperty::purchaseKind, u"purchase_kind"},
}};
constexpr const auto &enumCases(ProductAnalyticsProperty) { return kProductAnalyticsPropertyCases; }

using ProductAnalyticsEventProperties = QMap<ProductAnalyticsProperty, QString>;

} // namespace quill
