/*
 * Checks that analytics events reach the client only with stored consent and a usable project
 * token, and that they carry only permitted names, keys and values. A capture reads consent again,
 * sets the client up on first need, and combines base properties with those from the settings and
 * the checked event properties. A before-send hook, installed at set-up, filters names and keys
 * once more. Tests steer this by changing the shared preferences and the bundle entries between
 * calls, then read the ordered calls kept by the recording client.
 */
#include "shared/telemetry/ProductAnalytics.h"
#include "shared/telemetry/ProductAnalyticsFilter.h"
#include "tests/support/analytics/RecordingAnalyticsClient.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/keychain/FakeKeychainStore.h"
#include "tests/support/log/CapturingLogSink.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

namespace quill::test {
namespace {

using Kind = AnalyticsCall::Kind;

// Drops the arguments but keeps order and repeats, so a test can compare the whole sequence of
// client calls.
QList<Kind> kinds(const QList<AnalyticsCall> &calls)
{
    QList<Kind> out;
    for (const AnalyticsCall &call : calls)
        out.append(call.kind);
    return out;
}

class ProductAnalyticsTest : public ::testing::Test {
protected:
    // Writes the preference directly and so bypasses setConsent(): no signal is sent and the
    // client is neither opted in nor out. This imitates a change made outside the analytics
    // object.
    void grantStoredConsent(bool granted = true) { suites.sharedSuite()->seed(ProductAnalytics::kConsentKey, granted); }
    SettingsContext context()
    {
        return SettingsContext{suites, keychain, clock, configCache, ServiceOrigins{}, [] { return QStringList{"en-US"}; }};
    }
    // Gives the properties of the latest captured event. With no capture yet it returns an empty
    // map, because constLast() must not be called on an empty list.
    AnalyticsProperties capturedProperties()
    {
        const auto captured = client.captured();
        return captured.isEmpty() ? AnalyticsProperties{} : captured.constLast().properties;
    }

