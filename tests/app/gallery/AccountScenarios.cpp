// The Account & Credits page in its states and its two picker sheets.
#include "app/account/AccountCreditsSettingsView.h"
#include "app/account/MacBYOKPickerViews.h"
#include "app/account/model/AccountTexts.h"
#include "shared/account/client/ControlPlaneFailure.h"
#include "shared/account/client/ControlPlaneTexts.h"
#include "shared/engine/ChatCompatibilityProfileStore.h"
#include "shared/engine/ErrorPresentation.h"
#include "tests/app/gallery/GalleryScenario.h"
#include "tests/support/analytics/RecordingAnalyticsClient.h"
#include "tests/support/http/FakeHttpTransport.h"
#include "tests/support/workspace/RecordingUrlOpener.h"

#include <QLineEdit>

namespace quill::gallery {

namespace {

// The account store and the page's services over the render's fakes; no
// request leaves the process (the page's refreshes fail at once).
class AccountServices final : public QObject {
public:
    // Members are built in the order they are declared, not as listed here, so the transport, the
    // recorders and both caches exist before the analytics and the store that are handed them. The
    // analytics get an empty bundle, which therefore carries no product token. The store's client
    // has a bundle with just a build number.
    explicit AccountServices(GalleryFixture &fixture)
        : m_fixture(fixture),
          m_analytics(fixture.settings(), m_analyticsClient, [] { return BundleInfo(QJsonObject{}); }),
          m_store(fixture.settings(), fixture.clock(),
                  QuillvaneControlPlaneClient(m_transport, QUrl(QStringLiteral("https://api.quillvane.invalid")),
                                              [] { return BundleInfo(QJsonObject{{QStringLiteral("CFBundleVersion"), QStringLiteral("42")}}); }),
                  LexiconPackStore(fixture.suites(), fixture.clock(), m_packCache, m_configCache), m_analytics,
                  m_urlOpener)
    {
    }

