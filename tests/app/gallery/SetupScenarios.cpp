// The overview, input-method, conversion, privacy and diagnostics pages in
// their main states, each over the window's root on fakes.
#include "app/setup/ConversionSettingsView.h"
#include "app/setup/InputMethodSettingsView.h"
#include "app/setup/OverviewSettingsView.h"
#include "app/setup/PrivacyAboutSettingsView.h"
#include "app/setup/ReplacementDebugSettingsView.h"
#include "tests/app/gallery/GalleryScenario.h"
#include "tests/support/app/ScriptedAlertPresenter.h"
#include "tests/support/app/SettingsAppFakes.h"
#include "tests/support/http/FakeHttpTransport.h"

#include <QVBoxLayout>

#include <cerrno>
#include <type_traits>

namespace quill::gallery {

namespace {

// Builds the named scenarios for the settings pages; each pairs a name and an image size with a
// factory that makes a new PageScene when called. The scene runs its hooks in a fixed order:
// prepare sets up the fakes, the root is built from their services, arrange changes the root, and
// build makes the page. The scene template serves pages that can be made from a page context
// alone, while diagnostics serves the page that needs a store and a clock. Every PageScene has its
// own fakes, so a state set in one scenario does not reach another.
const QSize kPageSize(700, 900);
// The longer pages whole, down to their last section.
const QSize kLongPageSize(700, 1500);

// A page over a root in the render's language; `prepare` arranges the
// fakes before the root exists, `arrange` the root before the page is built.
class PageScene final : public QWidget {
public:
    using Prepare = std::function<void(test::SettingsAppFakes &)>;
    using Arrange = std::function<void(QuillvaneSettingsView &, test::SettingsAppFakes &)>;
    using Build = std::function<QWidget *(const SettingsPageContext &, test::SettingsAppFakes &)>;