    // Member order matters from here down. The analytics object is initialised from context(), the
    // client and the bundle lambda, so it must stay last; it is then also destroyed first.
    FakePreferenceSuites suites;
    FakeKeychainStore keychain;
    ManualClock clock;
    ConvertConfigCache configCache{ConvertConfigStore::defaultCopyText()};
    RecordingAnalyticsClient client;
    // The lambda below builds a BundleInfo from this object at each read, so a test can edit an
    // entry after construction and the next read sees it.
    QJsonObject info{{QStringLiteral("QuillvaneAnalyticsToken"), QStringLiteral("phc_project_token")},
                     {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4.0")},
                     {QStringLiteral("CFBundleVersion"), QStringLiteral("42")}};
    // Lets a test prove that the bundle was not read at all, which the client's call list could
    // not show.
    std::atomic<int> bundleReads = 0;
    ProductAnalytics analytics{context(), client, [this] {
                                   ++bundleReads;
                                   return BundleInfo(info);
                               }};
};

// No preference is seeded, so an absent consent value has to count as a refusal. The two refused
// calls together leave a single log record.
TEST_F(ProductAnalyticsTest, WithoutConsentNothingIsSetUpOrRead)
{
    ScopedLogCapture logs;
    analytics.startIfConsented();
    EXPECT_FALSE(analytics.capture(ProductAnalyticsEvent::appOpened, ProductAnalyticsSurface::macApp, std::nullopt,
                                   QStringLiteral("anonymous")));
    EXPECT_EQ(logs->withEvent(QStringLiteral("Analytics disabled")).size(), 1);
    EXPECT_EQ(bundleReads, 0);
    EXPECT_TRUE(client.calls().isEmpty());
}

TEST_F(ProductAnalyticsTest, AMissingOrUnexpandedTokenDisablesEveryCapture)
{
    const QJsonValue tokens[] = {QJsonValue(QJsonValue::Undefined), QStringLiteral(""), QStringLiteral(" \n"),
                                 QStringLiteral("$(QUILLVANE_ANALYTICS_TOKEN)"), 42};
    // With consent in place, the token is the only thing left that can refuse the capture.
    grantStoredConsent();
    // One analytics object serves all five tokens. That works because a failed set-up is not
    // remembered: each capture tries again with the entry as it is now.
    for (const QJsonValue &token : tokens) {
        SCOPED_TRACE(QJsonDocument(QJsonArray{token}).toJson().toStdString());
        ScopedLogCapture logs;
        // Undefined stands for a missing entry here, so the key is taken out instead of being
        // given a value.
        if (token.isUndefined())
            info.remove(QStringLiteral("QuillvaneAnalyticsToken"));
        else
            info.insert(QStringLiteral("QuillvaneAnalyticsToken"), token);
        for (int i = 0; i < 2; ++i)
            EXPECT_FALSE(analytics.capture(ProductAnalyticsEvent::appOpened, ProductAnalyticsSurface::macApp,
                                           std::nullopt, QStringLiteral("anonymous")));
        // Not configured, so every call reads the information file and logs again.
        EXPECT_EQ(logs->withEvent(QStringLiteral("Analytics client disabled")).size(), 2);
        EXPECT_TRUE(client.calls().isEmpty());
    }
}

TEST_F(ProductAnalyticsTest, TokenAndHostAreTrimmedAndAnUnusableHostLeavesTheClientDefault)
{
    struct Case {
        const char *name;
        QJsonValue host;
        // A null string is expected for every unusable host. Unlike a bad token, a bad host does
        // not stop set-up: configure() still has to return true.
        QString expected;
    };
    const Case cases[] = {
        {"absent", QJsonValue(QJsonValue::Undefined), QString()},
        {"empty", QStringLiteral(""), QString()},
        {"unexpanded", QStringLiteral("$(ANALYTICS_HOST)"), QString()},
        {"padded", QStringLiteral(" https://eu.collector.example \n"), QStringLiteral("https://eu.collector.example")},
    };
    grantStoredConsent();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set-up happens once per analytics object, so each case needs its own client and product.
        // With shared ones, the first host would stay in force for the later cases.
        RecordingAnalyticsClient fresh;
        QJsonObject values = info;
        // The token is padded on both sides in every case, so its trimming is checked along with
        // each host.
        values.insert(QStringLiteral("QuillvaneAnalyticsToken"), QStringLiteral("\tphc_project_token "));
        if (!c.host.isUndefined())
            values.insert(QStringLiteral("QuillvaneAnalyticsHost"), c.host);
        // The map is captured by value, which gives each product its own copy of the entries for
        // this case.
        ProductAnalytics product(context(), fresh, [values] { return BundleInfo(values); });
        ASSERT_TRUE(product.configure());
        ASSERT_EQ(fresh.configurations().size(), 1);
        EXPECT_EQ(fresh.configurations()[0].token, QStringLiteral("phc_project_token"));
        EXPECT_EQ(fresh.configurations()[0].host, c.expected);
        // Without the hook, events would go out unfiltered, so its presence is part of a correct
        // set-up.
        EXPECT_TRUE(fresh.configurations()[0].beforeSend);
    }
}

// No consent is stored in this test and configure() must still succeed. The consent check
// therefore belongs to the callers, and code that calls configure() directly has to make it
// itself.
TEST_F(ProductAnalyticsTest, ConcurrentFirstConfigurationsSetTheClientUpOnce)
{
    // A race may not show in a single try, so it is repeated with new objects; a product that is
    // already set up could not race again.
    for (int round = 0; round < 20; ++round) {
        RecordingAnalyticsClient fresh;
        ProductAnalytics product(context(), fresh, [this] { return BundleInfo(info); });
        // Holds both threads until the second has arrived, so that their configure() calls overlap
        // as closely as possible.
        std::barrier start(2);
        // Each thread writes only its own element, and both are read after the joins, so no lock
        // is needed.
        bool results[2] = {false, false};
        std::thread threads[2];
        // The index is captured by value because the loop moves on while the thread is still
        // running.
        for (int i = 0; i < 2; ++i)
            threads[i] = std::thread([&, i] {
                start.arrive_and_wait();
                results[i] = product.configure();
            });
        for (std::thread &thread : threads)
            thread.join();
        // The thread that loses the race must also report success, although it did not do the
        // set-up itself.
        EXPECT_TRUE(results[0] && results[1]);
        EXPECT_EQ(fresh.configurations().size(), 1);
    }
}

TEST_F(ProductAnalyticsTest, EveryCaptureReadsTheStoredConsentAgain)
{
    grantStoredConsent();
    const auto capture = [&] {
        return analytics.capture(ProductAnalyticsEvent::conversionFinished, ProductAnalyticsSurface::macInputMethod,
                                 std::nullopt, QStringLiteral("unknown"));
    };
    EXPECT_TRUE(capture());
    grantStoredConsent(false); // revoked by the application
    EXPECT_FALSE(capture());
    grantStoredConsent(true);
    // Consent is stored as granted again at this point, so the refusal that follows can only come
    // from the client's own opt-out state.
    client.setOptedOutState(true);
    EXPECT_FALSE(capture());
    // Three captures leave one set-up and one capture: the two refused ones never reach the
    // client.
    EXPECT_EQ(kinds(client.calls()), (QList<Kind>{Kind::setup, Kind::capture}));
}

TEST_F(ProductAnalyticsTest, ConsentChangesOptTheClientInOrOutBeforeTheSignal)
{
    QList<std::pair<bool, QList<Kind>>> signalled; // value, client calls at that moment
    // A lambda connected without a context object runs directly inside the emitting call. The
    // snapshot therefore holds exactly the client calls made before the signal went out.
    QObject::connect(&analytics, &ProductAnalytics::consentChanged,
                     [&](bool granted) { signalled.append({granted, kinds(client.calls())}); });

    // Revoked before any set-up: stored and signalled, nothing opted out.
    analytics.setConsent(false);
    // A refusal is stored as an explicit false, which differs from having no value at all.
    EXPECT_EQ(suites.sharedSuite()->boolean(ProductAnalytics::kConsentKey).toOptional(), std::optional<bool>(false));
    EXPECT_TRUE(client.calls().isEmpty());

    // An identity linked without consent is sent with the grant.
    analytics.identify(QStringLiteral("user_42"));
    EXPECT_TRUE(client.calls().isEmpty());
    analytics.setConsent(true);
    // The client is given the hashed id, not the identifier passed to identify(). Dereferencing is
    // fine here because only a blank identifier gives no id.
    const QString id = *ProductAnalytics::distinctID(QStringLiteral("user_42"));
    EXPECT_EQ(client.calls(), (QList<AnalyticsCall>{{Kind::setup, QString(), {}}, {Kind::optIn, {}, {}}, {Kind::identify, id, {}}}));

    // Revoking opts out and keeps the identity for the next grant.
    analytics.setConsent(false);
    // The second grant repeats opt-in and identify but not set-up. The identify call shows that
    // the id was remembered across the revocation.
    analytics.setConsent(true);
    EXPECT_EQ(kinds(client.calls()),
              (QList<Kind>{Kind::setup, Kind::optIn, Kind::identify, Kind::optOut, Kind::optIn, Kind::identify}));

    // The snapshots hold 0, 3, 4 and 6 calls, so each signal came after all the client calls of
    // its own change. A listener can rely on the client already being in the new state.
    EXPECT_EQ(signalled, (QList<std::pair<bool, QList<Kind>>>{
                             {false, {}},
                             {true, {Kind::setup, Kind::optIn, Kind::identify}},
                             {false, {Kind::setup, Kind::optIn, Kind::identify, Kind::optOut}},
                             {true, {Kind::setup, Kind::optIn, Kind::identify, Kind::optOut, Kind::optIn, Kind::identify}},
                         }));
}

TEST_F(ProductAnalyticsTest, ABlankOrResetIdentityLinksNobody)
{
    // A blank identifier leaves nothing to remember, so the grant below is not followed by an
    // identify call.
    analytics.identify(QStringLiteral(" \n\t"));
    analytics.setConsent(true);
    EXPECT_EQ(kinds(client.calls()), (QList<Kind>{Kind::setup, Kind::optIn}));

    // Reset while not set up clears the remembered id and calls nothing.
    RecordingAnalyticsClient fresh;
    ProductAnalytics product(context(), fresh, [this] { return BundleInfo(info); });
    // The setConsent(true) call above stored its grant in the preferences that this product
    // shares, so consent has to be withdrawn before the identity is linked.
    grantStoredConsent(false);
    product.identify(QStringLiteral("user_42"));
    product.resetIdentity();
    EXPECT_TRUE(fresh.calls().isEmpty());
    // Had the id survived the reset, an identify call would follow the opt-in here.
    product.setConsent(true);
    EXPECT_EQ(kinds(fresh.calls()), (QList<Kind>{Kind::setup, Kind::optIn}));

    // Once set up, reset reaches the client, consent or not.
    product.setConsent(false);
    product.resetIdentity();
    EXPECT_EQ(fresh.calls().constLast().kind, Kind::reset);
}

TEST_F(ProductAnalyticsTest, DistinctIdIsTheHashOfPrefixAndTrimmedIdentifier)
{
    // sha256("com.halvoric.quill.analytics:user_42"), computed outside the program.
    const QString expected = QStringLiteral("account_3b3901da6924fcd030225f709f5f875d203f47463b4084910c08e4ffb0142514");
    // The 29 characters include the closing colon. Any change to the prefix changes the hash, and
    // with it the id of every account.
    EXPECT_EQ(ProductAnalytics::kDistinctIDPrefix.size(), 29u);
    // All four spellings trim to user_42, so stray whitespace around an identifier must not split
    // one account into several ids.
    for (const char *identifier : {"user_42", "  user_42", "user_42\n", "\t user_42 \r\n"})
        EXPECT_EQ(ProductAnalytics::distinctID(QString::fromUtf8(identifier)), expected) << identifier;
    // UTF-8 bytes of a non-ASCII identifier.
    EXPECT_EQ(ProductAnalytics::distinctID(QStringLiteral("用户-é")),
              QStringLiteral("account_22daa5bdd148f5158bd322c3723a1b6cfd597502f7ddc2aa6da8c0124ac55048"));
    // U+3000 is a space outside ASCII that trimming also removes. An identifier with nothing left
    // gives no id, not the hash of the bare prefix, which unrelated blank users would share.
    EXPECT_EQ(ProductAnalytics::distinctID(QStringLiteral(" \u3000\n")), std::nullopt);
}

TEST_F(ProductAnalyticsTest, CapturedEventsCarryTheBaseSettingsAndCheckedProperties)
{
    // A catalogue with a route outside Singapore.
    ConvertConfigDocument document = ConvertConfigStore::defaultDocument();
    document.configVersion = 99;
    // A card model is matched against the last field and the first one is reported as the region:
    // eu-glm leads to frankfurt.
    document.managedInference->routes.append({QStringLiteral("frankfurt"), QStringLiteral("glm-4.7"), QStringLiteral("eu-glm")});
    // This store shares its preferences and cache with the analytics context, which is how the
    // added route becomes visible there. It has to be stored before the captures below.
    ConvertConfigStore(suites, clock, configCache).store(document, std::nullopt);

    AISettings ownKey;
    ownKey.serviceMode = ServiceMode::customKey;
    ownKey.primaryLanguage = InputLanguage::japanese;
    // Service mode and primary language keep their defaults, which the cases below expect to read
    // as credits and chinese.
    AISettings managedAsia;
    managedAsia.cardModel = QStringLiteral("quillvane-convert-asia-glm");
    AISettings managedEurope = managedAsia;
    managedEurope.cardModel = QStringLiteral("eu-glm");
    AISettings managedUnknownModel = managedAsia;
    // With no model to look up, the region is expected to fall back to asia, not to unknown.
    managedUnknownModel.cardModel = QString();

    // What a capture without settings carries. Route type is present as unknown, while
    // primary_language and gateway_region are left out altogether.
    const AnalyticsProperties base{
        {QStringLiteral("analytics_schema_version"), qint64(2)},
        {QStringLiteral("platform"), QStringLiteral("macos")},
        {QStringLiteral("surface"), QStringLiteral("mac_input_method")},
        {QStringLiteral("app_version"), QStringLiteral("1.4.0")},
        {QStringLiteral("app_build"), QStringLiteral("42")},
        {QStringLiteral("auth_state"), QStringLiteral("unknown")},
        {QStringLiteral("distribution_channel"), QStringLiteral("developer_id")},
        {QStringLiteral("is_internal_test"), false},
        {QStringLiteral("route_type"), QStringLiteral("unknown")},
        {QStringLiteral("$geoip_disable"), true},
    };
    // Inserting a map overwrites keys that exist and adds the others, so a case lists only its
    // differences: route_type goes from unknown to credits, and gateway_region is new.
    const auto with = [&](AnalyticsProperties extra) {
        AnalyticsProperties all = base;
        all.insert(extra);
        return all;
    };
    struct Case {
        const char *name;
        std::optional<AISettings> settings;
        QString authState;
        AnalyticsProperties expected;
    };
    // An authentication state outside the list, here in the wrong case, is replaced by unknown and
    // the event still goes out. With an own key the region is present but unknown, unlike the case
    // without settings.
    const Case cases[] = {
        {"no settings", std::nullopt, QStringLiteral("unknown"), base},
        {"auth state outside its list", std::nullopt, QStringLiteral("SIGNED_IN"), base},
        {"signed in", std::nullopt, QStringLiteral("signed_in"), with({{QStringLiteral("auth_state"), QStringLiteral("signed_in")}})},
        {"own key", ownKey, QStringLiteral("unknown"),
         with({{QStringLiteral("route_type"), QStringLiteral("byok")},
               {QStringLiteral("primary_language"), QStringLiteral("japanese")},
               {QStringLiteral("gateway_region"), QStringLiteral("unknown")}})},
        {"managed in Singapore", managedAsia, QStringLiteral("unknown"),
         with({{QStringLiteral("route_type"), QStringLiteral("credits")},
               {QStringLiteral("primary_language"), QStringLiteral("chinese")},
               {QStringLiteral("gateway_region"), QStringLiteral("asia")}})},
        {"managed elsewhere", managedEurope, QStringLiteral("unknown"),
         with({{QStringLiteral("route_type"), QStringLiteral("credits")},
               {QStringLiteral("primary_language"), QStringLiteral("chinese")},
               {QStringLiteral("gateway_region"), QStringLiteral("frankfurt")}})},
        {"managed, no model chosen", managedUnknownModel, QStringLiteral("unknown"),
         with({{QStringLiteral("route_type"), QStringLiteral("credits")},
               {QStringLiteral("primary_language"), QStringLiteral("chinese")},
               {QStringLiteral("gateway_region"), QStringLiteral("asia")}})},
    };
    grantStoredConsent();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(analytics.capture(ProductAnalyticsEvent::conversionFinished, ProductAnalyticsSurface::macInputMethod,
                                      c.settings, c.authState));
        // One client collects the events of all the cases, so only the latest one belongs to this
        // case.
        EXPECT_EQ(client.captured().constLast().name, QStringLiteral("conversion_finished"));
        EXPECT_EQ(capturedProperties(), c.expected);
    }