    QuillvaneAccountStore &store() { return m_store; }
    test::FakeHttpTransport &transport() { return m_transport; }
    SettingsBinding<AISettings> &settings() { return m_settings; }
    // The last two lambdas capture this and read the fields when the page asks, not when the
    // services are assembled. A scenario can therefore change the key or installation answer after
    // the view has been built. The object has to outlive the page that holds these lambdas.
    AccountPageServices pageServices()
    {
        return AccountPageServices{
            AIClientServices{m_fixture.settings(), AINetwork{m_transport, m_fixture.clock(), m_analytics, m_reporter},
                             m_refreshGate, ChatCompatibilityProfileStore::forSharedSuite(m_fixture.suites()),
                             m_packCache},
            m_fixture.clock(), m_analytics, m_urlOpener, {}, {}, [this](const AISettings &) { return m_keyNotStored; },
            [this] { return m_installation; }};
    }
    // The window holds the key shown as one the keyring would not store.
    void setKeyNotStored() { m_keyNotStored = true; }
    void setInstallation(InputMethodInstallationState installation) { m_installation = std::move(installation); }

private:
    // Declared first because the default initializers of the reporter and the refresh gate below
    // read the clock and keychain through it.
    GalleryFixture &m_fixture;
    test::FakeHttpTransport m_transport;
    test::RecordingAnalyticsClient m_analyticsClient;
    test::RecordingUrlOpener m_urlOpener;
    ConvertConfigCache m_configCache{ConvertConfigStore::defaultCopyText()};
    // One cache serves both the store's lexicon packs and the AI services given to the page, so
    // the two share what it holds.
    LexiconPackCache m_packCache;
    ProductAnalytics m_analytics;
    QuillvaneAccountStore m_store;
    SettingsBinding<AISettings> m_settings;
    // Every flush reports success and drops its samples: a value-initialized expected<void> holds
    // the value, not an error.
    NetworkTelemetryReporter m_reporter{[](QList<NetworkTelemetrySample>) -> QCoro::Task<std::expected<void, TelemetryFlushFailure>> {
                                            co_return std::expected<void, TelemetryFlushFailure>{};
                                        },
                                        m_fixture.clock(), m_fixture.clock()};
    // The renewal answers false without trying anything, so no scenario gets renewed credentials
    // through this gate.
    RefreshGate m_refreshGate{m_fixture.clock(), m_fixture.keychain(), []() -> QCoro::Task<bool> { co_return false; }};
    bool m_keyNotStored = false;
    // Installed is the starting answer, so a scenario that is not about the input method need not
    // set it.
    InputMethodInstallationState m_installation = InputMethodInstallationState::installed(u"1.2 (34)"_qs, true);
};

// The base that the own-key pages and both pickers start from. The fields are written directly and
// agree with one another; callers that want another provider go through switchProvider afterwards.
AISettings ownKey()
{
    AISettings settings;
    settings.serviceMode = ServiceMode::customKey;
    settings.byokProviderID = rawValue(BYOKProvider::openRouter);
    settings.baseURL = QStringLiteral("https://openrouter.ai/api/v1");
    settings.model = QStringLiteral("deepseek/deepseek-chat-v3");
    settings.apiKey = QStringLiteral("sk-or-preview");
    return settings;
}

using PageSetUp = std::function<void(AccountServices &services, AccountCreditsPageModel &page)>;
// Builds the page in a fixed order: settings before the view, the view shown, then setUp, then a
// rebuild. Because setUp runs after show(), the state it sets comes later than whatever the page
// did on appearing. It is called before this function returns, so the callers' lambdas may capture
// their arguments by reference.
QWidget *page(GalleryFixture &fixture, const AISettings &settings, const PageSetUp &setUp)
{
    auto *services = new AccountServices(fixture);
    services->settings().set(settings);
    auto *view = new AccountCreditsSettingsView(services->settings(), services->store(), services->pageServices(),
                                                fixture.copy(), {});
    // The view takes ownership. Qt deletes children from the base class destructor, after the
    // view's own destructor has finished, so the store and bindings are still alive while the
    // view's members go.
    services->setParent(view);
    // Lets show() run the usual polish, layout and show events without putting a window on the
    // desktop.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->show();
    setUp(*services, view->model());
    // Some of what setUp changes is a plain field that signals nothing, such as the installation
    // state, so the page is rebuilt to read it again.
    view->rebuild();
    return view;
}

QWidget *signedOutWithCode(GalleryFixture &fixture)
{
    // The waiting state is written straight into the store. No sign-in is started, so nothing is
    // left running that could replace the code.
    return page(fixture, AISettings{}, [](AccountServices &services, AccountCreditsPageModel &) {
        QuillvaneAccountStore &store = services.store();
        store.setSessionEmail(std::nullopt);
        store.setBusy(true);
        store.setOperation(QuillvaneAccountOperation::signingIn);
        store.setDeviceSignInCode(u"WDJB-MJHT"_qs);
        store.setMessage(std::nullopt);
    });
}

// A sign-in pressed on the page that could not reach the service: its
// message under its button.
QWidget *signInFailed(GalleryFixture &fixture)
{
    return page(fixture, AISettings{}, [](AccountServices &services, AccountCreditsPageModel &page) {
        services.store().setSessionEmail(std::nullopt);
        // Queued before the sign-in starts, so that its request finds this error waiting.
        services.transport().enqueueError(HttpError{HttpErrorKind::cannotConnect, {}});
        page.startSignIn();
    });
}

QWidget *signedIn(GalleryFixture &fixture)
{
    return page(fixture, AISettings{}, [&](AccountServices &services, AccountCreditsPageModel &page) {
        QuillvaneAccountStore &store = services.store();
        CreditsBurnRate burnRate(fixture.suites());
        // Readings go in oldest first and fall by 150 a day: 14450 three days ago, 14300, then
        // 14150 yesterday. The wallet balance of 14000 set below continues the series to today.
        for (int day = 3; day > 0; --day)
            burnRate.record(14000 + 150 * day, fixture.clock().now().addDays(-day));
        store.setSessionEmail(u"ada@example.test"_qs);
        store.setWallet(QuillvaneWalletSummary{.ledgerRevision = 1, .balanceCredits = 14000});
        store.setMessage(std::nullopt);
        page.toggleAccountDetails();
    });
}

QWidget *ownKeyIn(GalleryFixture &fixture, MacConnectionState state)
{
    return page(fixture, ownKey(), [&](AccountServices &services, AccountCreditsPageModel &page) {
        services.store().setMessage(std::nullopt);
        page.setConnectionState(state);
    });
}

QWidget *ownKeyIdle(GalleryFixture &fixture)
{
    return ownKeyIn(fixture, MacConnectionState::idle());
}
QWidget *ownKeyTesting(GalleryFixture &fixture)
{
    return ownKeyIn(fixture, MacConnectionState::testing());
}
QWidget *ownKeySuccess(GalleryFixture &fixture)
{
    // The state carries finished text, so the language is chosen here and not by the page.
    return ownKeyIn(fixture, MacConnectionState::success(fixture.chinese() ? u"连接正常"_qs : u"Connected"_qs));
}
// The account road chosen, signed out, with an own key whose check passed:
// the notice under the choice.
QWidget *roadNeedsSignIn(GalleryFixture &fixture)
{
    // Written before page() builds the view, so the passed check is already on record when the
    // page is constructed.
    LastConnectionStatus::set(true, fixture.settings());
    return page(fixture, ownKey(), [](AccountServices &services, AccountCreditsPageModel &page) {
        // The session has to be cleared before the road is chosen, as the notice is for an account
        // road with nobody signed in.
        services.store().setSessionEmail(std::nullopt);
        page.chooseRoad(ServiceMode::quillCard);
    });
}
QWidget *ownKeyFailure(GalleryFixture &fixture)
{
    // What the page shows for a key the service refuses.
    APIServiceError refused;
    refused.message = u"Invalid API key"_qs;
    const AIClientFailure failure = OpenAIClientError::httpStatus(401, refused);
    // The sentence comes from the application's own error mapping in the picker's language, so the
    // picture follows any change to that wording.
    return ownKeyIn(fixture, MacConnectionState::failure(ErrorPresentation::of(failure, fixture.copy().picker()).message));
}

// A key the service took and the keyring would not store.
QWidget *ownKeyNotStored(GalleryFixture &fixture)
{
    return page(fixture, ownKey(), [&fixture](AccountServices &services, AccountCreditsPageModel &page) {
        // The flag and the failure message are separate: the flag answers the page's question
        // about the key, while the connection state below supplies the text. Both are needed for a
        // consistent picture.
        services.setKeyNotStored();
        services.store().setMessage(std::nullopt);
        page.setConnectionState(MacConnectionState::failure(fixture.copy().text(AccountPageTexts::keyNotStored)));
    });
}

// IBus stopped while the page shows.
QWidget *ownKeyIbusStopped(GalleryFixture &fixture)
{
    return page(fixture, ownKey(), [](AccountServices &services, AccountCreditsPageModel &) {
        // Keeps the version of the default installed state, so the two pictures differ in IBus
        // alone.
        services.setInstallation(InputMethodInstallationState::ibusNotRunning(u"1.2 (34)"_qs));
        services.store().setMessage(std::nullopt);
    });
}

// A sign-in whose session the keyring would not store (no default keyring).
QWidget *signInKeyringRefused(GalleryFixture &fixture)
{
    return page(fixture, AISettings{}, [&fixture](AccountServices &services, AccountCreditsPageModel &page) {
        QuillvaneAccountStore &store = services.store();
        store.setSessionEmail(std::nullopt);
        // The page shows the outcome of its own Sign In, here the keyring's refusal.
        services.transport().enqueueError(HttpError{HttpErrorKind::cannotConnect, {}});
        // Started before the message is set, so the keyring's refusal is the later word. The other
        // way round, the sign-in's own connection error could replace it.
        page.startSignIn();
        store.setMessage(describe(ControlPlaneFailure(QuillvaneControlPlaneError::keychain(KeychainStatus::notAvailable)),
                                  fixture.copy().picker()));
        // setMessage takes the text alone; whether it counts as an error is set separately.
        store.setMessageIsError(true);
    });
}

// Ark's own key, its Base URL as the provider fills it in.
QWidget *ownKeyArk(GalleryFixture &fixture)
{
    AISettings settings = ownKey();
    settings.switchProvider(BYOKProvider::ark);
    // Set after the switch, so this key stands whatever switchProvider does to the key field.
    settings.apiKey = QStringLiteral("ark-preview");
    return page(fixture, settings, [](AccountServices &services, AccountCreditsPageModel &) {
        services.store().setMessage(std::nullopt);
    });
}

QWidget *providerPicker(GalleryFixture &fixture)
{
    auto *binding = new SettingsBinding<AISettings>(ownKey());
    auto *view = new MacBYOKProviderPickerView(*binding, fixture.copy(), [] {});
    // The picker refers to the binding after this function returns, so the binding lives on the
    // heap. The destroyed signal comes after the picker's own destructor has run, which makes it
    // late enough to delete the binding.
    QObject::connect(view, &QObject::destroyed, [binding] { delete binding; });
    return view;
}

QWidget *modelPicker(GalleryFixture &fixture, const QString &search)
{
    AISettings settings = ownKey();
    settings.switchProvider(BYOKProvider::ark);
    auto *binding = new SettingsBinding<AISettings>(settings);
    const QList<ModelPreset> presets = BYOKProviders::modelPresets(BYOKProvider::ark);
    QStringList models;
    for (const ModelPreset &preset : presets)
        models.append(preset.model);
    // These ids follow the presets' own in the model list but are not added to the presets, so the
    // picker gets models both with and without a preset entry.
    models += QStringList{u"deepseek-v3-250324"_qs, u"doubao-1-5-pro-32k-250115"_qs, u"kimi-k2-250711"_qs};
    auto *view = new MacBYOKModelPickerView(*binding, BYOKProvider::ark, models, presets, fixture.copy(), [] {});
    // QLineEdit::setText emits textChanged but not textEdited, and emits nothing when the text
    // stays the same, as with an empty search in an empty field. The search scenario passes "PRO"
    // in capitals, while the doubao id above spells it "pro", so finding that one depends on
    // ignoring case.
    view->searchField()->setText(search);
    QObject::connect(view, &QObject::destroyed, [binding] { delete binding; });
    return view;
}

// An OpenAI-compatible service's list, searched for an id it does not hold.
QWidget *modelPickerTyped(GalleryFixture &fixture)
{
    AISettings settings = ownKey();
    settings.switchProvider(BYOKProvider::openAICompatible);
    auto *binding = new SettingsBinding<AISettings>(settings);
    auto *view = new MacBYOKModelPickerView(*binding, BYOKProvider::openAICompatible,
                                            {u"gpt-4o"_qs, u"gpt-4o-mini"_qs, u"o3-mini"_qs}, {}, fixture.copy(), [] {});
    // The text begins both gpt-4o and gpt-4o-mini but equals neither, so there are partial matches
    // and no exact one.
    view->searchField()->setText(u"gpt-4"_qs);
    QObject::connect(view, &QObject::destroyed, [binding] { delete binding; });
    return view;
}

} // namespace

QList<GalleryScenario> accountScenarios()
{
    // Each entry is a name, a render size and a builder. Page heights follow the content: the
    // account road needs 1040 or more, the own-key road 760, or 800 with IBus stopped.
    // roadNeedsSignIn starts from an own key but ends on the account road, hence 1040. modelPicker
    // takes a second argument, so lambdas adapt it to the builder's signature.
    return {
        {QStringLiteral("account.signedOutWithCode"), {700, 1040}, signedOutWithCode},
        {QStringLiteral("account.signInFailed"), {700, 1040}, signInFailed},
        {QStringLiteral("account.signedIn"), {700, 1120}, signedIn},
        {QStringLiteral("account.ownKeyIdle"), {700, 760}, ownKeyIdle},
        {QStringLiteral("account.ownKeyTesting"), {700, 760}, ownKeyTesting},
        {QStringLiteral("account.ownKeySuccess"), {700, 760}, ownKeySuccess},
        {QStringLiteral("account.ownKeyFailure"), {700, 760}, ownKeyFailure},
        {QStringLiteral("account.roadNeedsSignIn"), {700, 1040}, roadNeedsSignIn},
        {QStringLiteral("account.ownKeyNotStored"), {700, 760}, ownKeyNotStored},
        {QStringLiteral("account.ownKeyIbusStopped"), {700, 800}, ownKeyIbusStopped},
        {QStringLiteral("account.signInKeyringRefused"), {700, 1040}, signInKeyringRefused},
        {QStringLiteral("account.ownKeyArk"), {700, 760}, ownKeyArk},
        {QStringLiteral("account.providerPicker"), MacBYOKProviderPickerView::kSize, providerPicker},
        {QStringLiteral("account.modelPicker"), MacBYOKModelPickerView::kSize,
         [](GalleryFixture &fixture) { return modelPicker(fixture, {}); }},
        {QStringLiteral("account.modelPickerSearch"), MacBYOKModelPickerView::kSize,
         [](GalleryFixture &fixture) { return modelPicker(fixture, u"PRO"_qs); }},
        {QStringLiteral("account.modelPickerTyped"), MacBYOKModelPickerView::kSize, modelPickerTyped},
    };
}

} // namespace quill::gallery
