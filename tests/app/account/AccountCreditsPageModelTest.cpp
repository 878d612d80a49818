/*
 * Drives the account page's model through its own-key model list, its connection check, sign-out,
 * account deletion and the choice of a managed model. Tests edit the settings through the shared
 * binding, to which the page reacts, then move the manual clock for timed waits and run the event
 * loop with settle until an answer has arrived. A check that passes has to reach four places: the
 * page's state, the stored flag, lastConnectionOK and the verified list of accepted settings. Most
 * failure cases therefore look at several of these, since a partial update would leave setup and
 * page telling different stories. Keyring, preferences and AI service are scripted, so each
 * refusal strikes at a chosen step.
 */
#include "tests/app/account/AccountPageFixture.h"
#include "shared/settings/KeychainItemStore.h"
#include "shared/settings/LocalBYOKKeychain.h"
#include "tests/support/log/CapturingLogSink.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quill {

// GoogleTest finds PrintTo by argument-dependent lookup, so it stands in quill and not in the test
// namespaces. The quotes make an empty text visible in a failure message.
void PrintTo(const MacConnectionState &state, std::ostream *out)
{
    *out << int(state.kind) << " \"" << state.text.toStdString() << '"';
}

namespace test {
namespace {

using Kind = MacConnectionState::Kind;

TEST_F(AccountPageTest, ManagedModeFetchesNothingAndTheLoaderLeavesItsStateAlone)
{
    // One second is longer than the 600 ms a fetch waits for, so a fetch planned by appear would
    // have started by now. The direct call that follows covers the loader without the wait.
    page().appear();
    advance(std::chrono::seconds(1));
    runTask(page().loadOwnKeyModels(true));
    EXPECT_EQ(page().byokModelLoadError(), std::nullopt);
    EXPECT_FALSE(page().isLoadingBYOKModels());
    EXPECT_EQ(modelRequests(), 0);
}

TEST_F(AccountPageTest, TheLoaderChecksTheKeyBeforeTheURL)
{
    // Key and URL are both missing here, so the message shows which one is looked at first. A key
    // of blanks and line breaks counts as missing.
    AISettings settings = ownKey(BYOKProvider::openAICompatible, "");
    settings.apiKey = " \n";
    binding.set(settings);
    runTask(page().loadOwnKeyModels(true));
    EXPECT_EQ(page().byokModelLoadError(), u"Add an API key first."_qs);
    binding.update([](AISettings &s) { s.apiKey = "sk"; });
    runTask(page().loadOwnKeyModels(true));
    EXPECT_EQ(page().byokModelLoadError(), u"Add a Base URL first."_qs);
    EXPECT_EQ(modelRequests(), 0);
}

TEST_F(AccountPageTest, TheListIsFetchedOnceTheFieldsRestedSixHundredMilliseconds)
{
    // In virtual time the edits come at 599 ms and the fetch at 1199 ms: 599 ms after the last
    // edit nothing has been sent, and one more millisecond completes the 600.
    binding.set(ownKey(BYOKProvider::openAICompatible, modelsBase("/a")));
    page().appear();
    advance(std::chrono::milliseconds(599));
    // Typing restarts the wait.
    binding.update([&](AISettings &s) { s.baseURL = modelsBase("/a") + " "; });
    binding.update([&](AISettings &s) { s.baseURL = modelsBase("/a/"); });
    advance(std::chrono::milliseconds(599));
    EXPECT_EQ(modelRequests(), 0);
    advance(std::chrono::milliseconds(1));
    // The clock only starts the fetch; its answer comes through the event loop, so the test has to
    // wait for the list.
    settle([&] { return !page().byokModels().isEmpty(); });
    EXPECT_EQ(page().byokModels(), (QStringList{"a1", "a2"}));
    EXPECT_EQ(modelRequests(), 1);
    // The service did not list the model now set, mock-model, yet the picker offers it after the
    // fetched ones, so the current choice does not vanish from the menu.
    EXPECT_EQ(page().modelPickerModelIDs(), (QStringList{"a1", "a2", "mock-model"}));

    // Editing the model resets the check but fetches nothing.
    LastConnectionStatus::set(true, settings());
    binding.update([](AISettings &s) { s.model = "a1"; });
    EXPECT_EQ(storedConnectionOK(), std::nullopt);
    // Two seconds would cover the 600 ms wait three times over, so a fetch started by the model
    // edit would show in the count.
    advance(std::chrono::seconds(2));
    EXPECT_EQ(modelRequests(), 1);
    EXPECT_EQ(page().byokModels(), (QStringList{"a1", "a2"}));

    // An empty answer keeps the list and says so.
    binding.update([&](AISettings &s) { s.baseURL = modelsBase("/empty"); });
    advance(std::chrono::milliseconds(600));
    settle([&] { return page().byokModelLoadError().has_value(); });
    EXPECT_EQ(page().byokModelLoadError(), u"No models were found. You can still enter a model ID directly."_qs);
    // The provider is the same and just the URL changed, so the earlier ids survive the empty
    // answer and the error stands beside them.
    EXPECT_EQ(page().byokModels(), (QStringList{"a1", "a2"}));
    page().openModelList();
    EXPECT_EQ(page().presentedSheet(), MacServiceSheet::models) << "known ids open the picker at once";
}

TEST_F(AccountPageTest, AFetchForAnEarlierProviderWritesNothing)
{
    binding.set(ownKey(BYOKProvider::openAICompatible, modelsBase("/a")));
    page().appear();
    advance(std::chrono::milliseconds(600));
    // Without a fetch really under way the rest would prove nothing, hence an assertion that stops
    // the test.
    ASSERT_TRUE(page().isLoadingBYOKModels());
    // Provider B replaces A while A's fetch is on its way.
    binding.update([&](AISettings &s) {
        s.byokProviderID = rawValue(BYOKProvider::openRouter);
        s.baseURL = modelsBase("/b");
    });
    // The fetch for the new provider is still waiting out its 600 ms, so neither the old request
    // nor the new one counts as loading.
    EXPECT_FALSE(page().isLoadingBYOKModels()) << "loading means a fetch for the current key";
    // The clock stands still during these turns, so the fetch for B cannot start; an id or error
    // turning up now could come only from the late answer of A.
    for (int turn = 0; turn < 50; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(page().byokModels().isEmpty());
    EXPECT_EQ(page().byokModelLoadError(), std::nullopt);

    advance(std::chrono::milliseconds(600));
    settle([&] { return !page().byokModels().isEmpty(); });
    EXPECT_EQ(page().byokModels(), QStringList{"b1"});

    // A switch empties the list at once; so does leaving for managed mode and back.
    binding.update([&](AISettings &s) {
        s.byokProviderID = rawValue(BYOKProvider::openAICompatible);
        s.baseURL = modelsBase("/a");
    });
    // Checked with no turn of the event loop in between: the list is emptied inside the update
    // itself, so ids of one provider are not offered under another.
    EXPECT_TRUE(page().byokModels().isEmpty());
}

TEST_F(AccountPageTest, AFetchOvertakenByAnEditOrTheClosingPageWritesNothing)
{
    enum class Interruption { keyEdited, urlEdited, pageGone };
    struct Case {
        const char *name;
        Interruption interruption;
    };
    const QList<Case> cases{{"key edited", Interruption::keyEdited},
                            {"URL edited", Interruption::urlEdited},
                            {"page gone", Interruption::pageGone}};
    for (const Case &c : cases) {
        binding.set(ownKey(BYOKProvider::openAICompatible, modelsBase("/a")));
        page().appear();
        advance(std::chrono::milliseconds(600));
        ASSERT_TRUE(page().isLoadingBYOKModels()) << c.name;
        // The first two interruptions change what the fetch was made with, the third takes away
        // the page that wanted it. The provider stays the same in all three, unlike in the test
        // above.
        switch (c.interruption) {
        case Interruption::keyEdited:
            binding.update([](AISettings &s) { s.apiKey = "sk-other"; });
            break;
        case Interruption::urlEdited:
            binding.update([&](AISettings &s) { s.baseURL = modelsBase("/b"); });
            break;
        case Interruption::pageGone:
            page().disappear();
            break;
        }
        EXPECT_FALSE(page().isLoadingBYOKModels()) << c.name;
        // The fetch under way was cancelled; either way its end comes within a few turns.
        for (int turn = 0; turn < 50; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // An empty list proves the old fetch was dropped, because the clock has not moved and no
        // replacement for the edited fields can have started.
        EXPECT_TRUE(page().byokModels().isEmpty()) << c.name;
        EXPECT_EQ(page().byokModelLoadError(), std::nullopt) << c.name;
        // The cases share one fixture, so the page is closed and the settings go back to their
        // defaults; the next case then starts with its own wait and no list left over.
        closePage();
        clock.runDue();
        binding.set(AISettings{});
    }
}

TEST_F(AccountPageTest, APassedCheckSavesCallsBackAndSetsBothFlags)
{
    ai.script({AIReply::answer("OK")});
    const AISettings checked = ownKey(BYOKProvider::openAICompatible, ai.baseURL("/v1"));
    binding.set(checked);
    ASSERT_TRUE(page().isCheckEnabled());
    page().checkConnection();
    // Read before the event loop runs: the state changes within checkConnection itself, so the
    // button is out of use from the press on and not from the first network event.
    EXPECT_EQ(page().connectionState().kind, Kind::testing);
    EXPECT_FALSE(page().isCheckEnabled());
    settle([&] { return page().connectionState().kind != Kind::testing; });

    EXPECT_EQ(page().connectionState(), MacConnectionState::success("Connected"));
    // The callback gets the whole settings value that was checked, exactly once.
    EXPECT_EQ(verified, QList<AISettings>{checked});
    EXPECT_EQ(storedConnectionOK(), true);
    EXPECT_EQ(lastConnectionOK, true);
    // Loaded afresh from storage, so this shows that the check saved the connection and did not
    // just leave it in the binding.
    const AISettings stored = AISettings::load(settings());
    EXPECT_EQ(stored.baseURL, checked.baseURL);
    EXPECT_EQ(stored.apiKey, checked.apiKey);
    // The check is a real chat request: its last message must be the word ping.
    const QJsonObject body = QJsonDocument::fromJson(ai.received().value(0).body).object();
    EXPECT_EQ(body.value("messages").toArray().last().toObject().value("content").toString(), u"ping"_qs);
}

// Looking at the account road and coming back changes no own key: a check
// that passed stands, so setup stays complete; an edit of the provider, URL,
// model or key ends it, whichever road it is made on.
TEST_F(AccountPageTest, APassedCheckStandsUntilTheOwnKeyItselfChanges)
{
    struct Case {
        const char *name;
        std::function<void(AISettings &)> meanwhile;
        bool stands;
    };
    // Fields are compared as they are written: a single slash added to the base URL ends the pass,
    // while cardModel belongs to the managed road and does not count.
    const Case cases[] = {
        {"to the account road and back", [](AISettings &) {}, true},
        {"another managed model", [](AISettings &s) { s.cardModel = QStringLiteral("gw-other"); }, true},
        {"the model", [](AISettings &s) { s.model = QStringLiteral("edited"); }, false},
        {"the key", [](AISettings &s) { s.apiKey = QStringLiteral("sk-other"); }, false},
        {"the base URL", [](AISettings &s) { s.baseURL += u'/'; }, false},
        {"the provider", [](AISettings &s) { s.byokProviderID = rawValue(BYOKProvider::openRouter); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        binding.set(ownKey(BYOKProvider::openAICompatible, ai.baseURL("/v1")));
        // Recorded after the own key is in place, because putting another key or URL in place
        // would itself end the pass. The assertion below confirms that the page shows a stored
        // pass as Connected without a new check.
        LastConnectionStatus::set(true, settings());
        lastConnectionOK = true;
        ASSERT_EQ(page().connectionState(), MacConnectionState::success("Connected"));

        // The edit falls between the two switches, so it is made while the account road is shown
        // and must still be noticed for the own key.
        binding.update([](AISettings &s) { s.serviceMode = ServiceMode::quillCard; });
        binding.update(c.meanwhile);
        binding.update([](AISettings &s) { s.serviceMode = ServiceMode::customKey; });
        // A pass that ends becomes unknown, not false: the flags are cleared and the page goes
        // idle, since nothing has failed.
        const std::optional<bool> kept = c.stands ? std::optional(true) : std::nullopt;
        EXPECT_EQ(storedConnectionOK(), kept);
        EXPECT_EQ(lastConnectionOK, kept);
        EXPECT_EQ(page().connectionState(), c.stands ? MacConnectionState::success("Connected") : MacConnectionState::idle());
        closePage();
    }
}

TEST_F(AccountPageTest, ARefusedCheckShowsTheMessageAndKeepsAnEarlierPass)
{
    LastConnectionStatus::set(true, settings());
    ai.script({AIReply::unauthorized()});
    binding.set(ownKey(BYOKProvider::openAICompatible, ai.baseURL("/v1")));
    // A standing pass is needed here, so that the refusal has something it could wrongly clear.
    LastConnectionStatus::set(true, settings());
    page().checkConnection();
    settle([&] { return page().connectionState().kind != Kind::testing; });
    EXPECT_EQ(page().connectionState().kind, Kind::failure);
    EXPECT_FALSE(page().connectionState().text.isEmpty());
    // A refusal by the service leaves the stored pass alone, whereas a connection that could not
    // be stored clears it, as the tests below show.
    EXPECT_EQ(storedConnectionOK(), true);
    EXPECT_TRUE(verified.isEmpty());
}

// The service takes the key but the keyring will not keep it (no default
// keyring, a locked one, or it refuses the synchronised record that the
// merge would fold back over the key): nothing is accepted, stored or
// recorded as passed, the page says what to do, and the typed key stays for
// the next check, which passes once the keyring works.
TEST_F(AccountPageTest, AKeyTheKeyringRefusesIsNotSetUpAndWaitsForTheNextCheck)
{
    using Op = FakeKeychainStore::Operation;
    const QString earlierURL = QStringLiteral("https://earlier.example.test/v1");
    AISettings earlier = ownKey(BYOKProvider::openAICompatible, earlierURL);
    // The earlier connection has an address but no key, so the first case has to add a new item to
    // the keyring instead of replacing one.
    earlier.apiKey.clear();
    earlier.save({}, settings());
    const AISettings checked = ownKey(BYOKProvider::openAICompatible, ai.baseURL("/v1"));
    binding.set(checked);
    // Names the item that holds the key for this provider, apart from the synchronised record that
    // is written as well.
    const KeychainQuery localKey =
        KeychainItems::byokKey(LocalBYOKKeychain::accountFor(rawValue(BYOKProvider::openAICompatible))).query();
    const struct {
        const char *name;
        std::function<void()> refuse;
    } cases[] = {
        {"no default keyring", [&] { keychain.setPersistentStatus(Op::add, KeychainStatus::notAvailable); }},
        {"locked", [&] { keychain.setPersistentStatus(Op::update, KeychainStatus::interactionNotAllowed); }},
        {"synchronised record",
         [&] {
             // With a local key already there, the new one goes in as an update, so the single
             // failing add strikes the synchronised record that follows it.
             keychain.seed(localKey, encodeKeychainString(QStringLiteral("sk-earlier")));
             keychain.failNext(Op::add, KeychainStatus::notAvailable);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.refuse();
        // Both flags start as passed, so that finding them empty below means this check cleared
        // them.
        LastConnectionStatus::set(true, settings());
        lastConnectionOK = true;
        ai.script({AIReply::answer("OK")});
        page().checkConnection();
        settle([&] { return page().connectionState().kind != Kind::testing; });
        // Both refusals are lifted whichever case ran, so that none leaks into the next one or
        // into the final check.
        keychain.setPersistentStatus(Op::add, std::nullopt);
        keychain.setPersistentStatus(Op::update, std::nullopt);

        EXPECT_EQ(page().connectionState().kind, Kind::failure);
        EXPECT_TRUE(page().connectionState().text.contains(u"could not be saved in the keyring"))
            << page().connectionState().text.toStdString();
        EXPECT_TRUE(page().connectionState().text.contains(u"Unlock the keyring"));
        EXPECT_EQ(storedConnectionOK(), std::nullopt);
        EXPECT_EQ(lastConnectionOK, std::nullopt);
        EXPECT_TRUE(verified.isEmpty()) << "the window accepts nothing";
        EXPECT_EQ(AISettings::load(settings()).baseURL, earlierURL) << "storage keeps the earlier connection";
        EXPECT_EQ(binding.value().apiKey, u"sk-own") << "the typed key stays in its field";
        EXPECT_TRUE(page().isCheckEnabled());
    }

    // Nothing is typed again before this check: it passes with the key that stayed in the field,
    // and verified then holds one entry because the three refused checks added none.
    ai.script({AIReply::answer("OK")});
    page().checkConnection();
    settle([&] { return page().connectionState().kind != Kind::testing; });
    EXPECT_EQ(page().connectionState(), MacConnectionState::success("Connected"));
    EXPECT_EQ(storedConnectionOK(), true);
    EXPECT_EQ(verified.size(), 1);
    const AISettings stored = AISettings::load(settings());
    EXPECT_EQ(stored.baseURL, checked.baseURL);
    EXPECT_EQ(stored.apiKey, u"sk-own");
}

// The keyring locks right after it took the new key, and so refuses to have
// the earlier key back: the page says that part of the connection is in the
// keyring while the settings keep the earlier address and model, instead of
// saying the key could not be stored, and the next check stores the rest.
TEST_F(AccountPageTest, AKeyringThatLocksMidwaySaysWhatIsStored)
{
    const QString earlierURL = QStringLiteral("https://earlier.example.test/v1");
    AISettings earlier = ownKey(BYOKProvider::openAICompatible, earlierURL);
    earlier.apiKey = QStringLiteral("sk-earlier");
    // Saved with its key, unlike in the test above, so that there is an earlier key to put back
    // when the write of the connection breaks off.
    earlier.save({BYOKProvider::openAICompatible}, settings());
    const AISettings checked = ownKey(BYOKProvider::openAICompatible, ai.baseURL("/v1"));
    binding.set(checked);
    const KeychainQuery localKey =
        KeychainItems::byokKey(LocalBYOKKeychain::accountFor(rawValue(BYOKProvider::openAICompatible))).query();

    // The key, then the synchronised record (refused), then the key's put-back (refused).
    keychain.refuseWrite(2, KeychainStatus::interactionNotAllowed);
    // Writes are counted from the moment of this call, so those made by earlier.save above do not
    // shift the numbers.
    keychain.refuseWrite(3, KeychainStatus::interactionNotAllowed);
    LastConnectionStatus::set(true, settings());
    ai.script({AIReply::answer("OK")});
    page().checkConnection();
    settle([&] { return page().connectionState().kind != Kind::testing; });

    const QString said = page().connectionState().text;
    EXPECT_EQ(page().connectionState().kind, Kind::failure);
    // The new key did reach the keyring, so the wording for a key that was not saved would be
    // untrue here; the two texts must stay apart.
    EXPECT_FALSE(said.contains(u"could not be saved")) << said.toStdString();
    EXPECT_TRUE(said.contains(u"only part of it")) << said.toStdString();
    EXPECT_TRUE(said.contains(u"Unlock the keyring"));
    // This is the mixed state the message describes: the new key sk-own next to the earlier
    // address.
    EXPECT_EQ(keychain.storedData(localKey), encodeKeychainString(u"sk-own"_qs)) << "as the page says";
    EXPECT_EQ(AISettings::load(settings()).baseURL, earlierURL) << "as the page says";
    EXPECT_EQ(storedConnectionOK(), std::nullopt);
    EXPECT_TRUE(verified.isEmpty());

    // Both refusals are used up, so this check can write the key, the record and the settings,
    // which ends the mixed state.
    ai.script({AIReply::answer("OK")});
    page().checkConnection();
    settle([&] { return page().connectionState().kind != Kind::testing; });
    EXPECT_EQ(page().connectionState(), MacConnectionState::success("Connected"));
    EXPECT_EQ(AISettings::load(settings()).baseURL, checked.baseURL);
}

// The keyring takes the connection and then the settings refuse every write
// (a full disk, a read-only or locked file): the page never says
// "Connected", nothing is accepted, and the keyring gets the earlier key
// back so it is not paired with the earlier address; where the keyring
// refuses that too, the page says what may be held where.
TEST_F(AccountPageTest, SettingsThatRefuseTheConnectionAreNeverShownAsConnected)
{
    // Keyring and settings cannot be written in one step. The keyring goes first, so a refusal by
    // the settings has to be undone there, or the new key would be used with the earlier address.
    const QString earlierURL = QStringLiteral("https://earlier.example.test/v1");
    AISettings earlier = ownKey(BYOKProvider::openAICompatible, earlierURL);
    earlier.apiKey = QStringLiteral("sk-earlier");
    earlier.save({BYOKProvider::openAICompatible}, settings());
    const AISettings checked = ownKey(BYOKProvider::openAICompatible, ai.baseURL("/v1"));
    const KeychainQuery localKey =
        KeychainItems::byokKey(LocalBYOKKeychain::accountFor(rawValue(BYOKProvider::openAICompatible))).query();
    const struct {
        const char *name;
        bool keyringRefusesPutBack;
        const char16_t *said;
        const char16_t *keyHeld;
    } cases[] = {
        {"the keyring has the earlier key back", false, u"so the earlier connection stays", u"sk-earlier"},
        // The key, the synchronised record, then their put-backs (refused).
        {"the keyring refuses to have it back", true, u"could not be put back", u"sk-own"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        binding.set(checked);
        if (c.keyringRefusesPutBack) {
            // Writes 1 and 2 put the new key and record in and are let through; 3 and 4 would
            // bring the earlier ones back.
            keychain.refuseWrite(3, KeychainStatus::interactionNotAllowed);
            keychain.refuseWrite(4, KeychainStatus::interactionNotAllowed);
        }
        suites.sharedSuite()->setWritesFail(true);
        ai.script({AIReply::answer("OK")});
        page().checkConnection();
        settle([&] { return page().connectionState().kind != Kind::testing; });
        // Lifted before anything is checked, so the next case and the last check find settings
        // that take writes.
        suites.sharedSuite()->setWritesFail(false);

        const QString said = page().connectionState().text;
        EXPECT_EQ(page().connectionState().kind, Kind::failure) << said.toStdString();
        EXPECT_TRUE(said.contains(u"settings could not be saved")) << said.toStdString();
        EXPECT_TRUE(said.contains(c.said)) << said.toStdString();
        EXPECT_TRUE(verified.isEmpty()) << "the window accepts nothing";
        EXPECT_EQ(lastConnectionOK, std::nullopt);
        EXPECT_EQ(keychain.storedData(localKey), encodeKeychainString(QString::fromUtf16(c.keyHeld)));
        const AISettings stored = AISettings::load(settings());
        EXPECT_EQ(stored.baseURL, earlierURL);
        // Loading joins the address from the settings with the key from the keyring, so the second
        // case yields the earlier address with sk-own, which is why the page has to warn about it.
        EXPECT_EQ(stored.apiKey, QString::fromUtf16(c.keyHeld)) << "as the page says";
        EXPECT_EQ(binding.value().apiKey, u"sk-own") << "the typed key stays in its field";
        // The next case needs a page that does not still show this failure.
        closePage();
    }

    // Settings that take writes again store the whole connection.
    binding.set(checked);
    // The keyring still holds sk-own from the last case; the check writes the connection again in
    // full, and address and key belong together once more.
    ai.script({AIReply::answer("OK")});
    page().checkConnection();
    settle([&] { return page().connectionState().kind != Kind::testing; });
    EXPECT_EQ(page().connectionState(), MacConnectionState::success("Connected"));
    EXPECT_EQ(AISettings::load(settings()).baseURL, checked.baseURL);
    EXPECT_EQ(AISettings::load(settings()).apiKey, u"sk-own");
}

// One check at a time: a second press in the same turn of the loop (the
// button is drawn out of use only at the next) starts nothing, and neither
// does one after an edit made while the check runs, until it has ended.
TEST_F(AccountPageTest, OneCheckRunsAtATime)
{
    ai.script({AIReply::answer("OK")});
    binding.set(ownKey(BYOKProvider::openAICompatible, ai.baseURL("/v1")));
    page().checkConnection();
    page().checkConnection();
    // Waiting until no request is in flight as well gives a second one, had the double press
    // started it, time to arrive and be counted.
    settle([&] { return page().connectionState().kind != Kind::testing && counting.inFlight() == 0; });
    EXPECT_EQ(ai.received().size(), 1);
    EXPECT_EQ(verified.size(), 1);

    // No new script is needed: the reply set above answers this check too.
    page().checkConnection();
    binding.update([](AISettings &s) { s.model = QStringLiteral("edited"); });
    EXPECT_FALSE(page().isCheckEnabled()) << "the check of the earlier model still runs";
    page().checkConnection();
    // The edit has already made the state idle, so waiting for the state to leave testing would
    // return at once; the button coming back into use marks the real end.
    settle([&] { return page().isCheckEnabled() && counting.inFlight() == 0; });
    EXPECT_EQ(ai.received().size(), 2);
    // The overtaken check is still handed on, although the page does not show it as a pass.
    EXPECT_EQ(verified.size(), 2);
    EXPECT_EQ(page().connectionState(), MacConnectionState::idle()) << "the check spoke for the earlier model";
}

TEST_F(AccountPageTest, AnEditDuringTheCheckStaysIdleAndRevertsNothing)
{
    ai.script({AIReply::answer("OK")});
    const AISettings checked = ownKey(BYOKProvider::openAICompatible, ai.baseURL("/v1"));
    binding.set(checked);
    page().checkConnection();
    // One edit touches the own key, the other has nothing to do with it, so the test can tell
    // which fields are taken from the check and which from the present settings.
    binding.update([](AISettings &s) {
        s.model = "edited";
        s.capsLockConversionEnabled = false;
    });
    EXPECT_EQ(page().connectionState(), MacConnectionState::idle());
    // The state is idle from the edit on and says nothing about the check, so the callback is what
    // to wait for.
    settle([&] { return !verified.isEmpty(); });

    EXPECT_EQ(page().connectionState(), MacConnectionState::idle());
    EXPECT_EQ(storedConnectionOK(), std::nullopt) << "the pass was for fields no longer shown";
    EXPECT_EQ(lastConnectionOK, std::nullopt);
    EXPECT_EQ(binding.value().model, u"edited"_qs);
    // The settings handed on are a merge: the model that was checked, mock-model, with the present
    // value of the unrelated switch, false.
    EXPECT_EQ(verified.value(0).model, u"mock-model"_qs) << "what passed is what is handed on";
    EXPECT_FALSE(verified.value(0).capsLockConversionEnabled) << "other edits are kept";
}

// The check speaks for the own key it checked: one that passes while the
// user looks at the account road is recorded for that key, shown once the
// user comes back, and reverts no road.
TEST_F(AccountPageTest, ACheckThatPassesWhileTheAccountRoadIsShownStandsForTheOwnKey)
{
    ai.script({AIReply::answer("OK")});
    binding.set(ownKey(BYOKProvider::openAICompatible, ai.baseURL("/v1")));
    page().checkConnection();
    // Changes the road but no field of the own key, so the running check keeps its meaning, unlike
    // after the model edit above.
    binding.update([](AISettings &s) { s.serviceMode = ServiceMode::quillCard; });
    settle([&] { return !verified.isEmpty(); });

    EXPECT_EQ(lastConnectionOK, true);
    EXPECT_EQ(storedConnectionOK(), true);
    // The service mode is taken from the present settings and not from the copy made when the
    // check began, which still said customKey.
    EXPECT_EQ(verified.value(0).serviceMode, ServiceMode::quillCard);
    EXPECT_EQ(AISettings::load(settings()).serviceMode, ServiceMode::quillCard) << "the switch is not reverted";
    EXPECT_EQ(AISettings::load(settings()).baseURL, ai.baseURL("/v1")) << "the key that passed is kept for later";
    binding.update([](AISettings &s) { s.serviceMode = ServiceMode::customKey; });
    EXPECT_EQ(page().connectionState(), MacConnectionState::success("Connected"));
}

TEST_F(AccountPageTest, ClosingThePageDuringTheCheckWritesNothing)
{
    ai.script({AIReply::answer("OK")});
    binding.set(ownKey(BYOKProvider::openAICompatible, ai.baseURL("/v1")));
    ScopedLogCapture log;
    page().checkConnection();
    closePage();
    // The client logs the answer just before the orphaned task resumes; it
    // must end before the fixture's clock and transport go.
    settle([&] { return !log->withEvent(QStringLiteral("inference")).isEmpty(); });
    // One more turn lets the resumed task run to its end after the log entry, so the expectations
    // below see whatever it would have written.
    QCoreApplication::processEvents();
    EXPECT_TRUE(verified.isEmpty());
    EXPECT_EQ(storedConnectionOK(), std::nullopt);
    EXPECT_EQ(lastConnectionOK, std::nullopt);
}

// Whether any value written to the suites holds `needle`.
bool suitesHold(FakePreferenceSuites &suites, const QString &needle)
{
    for (const auto &suite : {suites.sharedSuite(), suites.standardSuite()}) {
        // Goes through the recorded calls and not the present contents, so a value that was
        // written and later replaced or removed is found as well.
        for (const FakePreferenceCall &call : suite->calls()) {
            if (!call.value)
                continue;
            const bool holds = std::visit(
                [&needle](const auto &value) {
                    using V = std::decay_t<decltype(value)>;
                    // The branches must be chosen at compile time, because contains does not exist
                    // for every type a preference can hold. Bytes are searched for the UTF-8 form
                    // of the needle. A list is joined with line breaks so that two items cannot
                    // form a match together: "sk-" and "own" become "sk-\nown", which does not
                    // contain "sk-own". Other types count as not holding it.
                    if constexpr (std::is_same_v<V, QByteArray>)
                        return value.contains(needle.toUtf8());
                    else if constexpr (std::is_same_v<V, QString>)
                        return value.contains(needle);
                    else if constexpr (std::is_same_v<V, QStringList>)
                        return value.join(u'\n').contains(needle);
                    else
                        return false;
                },
                *call.value);
            if (holds)
                return true;
        }
    }
    return false;
}

TEST_F(AccountPageTest, TheKeyTravelsOnlyOverHttpsOrToLoopbackAndRestsOnlyInTheKeychain)
{
    ScopedLogCapture log;
    // Plain http to another host: both the check and the list fail before sending.
    binding.set(ownKey(BYOKProvider::openAICompatible, QStringLiteral("http://192.0.2.1/v1")));
    page().checkConnection();
    // The refusal is awaited like any other outcome: a check that may not send its key still has
    // to leave the testing state.
    settle([&] { return page().connectionState().kind != Kind::testing; });
    EXPECT_EQ(page().connectionState().kind, Kind::failure);
    runTask(page().loadOwnKeyModels(false));
    EXPECT_TRUE(page().byokModelLoadError().has_value());
    EXPECT_TRUE(verified.isEmpty());
    EXPECT_EQ(lastConnectionOK, std::nullopt);

    // Loopback http passes, and the saved key is in the keychain alone.
    ai.script({AIReply::answer("OK")});
    binding.update([&](AISettings &s) { s.baseURL = ai.baseURL("/v1"); });
    page().checkConnection();
    settle([&] { return page().connectionState().kind != Kind::testing; });
    ASSERT_EQ(page().connectionState().kind, Kind::success);
    // Loading brings the key back, so its absence from the suites below cannot mean that it was
    // simply never saved.
    EXPECT_EQ(AISettings::load(settings()).apiKey, u"sk-own"_qs);
    EXPECT_FALSE(suitesHold(suites, QStringLiteral("sk-own")));
    bool inKeychain = false;
    // Searches the data passed to the keychain for the plain key, the counterpart of the search
    // through the suites.
    for (const FakeKeychainStore::Call &call : keychain.calls())
        inKeychain = inKeychain || (call.data && call.data->contains("sk-own"));
    EXPECT_TRUE(inKeychain);
    // An empty log would satisfy the next expectation without proving anything, so there must be
    // records first.
    EXPECT_FALSE(log->records().isEmpty());
    EXPECT_FALSE(log->mentions(QStringLiteral("sk-own")));
}

TEST_F(AccountPageTest, SignOutIsRecordedOnlyWhenItRan)
{
    storeSession(controlPlane.startSession("user-1"));
    ASSERT_TRUE(page().isSignedIn());
    // A busy store turns the sign-out away; the session stays and no event may claim otherwise.
    store().setBusy(true);
    page().startSignOut();
    settle([&] { return true; });
    EXPECT_TRUE(analyticsClient.captured().isEmpty()) << "a refused sign-out leaves the session";

    store().setBusy(false);
    page().startSignOut();
    settle([&] { return !store().isBusy() && !store().sessionEmail(); });
    // The store can be finished before analytics has been reset, so the count waits for both. One
    // event in total then means the refused press added none.
    settle([&] { return !analyticsClient.calls(AnalyticsCall::Kind::reset).isEmpty(); });
    ASSERT_EQ(analyticsClient.captured().size(), 1);
    EXPECT_EQ(analyticsClient.captured().value(0).name, u"account_logout_completed"_qs);
}

TEST_F(AccountPageTest, DeletingResetsTheIdentityEvenWhenTheServiceFails)
{
    storeSession(controlPlane.startSession("user-1"));
    ASSERT_TRUE(analytics.configure()); // so that a reset reaches the client
    dropConnections("POST", "/api/auth/delete-user");
    // Asking just opens the confirmation. Cancelling must leave the session in place, and deletion
    // starts with confirmDelete.
    page().requestDelete();
    EXPECT_TRUE(page().isConfirmingDelete());
    page().cancelDelete();
    EXPECT_FALSE(page().isConfirmingDelete());
    EXPECT_TRUE(page().isSignedIn()) << "cancel changes nothing";

    page().requestDelete();
    page().confirmDelete();
    EXPECT_FALSE(page().isConfirmingDelete());
    settle([&] { return !analyticsClient.calls(AnalyticsCall::Kind::reset).isEmpty(); }, true);
    // The service never answered, so the user is told of an error, yet the session on this device
    // is gone and the analytics identity has been reset.
    EXPECT_TRUE(store().messageIsError());
    EXPECT_FALSE(page().isSignedIn());
}

TEST_F(AccountPageTest, AManagedModelChoiceIsStoredOnceAndRefreshesOnlyWithASession)
{
    const QList<ManagedModelOption> options = page().managedModelOptions();
    // With fewer than two options there would be no other model to choose, and the test could not
    // go on.
    ASSERT_GE(options.size(), 2);
    // Takes the second option unless that is the one in effect, then the first, so the choice is a
    // change whatever the default is.
    const QString other = options.value(1).id == page().selectedManagedModelID() ? options.value(0).id : options.value(1).id;
    int writes = 0;
    QObject context;
    // Counts the changes that reach the binding: the first selection makes one, and repeating it
    // must not make a second.
    binding.observe(&context, [&](const AISettings &, const AISettings &) { ++writes; });
    page().selectManagedModel(other);
    EXPECT_EQ(page().selectedManagedModelID(), other);
    page().selectManagedModel(other);
    EXPECT_EQ(writes, 1) << "the model in effect is not written again";
    // The control plane counts the requests it receives, so zero also rules out a refresh that was
    // tried and failed there.
    EXPECT_EQ(controlPlane.server().receivedCount(), 0) << "signed out: no refresh";
}

} // namespace
} // namespace test
} // namespace quill