    // Either hook may be an empty std::function and is tested before its call. The build function
    // is called untested and has to be set, since calling an empty std::function throws.
    PageScene(const GalleryFixture &fixture, const Prepare &prepare, const Arrange &arrange, const Build &build)
    {
        // Language and onboarding version go into the standard suite ahead of prepare and of the
        // root, so both are in place by the time either of them runs.
        m_fakes.suites.standardSuite()->seed(kInterfaceLanguageKey, fixture.chinese() ? QStringLiteral("simplifiedChinese")
                                                                                     : QStringLiteral("english"));
        m_fakes.suites.standardSuite()->seed(QuillvaneSettingsView::kOnboardingVersionKey, qint64(2));
        if (prepare)
            prepare(m_fakes);
        // From here on the root works on the services of these fakes, so whatever it has to find
        // at its construction belongs in prepare and not in arrange.
        m_root = std::make_unique<QuillvaneSettingsView>(m_fakes.services());
        if (arrange)
            arrange(*m_root, m_fakes);
        // The context is a temporary that ends with this statement. A page that needs it later has
        // to keep its own copy of it; the root, alerts and activation it was made from live as
        // long as the scene.
        m_page = build(SettingsPageContext{*m_root, m_alerts, m_activation}, m_fakes);
        // Adding the page to the layout makes it a child of the scene. Without the zero margins
        // the style's default ones would leave a border around the page in the image.
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_page);
    }
    // Teardown runs in the reverse of the constructor's order: page, then pending timers, then the
    // members.
    ~PageScene() override
    {
        // The page has to go by hand, because members such as the root are destroyed before the
        // QWidget base deletes its children. Deleting it also takes it out of the child list, so
        // it is not deleted twice. The clock moves on only afterwards, while the root still exists
        // but no page does.
        delete m_page;
        // An install the scene left running runs out of virtual time.
        m_fakes.clock.advance(std::chrono::minutes(10));
    }

private:
    // Declared ahead of the fakes, whose initializer takes it. Members are destroyed in reverse
    // order, so the transport also outlives them.
    test::FakeHttpTransport m_transport;
    // The .invalid domain is reserved and never resolves, so the address cannot reach a real
    // server.
    test::SettingsAppFakes m_fakes{m_transport, QUrl(QStringLiteral("https://api.quillvane.invalid"))};
    test::ScriptedAlertPresenter m_alerts;
    ApplicationActivation m_activation;
    // A pointer and not a plain member, because the root may only be built once prepare has run.
    // Standing after the fakes, it is destroyed before the services it uses.
    std::unique_ptr<QuillvaneSettingsView> m_root;
    QWidget *m_page = nullptr;
};

// Makes a scenario for a Page that derives from QWidget and can be constructed from a
// SettingsPageContext. Both hooks default to none, so a scenario that needs only arrange passes {}
// for prepare.
template<class Page>
GalleryScenario scene(QString name, PageScene::Prepare prepare = {}, PageScene::Arrange arrange = {})
{
    // Only the overview page gets the 900 pixel height here; the other pages made through this
    // template get 1500.
    const QSize size = std::is_same_v<Page, OverviewSettingsView> ? kPageSize : kLongPageSize;
    // The hooks are captured by value because the factory is called after this function has
    // returned. They are passed on as const references and not moved, so the factory can run again
    // for another language or appearance.
    return {std::move(name), size, [prepare, arrange](GalleryFixture &fixture) -> QWidget * {
                return new PageScene(fixture, prepare, arrange,
                                     [](const SettingsPageContext &context, test::SettingsAppFakes &) -> QWidget * {
                                         return new Page(context);
                                     });
            }};
}

// The own key entered and its last check's end (none: not checked since).
void ownKeyConnected(QuillvaneSettingsView &root, test::SettingsAppFakes &fakes, std::optional<bool> passed)
{
    // Consent, check result, key and refresh are all applied to a root that already exists, so
    // this helper belongs in an arrange hook.
    AIDataConsent::grant(fakes.settings());
    // The test asks whether there is a result, not whether it was good: a value of false is still
    // recorded as a failed check, and only nullopt leaves the status unwritten.
    if (passed)
        LastConnectionStatus::set(*passed, fakes.settings());
    // Mode, key and languages change within one update, so no state with the custom key mode but
    // no key comes between them.
    root.settings().update([](AISettings &s) {
        s.serviceMode = ServiceMode::customKey;
        s.apiKey = QStringLiteral("sk-gallery");
        s.enabledLanguages = {InputLanguage::english, InputLanguage::chinese, InputLanguage::japanese};
    });
    // Comes last, so the refresh runs with the consent, the check result and the key already in
    // place.
    root.system().refresh();
}

// Writes two host profiles and two events into the shared suite through the encoders of the stored
// format. It is used as a prepare hook, so the data is there before the page's store is made over
// the same suites.
void seedDiagnostics(test::SettingsAppFakes &fakes)
{
    ReplacementDebugHostProfile gedit = ReplacementDebugHostProfile::created(QStringLiteral("gedit"),
                                                                              ReplacementDebugOverride::automatic);
    gedit.lastPath = ReplacementDebugPath::range;
    gedit.lastStatus = ReplacementDebugStatus::verified;
    gedit.lastVerifiedPath = ReplacementDebugPath::range;
    // Stored as the recording wrote it; the page shows it as it came.
    gedit.lastReason = QStringLiteral("readBackMatched");
    gedit.lastInput = QStringLiteral("ni hao shi jie");
    gedit.lastOutput = QStringLiteral("你好世界");
    // The counts are set by hand and do not follow from the events below: they add up to 17
    // writes, while the seeded history holds one event for gedit.
    gedit.rangeVerifiedCount = 12;
    gedit.failedCount = 2;
    gedit.ambiguousCount = 3;
    // Left as created, with no last path, status or count set, so the list also has a host with a
    // fixed override and no result.
    const ReplacementDebugHostProfile terminal = ReplacementDebugHostProfile::created(
        QStringLiteral("gnome-terminal-server"), ReplacementDebugOverride::caretDelete);
    fakes.suites.sharedSuite()->setData(kReplacementDebugProfilesKey, encodeReplacementDebugProfiles({terminal, gedit}));

    ReplacementDebugEvent sent;
    // Fixed ids and dates, here and in the second event, keep the seeded data the same from run to
    // run.
    sent.id = QUuid::fromString(QStringLiteral("6F1C2A7E-0B5D-4C1A-9E55-3D2B7A8F9C01"));
    sent.bundleIdentifier = QStringLiteral("gnome-terminal-server");
    sent.path = ReplacementDebugPath::caretDelete;
    sent.status = ReplacementDebugStatus::sent;
    sent.reason = QStringLiteral("noSurroundingText");
    sent.input = QStringLiteral("mei you wen ti, wo men ming tian zai tan zhe ge xiang mu de xi jie ba");
    sent.output = QStringLiteral("没有问题，我们明天再谈这个项目的细节吧");
    sent.createdAt = replacementDebugDate(808'000'000);
    // Input and output stay unset, which covers an event that has a reason but no text to show.
    ReplacementDebugEvent empty;
    empty.id = QUuid::fromString(QStringLiteral("0A6E3B1F-7D42-4E8B-A1C3-5F9D2E4B6A70"));
    empty.bundleIdentifier = QStringLiteral("gedit");
    empty.path = ReplacementDebugPath::notWritten;
    empty.status = ReplacementDebugStatus::notWritten;
    empty.reason = QStringLiteral("fieldChanged");
    empty.createdAt = replacementDebugDate(807'990'000);
    // The event with the smaller date value stands first: 807'990'000 before 808'000'000. Keep
    // that order when adding events.
    fakes.suites.sharedSuite()->setData(kReplacementDebugHistoryKey, encodeReplacementDebugHistory({empty, sent}));
}

// Stands apart from the scene template because this page takes the copy, a store and a clock in
// place of the context.
GalleryScenario diagnostics(QString name, bool seeded)
{
    return {std::move(name), kPageSize, [seeded](GalleryFixture &fixture) -> QWidget * {
                // Both branches are spelled out as Prepare because the conditional operator needs
                // one common type. The empty one is skipped by PageScene, which leaves the suites
                // without profiles or events.
                return new PageScene(fixture, seeded ? PageScene::Prepare(seedDiagnostics) : PageScene::Prepare(), {},
                                     [](const SettingsPageContext &context, test::SettingsAppFakes &fakes) -> QWidget * {
                                         // The store is made over the scene's own suites, the ones
                                         // seedDiagnostics has written to; this is why build is
                                         // handed the fakes as well as the context.
                                         return new ReplacementDebugSettingsView(
                                             context.copy(), ReplacementDebugStore(fakes.suites), fakes.clock);
                                     });
            }};
}

} // namespace