    // Version entries that are not text read as "unknown".
    info.insert(QStringLiteral("CFBundleShortVersionString"), 14);
    info.remove(QStringLiteral("CFBundleVersion"));
    // The platform follows the surface named in the call, not the system the test runs on.
    analytics.capture(ProductAnalyticsEvent::appOpened, ProductAnalyticsSurface::iosApp, std::nullopt, QString());
    EXPECT_EQ(capturedProperties().value(QStringLiteral("app_version")), AnalyticsValue(QStringLiteral("unknown")));
    EXPECT_EQ(capturedProperties().value(QStringLiteral("app_build")), AnalyticsValue(QStringLiteral("unknown")));
    EXPECT_EQ(capturedProperties().value(QStringLiteral("platform")), AnalyticsValue(QStringLiteral("ios")));
}

TEST_F(ProductAnalyticsTest, EventPropertiesPassOnlyTheirChecks)
{
    using P = ProductAnalyticsProperty;
    struct Case {
        const char *name;
        P property;
        QString value;
        bool kept;
    };
    // A step is free text of 1 to 64 characters. The four-character pattern repeated 16 times
    // makes exactly 64 and passes; 65 characters are dropped whole, not cut. The other properties
    // must match an entry in their own list, case included, so completed is valid for
    // completion_outcome but not for purchase_kind.
    const Case cases[] = {
        {"step of 64 allowed characters", P::onboardingStep, QStringLiteral("a_-9").repeated(16), true},
        {"short step", P::onboardingStep, QStringLiteral("1"), true},
        {"step of 65", P::onboardingStep, QString(65, u'a'), false},
        {"empty step", P::onboardingStep, QString(), false},
        {"upper-case step", P::onboardingStep, QStringLiteral("Welcome"), false},
        {"step with a space", P::onboardingStep, QStringLiteral("step 2"), false},
        {"non-ASCII step", P::onboardingStep, QStringLiteral("schritt_ä"), false},
        {"listed action", P::actionType, QStringLiteral("polish"), true},
        {"unlisted action", P::actionType, QStringLiteral("translate"), false},
        {"outcome in another case", P::outcome, QStringLiteral("Succeeded"), false},
        {"listed error category", P::errorCategory, QStringLiteral("insufficient_credits"), true},
        {"latency bucket", P::latencyBucket, QStringLiteral("3000ms_plus"), true},
        {"completion outcome", P::completionOutcome, QStringLiteral("deferred"), true},
        {"purchase kind", P::purchaseKind, QStringLiteral("credit_pack"), true},
        {"purchase kind from another list", P::purchaseKind, QStringLiteral("completed"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second property is valid in every case, which shows that rejecting one entry does
        // not take its neighbour with it.
        const AnalyticsProperties kept =
            allowedEventProperties({{c.property, c.value}, {P::outcome, QStringLiteral("failed")}});
        AnalyticsProperties expected{{QStringLiteral("outcome"), QStringLiteral("failed")}};
        // The outcome key already holds the companion value, so a case about outcome adds nothing
        // to the expected map.
        if (c.kept && c.property != P::outcome)
            expected.insert(rawValue(c.property), c.value);
        EXPECT_EQ(kept, expected);
    }

    // A dropped property leaves the rest of the event as it was.
    grantStoredConsent();
    ASSERT_TRUE(analytics.capture(ProductAnalyticsEvent::conversionFinished, ProductAnalyticsSurface::macInputMethod,
                                  std::nullopt, QStringLiteral("unknown"),
                                  {{P::actionType, QStringLiteral("translate")}, {P::outcome, QStringLiteral("blocked")}}));
    EXPECT_FALSE(capturedProperties().contains(QStringLiteral("action_type")));
    EXPECT_EQ(capturedProperties().value(QStringLiteral("outcome")), AnalyticsValue(QStringLiteral("blocked")));
}

TEST_F(ProductAnalyticsTest, TheHookDropsForeignEventsAndKeysAndForcesItsThreeValues)
{
    // An empty result means that the event is not sent. Names must match exactly, so App_Opened
    // fails on case alone and the client's own $identify and $pageview events are dropped as well.
    for (const char *name : {"$identify", "$pageview", "conversion_started", "App_Opened"})
        EXPECT_EQ(productAnalyticsBeforeSend({QString::fromUtf8(name), {}}), std::nullopt) << name;

    // Six keys go in and five come out. The schema version 7 becomes 2 and the channel app_store
    // becomes developer_id; email and $ip are removed; $os_version and completion_outcome pass.
    // is_internal_test is added although the event did not have it.
    const std::optional<AnalyticsEvent> filtered = productAnalyticsBeforeSend(
        {QStringLiteral("onboarding_finished"),
         {{QStringLiteral("analytics_schema_version"), qint64(7)},
          {QStringLiteral("distribution_channel"), QStringLiteral("app_store")},
          {QStringLiteral("email"), QStringLiteral("someone@example.com")},
          {QStringLiteral("$os_version"), QStringLiteral("Debian 12")},
          {QStringLiteral("$ip"), QStringLiteral("192.0.2.1")},
          {QStringLiteral("completion_outcome"), QStringLiteral("anything")}}});
    ASSERT_TRUE(filtered);
    EXPECT_EQ(filtered->name, QStringLiteral("onboarding_finished"));
    // Values are not checked here, only keys.
    EXPECT_EQ(filtered->properties, (AnalyticsProperties{{QStringLiteral("analytics_schema_version"), qint64(2)},
                                                         {QStringLiteral("distribution_channel"), QStringLiteral("developer_id")},
                                                         {QStringLiteral("is_internal_test"), false},
                                                         {QStringLiteral("$os_version"), QStringLiteral("Debian 12")},
                                                         {QStringLiteral("completion_outcome"), QStringLiteral("anything")}}));
}

// The expected names are written out as literals on purpose: a renamed, added or removed entry
// fails here even when the tables still agree with each other.
TEST_F(ProductAnalyticsTest, TheVocabularyIsExactlyTheProductsTables)
{
    // Compared as a list, so the order of the table counts too; the set comparison that follows
    // checks membership only.
    QStringList events;
    for (const auto &entry : kProductAnalyticsEventCases)
        events.append(rawValue(entry.value));
    EXPECT_EQ(events, (QStringList{"app_opened", "onboarding_started", "onboarding_step_viewed", "onboarding_finished",
                                   "setup_ready", "route_selected", "account_login_succeeded", "account_logout_completed",
                                   "purchase_flow_opened", "purchase_completed", "conversion_finished",
                                   "conversion_retried", "conversion_undone"}));
    // The hook's permitted names have to match the event table, otherwise a new event could be
    // captured and then dropped before sending.
    EXPECT_EQ(allowedAnalyticsEvents(), QSet<QString>(events.cbegin(), events.cend()));

    QStringList surfaces;
    // Joins each surface to its platform, so that a surface assigned to the wrong platform fails
    // in the same comparison.
    for (const auto &entry : kProductAnalyticsSurfaceCases)
        surfaces.append(rawValue(entry.value) + u'/' + platformName(entry.value));
    EXPECT_EQ(surfaces, (QStringList{"ios_app/ios", "ios_keyboard/ios", "mac_app/macos", "mac_input_method/macos"}));

    QStringList properties;
    for (const auto &entry : kProductAnalyticsPropertyCases)
        properties.append(rawValue(entry.value));
    EXPECT_EQ(properties, (QStringList{"action_type", "outcome", "error_category", "latency_bucket", "onboarding_step",
                                       "completion_outcome", "purchase_kind"}));
    // Parsing is case-sensitive: the raw value is outcome, so Outcome gives no property.
    EXPECT_EQ(fromRawValue<ProductAnalyticsProperty>(u"Outcome"), std::nullopt);

    // Eighteen keys: eleven that describe the app, account and route, and the seven event
    // properties listed above. A new property has to be added here as well, or the hook removes
    // it.
    EXPECT_EQ(allowedProductProperties(),
              (QSet<QString>{"analytics_schema_version", "platform", "surface", "app_version", "app_build", "auth_state",
                             "distribution_channel", "is_internal_test", "route_type", "primary_language",
                             "gateway_region", "action_type", "outcome", "error_category", "latency_bucket",
                             "onboarding_step", "completion_outcome", "purchase_kind"}));
    // $geoip_disable is among the base properties of a capture but is permitted through this list,
    // so removing it here would strip it from events. $ip is absent, which is why the hook test
    // loses it.
    EXPECT_EQ(allowedSystemProperties(),
              (QSet<QString>{"$anon_distinct_id", "$app_build", "$app_name", "$app_namespace", "$app_version",
                             "$device_id", "$device_manufacturer", "$device_model", "$device_type", "$distinct_id",
                             "$geoip_disable", "$is_emulator", "$is_identified", "$is_ios_running_on_mac",
                             "$is_mac_catalyst_app", "$is_sideloaded", "$is_testflight", "$lib", "$lib_version",
                             "$os_name", "$os_version", "$process_person_profile", "distinct_id"}));
    // onboarding_step has no entry because it is checked by length and characters instead of
    // against a list. Values are looked up per property, so unknown is valid for latency_bucket
    // but not for outcome.
    EXPECT_EQ(allowedPropertyValues(),
              (QHash<QString, QSet<QString>>{
                  {"auth_state", {"signed_in", "anonymous", "unknown"}},
                  {"route_type", {"credits", "byok", "unknown"}},
                  {"action_type", {"convert", "polish", "explain"}},
                  {"outcome", {"succeeded", "failed", "blocked", "cancelled"}},
                  {"error_category",
                   {"network", "authentication", "insufficient_credits", "provider", "invalid_output", "configuration",
                    "privacy", "client_update", "cancelled", "unknown"}},
                  {"latency_bucket", {"under_500ms", "500_1499ms", "1500_2999ms", "3000ms_plus", "unknown"}},
                  {"completion_outcome", {"completed", "skipped", "deferred"}},
                  {"purchase_kind", {"subscription", "credit_pack"}},
              }));
}

} // namespace
} // namespace quill::test
