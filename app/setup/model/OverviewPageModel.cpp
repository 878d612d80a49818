/*
 * Builds the overview page's cards, progress items and status rows from one Inputs value.
 * Inputs::read() gathers settings, system and account data, and the other functions work on that
 * copy. situationCard() evaluates the facts: a fault gives a red card, an open step gives a setup
 * card with progress, and otherwise the card depends on whether a convert key is on. statusRows()
 * does not depend on that evaluation. Buttons are returned as Action values that name a kind and a
 * section; nothing here carries them out.
 */
#include "OverviewPageModel.h"

#include "app/setup/model/InputMethodPageModel.h"
#include "app/setup/model/SetupTexts.h"
#include "app/shell/installer/InputMethodStep.h"
#include "app/shell/installer/MacSystemState.h"
#include "app/shell/model/ShortcutKeys.h"
#include "shared/account/store/AccountTexts.h"
#include "shared/account/store/QuillvaneAccountStore.h"
#include "shared/settings/ManagedCredentialSnapshot.h"

#include <algorithm>

namespace quill::OverviewPage {

namespace T = SetupTexts;
using Step = SetupSituation::Step;
using Fault = SetupSituation::Fault;
using Section = MacSettingsSection;

// keyboardSettings and capsKeyConverts, which functions below read, are not filled in here; they
// keep the value Inputs starts with unless the caller sets them.
Inputs Inputs::read(const AISettings &settings, const MacSystemState &system,
                    const QuillvaneAccountStore &accountStore, const SettingsContext &context)
{
    Inputs inputs;
    inputs.settings = settings;
    inputs.facts = system.setupSignals(settings, accountStore);
    inputs.installation = system.installation();
    inputs.installerWork = system.work();
    inputs.launchFailure = system.launchFailure();
    inputs.consentGranted = system.consentGranted();
    inputs.lastConnectionOK = system.lastConnectionOK();
    inputs.sessionEmail = accountStore.sessionEmail();
    inputs.wallet = accountStore.wallet();
    inputs.hasCompletedBootstrap = accountStore.hasCompletedBootstrap();
    inputs.accountBusy = accountStore.isBusy();
    inputs.accountOperation = accountStore.operation();
    inputs.isUpdateAvailable = accountStore.isUpdateAvailable();
    inputs.updateURL = accountStore.updateURL();
    // Copied from the facts, so it has to follow the assignment of inputs.facts.
    inputs.keyExpired = inputs.facts.ownKeyExpired;
    inputs.keyNotStored = system.isKeyNotStored(settings);
    inputs.isConfigured = settings.isConfigured(context);
    // Qualified because inside a member of Inputs the plain name would find the data member of the
    // same name, not the function.
    inputs.hasUnexpiredManagedCredential = quill::hasUnexpiredManagedCredential(context);
    inputs.activeModelLabel = settings.activeModelLabel(context);
    return inputs;
}

bool isOpenableUpdateURL(const std::optional<QUrl> &url)
{
    // A missing or invalid URL gives false, as does a scheme such as file or mailto below;
    // updateAction() then offers no button.
    if (!url || !url->isValid())
        return false;
    const QString scheme = url->scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

bool isLoadingAccount(const Inputs &inputs)
{
    // Loading lasts from a known session until the wallet arrives or the bootstrap completes,
    // whichever comes first. A bootstrap that ends without a wallet therefore ends it too, and a
    // user with their own key never sees it.
    return !inputs.facts.usesOwnKey && inputs.sessionEmail.has_value() && !inputs.wallet.has_value()
        && !inputs.hasCompletedBootstrap;
}

namespace {

Action select(QString title, Section section)
{
    return Action{std::move(title), true, ActionKind::selectSection, section};
}

// The action starts out prominent, which updateAction() can take back. These kinds lead to no
// section through select(), so the section field is simply filled with overview.
Action act(QString title, ActionKind kind)
{
    return Action{std::move(title), true, kind, Section::overview};
}

std::optional<Action> updateAction(const Inputs &inputs, const BilingualText &title, bool prominent,
                                   const MacCopy &copy)
{
    // Without a URL that can be opened the card gets no button at all, rather than one that does
    // nothing.
    if (!isOpenableUpdateURL(inputs.updateURL))
        return std::nullopt;
    Action action = act(copy.text(title), ActionKind::openUpdateURL);
    action.prominent = prominent;
    return action;
}

// The input method's next step, as the input-method page and the guide offer it.
InputMethodStep keyboardStep(const Inputs &inputs)
{
    // Gives a step in every case, unlike InputMethodStep::of(), whose optional result the
    // input-method page has to test.
    return InputMethodStep::ofKeyboardStep(inputs.installation, inputs.keyboardSettings);
}

std::optional<Action> keyboardStepAction(const InputMethodStep &step, const MacCopy &copy)
{
    // Opening the input-method section is a change of page and so goes through select(); the
    // others are told apart by their kind. install leaves the switch and is built by the last
    // return.
    switch (step.action) {
    case InputMethodStep::Action::openKeyboardSettings:
        return act(copy.text(step.actionTitle), ActionKind::openKeyboardSettings);
    case InputMethodStep::Action::startIbus:
        return act(copy.text(step.actionTitle), ActionKind::startIbus);
    case InputMethodStep::Action::openInputMethodSection:
        return select(copy.text(step.actionTitle), Section::inputMethod);
    case InputMethodStep::Action::install:
        break;
    }
    return act(copy.text(step.actionTitle), ActionKind::install);
}

Card faultCard(Fault fault, const Inputs &inputs, const MacCopy &copy)
{
    Card card{.eyebrow = copy.text(T::eyebrowAttention), .tint = Tint::red};
    switch (fault) {
    case Fault::updateRequired:
        card.title = copy.text(T::updateRequiredTitle);
        card.message = copy.text(T::updateRequiredDetail);
        // This fault can end up without a button, since updateAction() may return nothing; the
        // other three always set one.
        card.action = updateAction(inputs, T::updateApp, true, copy);
        break;
    case Fault::fullAccessOff:
        card.title = copy.text(T::conversionUnavailable);
        card.message = copy.text(T::fullAccessOffDetail);
        card.action = act(copy.text(T::openSettings), ActionKind::openKeyboardSettings);
        break;
    case Fault::balanceExhausted:
        card.title = copy.text(T::outOfCreditsTitle);
        card.message = copy.text(T::outOfCreditsDetail);
        card.action = select(copy.text(T::getCredits), Section::account);
        break;
    case Fault::connectionFailed:
        card.title = copy.text(T::conversionUnavailable);
        card.message = copy.text(T::connectionFailedDetail);
        card.action = select(copy.text(T::checkConnection), Section::account);
        break;
    }
    return card;
}

std::pair<QString, std::optional<Action>> stepTexts(Step step, const Inputs &inputs, const MacCopy &copy)
{
    switch (step) {
    case Step::consent:
        return {copy.text(T::consentStepDetail), act(copy.text(T::turnOn), ActionKind::presentConsent)};
    case Step::keyboard: {
        // Detail and button are taken from the same step, so the text cannot describe one action
        // while the button offers another.
        const InputMethodStep next = keyboardStep(inputs);
        return {copy.text(next.detail), keyboardStepAction(next, copy)};
    }
    case Step::account: {
        // While a sign-in runs its button names the work and is out of use,
        // as in the guide and on the account page.
        Action signIn = act(copy.text(T::signIn), ActionKind::signIn);
        if (inputs.accountOperation == QuillvaneAccountOperation::requestingCode)
            signIn.title = copy.text(AccountTexts::openingSignIn);
        else if (inputs.accountOperation == QuillvaneAccountOperation::signingIn)
            signIn.title = copy.text(AccountTexts::waitingForBrowser);
        // Tied to accountBusy and not to the operation, so other account work also puts the button
        // out of use while its title stays the plain sign-in.
        signIn.enabled = !inputs.accountBusy;
        return {copy.text(T::accountStepDetail), signIn};
    }
    case Step::credits:
        return {copy.text(T::creditsStepDetail), select(copy.text(T::openAccount), Section::account)};
    case Step::service:
        return {copy.text(T::serviceStepDetail), select(copy.text(T::openAccount), Section::account)};
    case Step::connection:
        // Entered and checked already: the keyring is what stands in the way.
        if (inputs.keyNotStored)
            return {copy.text(T::keyNotStored), select(copy.text(T::checkConnection), Section::account)};
        return {copy.text(T::connectionStepDetail), select(copy.text(T::setUpConnection), Section::account)};
    }
    return {};
}

QString readyTitle(const Inputs &inputs, const MacCopy &copy, const QLocale &locale)
{
    // The service mode is tested before the wallet, so a user with their own key gets the own-key
    // title even if a balance is known. In the other mode the balance serves as the title, and the
    // general text fills in while there is no wallet.
    if (inputs.settings.serviceMode == ServiceMode::customKey)
        return copy.text(T::ownKeyReadyTitle);
    if (inputs.wallet)
        return creditAmountText(inputs.wallet->balanceCredits, locale, copy.picker());
    return copy.text(T::allSet);
}

} // namespace

QList<std::pair<QString, MacSetupProgressState>> progressItems(const Inputs &inputs, const MacCopy &copy)
{
    const SetupSituation situation = SetupSituation::evaluate(inputs.facts);
    // Null when the situation is a fault or ready; items that are not done are then pending, and
    // none is current.
    const auto *current = std::get_if<Step>(&situation.value);
    const SetupSignals &s = inputs.facts;
    QList<std::pair<QString, MacSetupProgressState>> items;
    // The steps listed are those an item stands for. With credits as the open step, the AI service
    // item is current, because credits is among its three steps. A true `done` wins over the
    // current step.
    const auto add = [&](const BilingualText &title, bool done, std::initializer_list<Step> steps) {
        const MacSetupProgressState state = done ? MacSetupProgressState::done
            : (current && std::ranges::find(steps, *current) != steps.end()) ? MacSetupProgressState::current
                                                                             : MacSetupProgressState::pending;
        items.append({copy.text(title), state});
    };
    add(T::progressConsent, s.consentGranted, {Step::consent});
    add(T::progressInputMethod, s.keyboardEnabled, {Step::keyboard});
    // The AI service is one step on either road, so the count stays when the
    // user turns from signing in to their own key.
    if (s.usesOwnKey)
        add(T::progressAIService, s.ownKeyReady && s.ownKeyLastCheckOK == true, {Step::connection});
    else
        add(T::progressAIService, s.signedIn && s.creditsAvailable == true && s.managedAccessReady,
            {Step::account, Step::credits, Step::service});
    return items;
}

QString stepsLeftTitle(int stepsLeft, const MacCopy &copy)
{
    // Only exactly 1 takes the singular text; 0 would take the plural one.
    return copy.text(stepsLeft == 1 ? T::stepLeft : T::stepsLeft).arg(stepsLeft);
}

QString outputLanguagesText(const AISettings &settings, const SettingsContext &context, const MacCopy &copy)
{
    QStringList names;
    for (InputLanguage language : settings.enabledLanguages) {
        // English is skipped as it is not a choice here: English, French and Greek give two names,
        // and English alone leaves the list empty and takes the text below.
        if (language != InputLanguage::english)
            names.append(displayName(language, context));
    }
    if (names.isEmpty())
        return copy.text(T::englishOnly);
    return names.join(copy.text(T::languageJoiner));
}

std::optional<QString> shortcutHint(const AISettings &settings, bool capsKeyConverts, const MacCopy &copy)
{
    const QStringList keys = ShortcutKeys::convertKeys(settings.capsLockConversionEnabled,
                                                       settings.optionReturnConversionEnabled, capsKeyConverts);
    // No converting key means no hint; readyMessage() passes the empty result on, and
    // situationCard() uses it to choose its card.
    if (keys.isEmpty())
        return std::nullopt;
    // Only the first key of the list is named, even when both triggers are on.
    return copy.text(keys.first() == ShortcutKeys::capsLock ? T::pressCapsLock : T::pressOptionReturn);
}

std::optional<QString> readyMessage(const AISettings &settings, bool capsKeyConverts, const SettingsContext &context,
                                    const MacCopy &copy)
{
    const std::optional<QString> hint = shortcutHint(settings, capsKeyConverts, copy);
    if (!hint)
        return std::nullopt;
    // Both values go into a single arg() call, so a place marker inside the first is not replaced
    // by the second.
    return copy.text(T::readyMessage).arg(outputLanguagesText(settings, context, copy), *hint);
}

Card situationCard(const Inputs &inputs, const SettingsContext &context, const MacCopy &copy, const QLocale &locale)
{
    const SetupSituation situation = SetupSituation::evaluate(inputs.facts);
    // Faults and steps are alternatives of one variant, so at most one of the two tests holds; a
    // situation that is neither goes on to the ready part.
    if (const auto *fault = std::get_if<Fault>(&situation.value))
        return faultCard(*fault, inputs, copy);
    if (const auto *step = std::get_if<Step>(&situation.value)) {
        Card card{.eyebrow = copy.text(T::eyebrowSetup), .progress = progressItems(inputs, copy)};
        // Counts the items that are not done, not the single steps behind them. With consent given
        // and the other two items open, the title says 2; that the account item may still need
        // sign-in and credits does not raise it.
        const int left = int(std::ranges::count_if(card.progress, [](const auto &item) {
            return item.second != MacSetupProgressState::done;
        }));
        card.title = stepsLeftTitle(left, copy);
        std::tie(card.message, card.action) = stepTexts(*step, inputs, copy);
        // The step is compared first, so the input method's step is worked out only when it is the
        // one the card is about.
        card.showsIbusStartCommand = *step == Step::keyboard && keyboardStep(inputs).showsIbusStartCommand;
        // Only setup cards carry the launch failure; the fault and ready cards leave it out.
        card.failure = inputs.launchFailure;
        // Out of use while a sign-in runs, as on the account page and in the guide.
        if (*step == Step::account)
            card.alternative = Action{copy.text(T::useOwnKeyInstead), false, ActionKind::useOwnKey, Section::account,
                                      !inputs.accountBusy};
        return card;
    }
    // Being set up is not enough for the green card: an empty message means that shortcutHint()
    // found no converting key, and the red card below offers to turn on Alt+Return.
    if (const std::optional<QString> message = readyMessage(inputs.settings, inputs.capsKeyConverts, context, copy))
        return Card{.eyebrow = copy.text(T::eyebrowReady), .tint = Tint::green,
                    .title = readyTitle(inputs, copy, locale), .message = *message};
    // Everything is in place, yet no key that is on converts here.
    return Card{.eyebrow = copy.text(T::eyebrowAttention), .tint = Tint::red, .title = copy.text(T::noConvertKeyTitle),
                .message = copy.text(T::noConvertKeyDetail),
                .action = act(copy.text(T::turnOnAltReturn), ActionKind::turnOnAltReturn)};
}

Card updateCard(const Inputs &inputs, const MacCopy &copy)
{
    // The button is not prominent here, in contrast to the required update in faultCard(), and it
    // is missing when the URL cannot be opened.
    return Card{.eyebrow = copy.text(T::eyebrowUpdate), .title = copy.text(T::updateAvailableTitle),
                .message = copy.text(T::updateAvailableMessage),
                .action = updateAction(inputs, T::updateApp, false, copy)};
}

QString accountStatus(const Inputs &inputs, const MacCopy &copy, const QLocale &locale)
{
    if (inputs.settings.serviceMode == ServiceMode::customKey) {
        // The order ranks the causes: an expired key hides a key that is not stored, and that
        // hides the result of the last check. An expired key whose check also failed reads as
        // expired.
        if (inputs.keyExpired)
            return copy.text(T::keyExpired);
        if (inputs.keyNotStored)
            return copy.text(T::keyWaitsForKeyring).arg(inputs.activeModelLabel);
        if (inputs.lastConnectionOK == false)
            return copy.text(T::connectionFailed);
        // lastConnectionOK may also be unset. No check yet, or a passed check without a complete
        // configuration, both fall through to the request to connect.
        if (inputs.lastConnectionOK == true && inputs.isConfigured)
            return copy.text(T::connected).arg(inputs.activeModelLabel);
        return copy.text(T::connectToContinue).arg(inputs.activeModelLabel);
    }
    if (!inputs.sessionEmail)
        return copy.text(T::signInRequired);
    // Signed in without a wallet, the row shows the session's address until a balance is there.
    if (inputs.wallet)
        return creditAmountText(inputs.wallet->balanceCredits, locale, copy.picker());
    return *inputs.sessionEmail;
}

bool accountStatusIsOK(const Inputs &inputs)
{
    // The row says "Connect to continue" until a check passed.
    if (inputs.settings.serviceMode == ServiceMode::customKey)
        return inputs.isConfigured && inputs.lastConnectionOK == true && !inputs.keyExpired;
    // A missing wallet does not count against the account: with an unexpired credential it gives
    // true, while a wallet with any status other than available gives false.
    return inputs.hasUnexpiredManagedCredential
        && (!inputs.wallet || inputs.wallet->walletStatus == QuillvaneWalletStatus::available);
}

QList<StatusRow> statusRows(const Inputs &inputs, const MacCopy &copy, const QLocale &locale)
{
    const bool ownKey = inputs.settings.serviceMode == ServiceMode::customKey;
    // The first row takes only its text from InputMethodPage; its mark follows isEnabled(),
    // whatever work is running. Each row names the section it belongs to, and the account row
    // changes its title and its rules with the service mode.
    return {
        {copy.text(T::inputMethodRow), InputMethodPage::installationStatusText(inputs.installation, inputs.installerWork, copy).text,
         inputs.installation.isEnabled(), Section::inputMethod},
        {copy.text(T::aiTextProcessing), copy.text(inputs.consentGranted ? T::consentAllowed : T::consentTurnOn),
         inputs.consentGranted, Section::conversion},
        {copy.text(ownKey ? T::ownKeyAccount : T::quillvaneAccount), accountStatus(inputs, copy, locale),
         accountStatusIsOK(inputs), Section::account},
    };
}

} // namespace quill::OverviewPage