// Lists the scenarios page by page. The hooks do not run here but when a factory is called, and
// the names are what the program's --filter is matched against.
QList<GalleryScenario> setupScenarios()
{
    return {
        scene<OverviewSettingsView>(QStringLiteral("setup.overview.setupStep"),
                                    [](test::SettingsAppFakes &fakes) {
                                        // A copy is written only to the payload location and none
                                        // to the installed one, so there is something to install
                                        // and nothing installed yet.
                                        test::SettingsAppFakes::writeInputMethodCopy(*fakes.locations.payload);
                                    }),
        scene<OverviewSettingsView>(QStringLiteral("setup.overview.ready"),
                                    [](test::SettingsAppFakes &fakes) { fakes.installEnabledInputMethod(); },
                                    [](QuillvaneSettingsView &root, test::SettingsAppFakes &fakes) {
                                        ownKeyConnected(root, fakes, true);
                                    }),
        // Only the AI service left: Sign In, or the own key beside it.
        scene<OverviewSettingsView>(QStringLiteral("setup.overview.signIn"),
                                    [](test::SettingsAppFakes &fakes) {
                                        // Granted directly, because ownKeyConnected, which would
                                        // otherwise give the consent, is not called here.
                                        AIDataConsent::grant(fakes.settings());
                                        fakes.installEnabledInputMethod();
                                    }),
        // A sign-in under way: the own key waits beside it.
        scene<OverviewSettingsView>(QStringLiteral("setup.overview.signingIn"),
                                    [](test::SettingsAppFakes &fakes) {
                                        AIDataConsent::grant(fakes.settings());
                                        fakes.installEnabledInputMethod();
                                    },
                                    [](QuillvaneSettingsView &root, test::SettingsAppFakes &) {
                                        // Busy state and operation are set by hand instead of
                                        // starting a sign-in, so the page is built in the middle
                                        // of one without any request from this hook.
                                        root.accountStore().setBusy(true);
                                        root.accountStore().setOperation(QuillvaneAccountOperation::signingIn);
                                    }),
        // An X11 desktop other than GNOME: the Caps key keeps locking capitals.
        scene<OverviewSettingsView>(QStringLiteral("setup.overview.ready.otherDesktop"),
                                    [](test::SettingsAppFakes &fakes) {
                                        fakes.installEnabledInputMethod();
                                        // The one difference from the ready scenario; key, consent
                                        // and input method are the same.
                                        fakes.keymap.setApplier(OptionListApplier::unknown);
                                    },
                                    [](QuillvaneSettingsView &root, test::SettingsAppFakes &fakes) {
                                        ownKeyConnected(root, fakes, true);
                                    }),
        // Switched to another provider: not ready until its check passes.
        scene<OverviewSettingsView>(QStringLiteral("setup.overview.notChecked"),
                                    [](test::SettingsAppFakes &fakes) { fakes.installEnabledInputMethod(); },
                                    [](QuillvaneSettingsView &root, test::SettingsAppFakes &fakes) {
                                        // With nullopt the key and mode are set as in the ready
                                        // scenario, but no check result is written.
                                        ownKeyConnected(root, fakes, std::nullopt);
                                    }),
        // Checked, but the keyring would not store the key.
        scene<OverviewSettingsView>(QStringLiteral("setup.overview.keyNotStored"),
                                    [](test::SettingsAppFakes &fakes) { fakes.installEnabledInputMethod(); },
                                    [](QuillvaneSettingsView &root, test::SettingsAppFakes &fakes) {
                                        ownKeyConnected(root, fakes, std::nullopt);
                                        // Has to follow ownKeyConnected: it is given the settings
                                        // as they are now, and before that call they would not yet
                                        // hold the key.
                                        root.system().setKeyNotStored(root.settings().value());
                                    }),
        // Caps Lock alone is on where the Caps key keeps locking capitals.
        scene<OverviewSettingsView>(QStringLiteral("setup.overview.noConvertKey"),
                                    [](test::SettingsAppFakes &fakes) {
                                        fakes.installEnabledInputMethod();
                                        fakes.keymap.setApplier(OptionListApplier::unknown);
                                    },
                                    [](QuillvaneSettingsView &root, test::SettingsAppFakes &fakes) {
                                        ownKeyConnected(root, fakes, true);
                                        // A second update on top of the first: it touches only the
                                        // two conversion switches and keeps the mode, key and
                                        // languages set by ownKeyConnected.
                                        root.settings().update([](AISettings &s) {
                                            s.capsLockConversionEnabled = true;
                                            s.optionReturnConversionEnabled = false;
                                        });
                                    }),
        scene<OverviewSettingsView>(QStringLiteral("setup.overview.ibusNotRunning"),
                                    [](test::SettingsAppFakes &fakes) {
                                        fakes.installEnabledInputMethod();
                                        // An engine list without a value stands for a daemon that
                                        // gives no list at all. An empty QStringList, as in the
                                        // installing scenario, stands for one that runs but does
                                        // not list the engine.
                                        fakes.daemon.engines.reset();
                                    },
                                    [](QuillvaneSettingsView &root, test::SettingsAppFakes &fakes) {
                                        ownKeyConnected(root, fakes, true);
                                    }),
        scene<OverviewSettingsView>(QStringLiteral("setup.overview.ibusNotResponding"),
                                    [](test::SettingsAppFakes &fakes) {
                                        fakes.installEnabledInputMethod();
                                        fakes.daemon.engines.reset();
                                        // Only this line separates the scenario from the one
                                        // before: the list is missing in both, but here the reason
                                        // is a daemon that does not answer.
                                        fakes.daemon.unanswered = IbusDaemonFailure::notAnswering;
                                    },
                                    [](QuillvaneSettingsView &root, test::SettingsAppFakes &fakes) {
                                        ownKeyConnected(root, fakes, true);
                                    }),
        scene<OverviewSettingsView>(QStringLiteral("setup.overview.broken"),
                                    [](test::SettingsAppFakes &fakes) { fakes.installEnabledInputMethod(); },
                                    [](QuillvaneSettingsView &root, test::SettingsAppFakes &fakes) {
                                        // A recorded false is a check that failed, unlike the
                                        // nullopt of the notChecked scenario, where no result
                                        // exists.
                                        ownKeyConnected(root, fakes, false);
                                    }),
        scene<InputMethodSettingsView>(QStringLiteral("setup.inputMethod.notInstalled"),
                                       [](test::SettingsAppFakes &fakes) {
                                           test::SettingsAppFakes::writeInputMethodCopy(*fakes.locations.payload);
                                       }),
        scene<InputMethodSettingsView>(QStringLiteral("setup.inputMethod.installing"),
                                       [](test::SettingsAppFakes &fakes) {
                                           // The daemon takes its time to list the engine after the
                                           // restart, and virtual time stands still.
                                           test::SettingsAppFakes::writeInputMethodCopy(*fakes.locations.payload);
                                           // The daemon starts out running with an empty list, and
                                           // the engine is set to appear only after the restart.
                                           fakes.daemon.engines = QStringList();
                                           fakes.daemon.enginesAfterRestart = QStringList{InputMethodNames::kEngineName};
                                           // Keeps the install waiting: the engine is not listed
                                           // until this many checks are done, and no further ones
                                           // come due while the clock stands still.
                                           fakes.daemon.checksUntilListed = 1000;
                                       },
                                       [](QuillvaneSettingsView &root, test::SettingsAppFakes &) {
                                           // Started before the page is built, so the page finds
                                           // the install already under way. It is still pending
                                           // when the scene ends, and the destructor's ten minutes
                                           // let it run out.
                                           root.system().install(root.copy());
                                       }),
        scene<InputMethodSettingsView>(QStringLiteral("setup.inputMethod.enabled"),
                                       [](test::SettingsAppFakes &fakes) { fakes.installEnabledInputMethod(); }),
        scene<InputMethodSettingsView>(QStringLiteral("setup.inputMethod.enabled.otherDesktop"),
                                       [](test::SettingsAppFakes &fakes) {
                                           fakes.installEnabledInputMethod();
                                           fakes.keymap.setApplier(OptionListApplier::unknown);
                                           // This scenario changes the desktop name as well as the
                                           // applier, whereas the overview's otherDesktop scenario
                                           // changes the applier alone.
                                           fakes.currentDesktop = QStringLiteral("openbox");
                                       }),
        // Installed and intact while IBus does not run.
        scene<InputMethodSettingsView>(QStringLiteral("setup.inputMethod.ibusNotRunning"),
                                       [](test::SettingsAppFakes &fakes) {
                                           fakes.installEnabledInputMethod();
                                           fakes.daemon.engines.reset();
                                           fakes.keymap.setApplier(OptionListApplier::unknown);
                                           fakes.currentDesktop = QStringLiteral("openbox");
                                       }),
        // Installed and intact while the IBus that runs does not respond.
        scene<InputMethodSettingsView>(QStringLiteral("setup.inputMethod.ibusNotResponding"),
                                       [](test::SettingsAppFakes &fakes) {
                                           fakes.installEnabledInputMethod();
                                           fakes.daemon.engines.reset();
                                           // Keymap and desktop keep the fakes' defaults here,
                                           // unlike in the ibusNotRunning scenario above.
                                           fakes.daemon.unanswered = IbusDaemonFailure::notAnswering;
                                       }),
        scene<InputMethodSettingsView>(QStringLiteral("setup.inputMethod.damagedWithError"),
                                       [](test::SettingsAppFakes &fakes) {
                                           // A copy stands installed but the daemon does not list it,
                                           // and the repair's exchange of folders fails.
                                           test::SettingsAppFakes::writeInputMethodCopy(*fakes.locations.payload);
                                           // The copy goes to both places: the installed one is
                                           // what is to be repaired, the payload is what the
                                           // repair takes its files from.
                                           test::SettingsAppFakes::writeInputMethodCopy(fakes.locations.installed);
                                           fakes.daemon.engines = QStringList();
                                           // Makes the file fake's exchange step report EIO, so
                                           // the repair started in arrange ends in an error.
                                           fakes.files.failOn(QStringLiteral("exchange"), QString(), EIO, 5);
                                       },
                                       [](QuillvaneSettingsView &root, test::SettingsAppFakes &fakes) {
                                           root.system().install(root.copy());
                                           // The clock has to move here, in contrast to the
                                           // installing scenario: the time lets the install get as
                                           // far as its error before the page is built.
                                           fakes.clock.advance(std::chrono::seconds(60));
                                       }),
        scene<ConversionSettingsView>(QStringLiteral("setup.conversion"),
                                      [](test::SettingsAppFakes &fakes) { AIDataConsent::grant(fakes.settings()); }),
        scene<ConversionSettingsView>(QStringLiteral("setup.conversion.limit"), {},
                                      [](QuillvaneSettingsView &root, test::SettingsAppFakes &) {
                                          // Four languages are enabled, one more than
                                          // ownKeyConnected sets. No consent is granted, unlike in
                                          // the scenario above.
                                          root.settings().update([](AISettings &s) {
                                              s.enabledLanguages = {InputLanguage::english, InputLanguage::chinese,
                                                                    InputLanguage::japanese, InputLanguage::french};
                                          });
                                      }),
        scene<PrivacyAboutSettingsView>(QStringLiteral("setup.privacy")),
        diagnostics(QStringLiteral("setup.diagnostics.empty"), false),
        diagnostics(QStringLiteral("setup.diagnostics.seeded"), true),
    };
}

} // namespace quill::gallery
