#pragma once

#include "app/shell/installer/InputMethodInstallationState.h"
#include "app/shell/installer/MacSystemState.h"
#include "app/shell/installer/SetupSituation.h"
#include "app/shell/model/MacCopy.h"
#include "app/shell/model/MacSettingsSection.h"
#include "app/shell/model/MacSetupProgressState.h"
#include "shared/records/QuillvaneAccountOperation.h"
#include "shared/records/QuillvaneWalletSummary.h"
#include "shared/settings/AISettings.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace quill {

class MacSystemState;
class QuillvaneAccountStore;

// The overview page's card and rows as functions of one snapshot of what it
// observes; the widget reads a new snapshot at every change and draws it.
namespace OverviewPage {

// What the overview reads of the settings, the system state and the account store.
struct Inputs {
    AISettings settings;
    SetupSignals facts;
    InputMethodInstallationState installation;
    InstallerWork installerWork = InstallerWork::none;
    std::optional<QString> launchFailure;
    bool consentGranted = false;
    std::optional<bool> lastConnectionOK;
    std::optional<QString> sessionEmail;
    std::optional<QuillvaneWalletSummary> wallet;
    bool hasCompletedBootstrap = false;
    // An account operation runs (a sign-in among them).
    bool accountBusy = false;
    std::optional<QuillvaneAccountOperation> accountOperation;
    bool isUpdateAvailable = false;
    std::optional<QUrl> updateURL;
    // Own key: its expiry has passed (an Ark key that tells it).
    bool keyExpired = false;
    // Own key: its check passed but the keyring would not store it.
    bool keyNotStored = false;
    bool isConfigured = false;
    bool hasUnexpiredManagedCredential = false;
    QString activeModelLabel;
    // The Caps key converts on this desktop (capsKeyConverts), and where the
    // desktop offers its input sources; read by the view.
    bool capsKeyConverts = true;
    KeyboardSettingsPlace keyboardSettings = KeyboardSettingsPlace::gnomeSettings;

    static Inputs read(const AISettings &settings, const MacSystemState &system,
                       const QuillvaneAccountStore &accountStore, const SettingsContext &context);
};

// What a card's button does; the widget carries it out.
enum class ActionKind {
    openUpdateURL,
    openKeyboardSettings,
    selectSection,
    presentConsent,
    signIn,
    install,
    startIbus,
    turnOnAltReturn,
    // The own key in place of a sign-in, set up on the account page.
    useOwnKey,
};
struct Action {
    QString title;
    bool prominent = true;
    ActionKind kind = ActionKind::selectSection;
    MacSettingsSection section = MacSettingsSection::overview; // for selectSection
    bool enabled = true;
    bool operator==(const Action &) const = default;
};

enum class Tint { none, green, red };
// Every member has its initialiser, so a card is written with the
// designated ones it needs.
struct Card {
    QString eyebrow = {};
    Tint tint = Tint::none;
    QString title = {};
    QString message = {};
    QList<std::pair<QString, MacSetupProgressState>> progress = {};
    std::optional<Action> action = std::nullopt;
    // IBus does not run: the command that starts it, under the button.
    bool showsIbusStartCommand = false;
    // What the button could not start (MacSystemState::launchFailure).
    std::optional<QString> failure = std::nullopt;
    // Another way, beside the action: the own key beside the sign-in.
    std::optional<Action> alternative = std::nullopt;
    bool operator==(const Card &) const = default;
};

struct StatusRow {
    QString title;
    QString detail;
    bool isOK = false;
    MacSettingsSection section = MacSettingsSection::overview;
    bool operator==(const StatusRow &) const = default;
};

// A managed, signed-in account whose wallet has not arrived before the
// store's start-up ends shows a loading row instead of the card.
bool isLoadingAccount(const Inputs &inputs);
Card situationCard(const Inputs &inputs, const SettingsContext &context, const MacCopy &copy, const QLocale &locale);
// Shown while the control plane offers a newer version.
Card updateCard(const Inputs &inputs, const MacCopy &copy);
QList<std::pair<QString, MacSetupProgressState>> progressItems(const Inputs &inputs, const MacCopy &copy);
QString stepsLeftTitle(int stepsLeft, const MacCopy &copy);
// What the ready card says, naming the first Convert key that works here;
// none where no key that is on converts (the card then says so instead).
std::optional<QString> readyMessage(const AISettings &settings, bool capsKeyConverts, const SettingsContext &context,
                                    const MacCopy &copy);
QString outputLanguagesText(const AISettings &settings, const SettingsContext &context, const MacCopy &copy);
// The first Convert key that works on this desktop (ShortcutKeys::convertKeys).
std::optional<QString> shortcutHint(const AISettings &settings, bool capsKeyConverts, const MacCopy &copy);
QList<StatusRow> statusRows(const Inputs &inputs, const MacCopy &copy, const QLocale &locale);
QString accountStatus(const Inputs &inputs, const MacCopy &copy, const QLocale &locale);
bool accountStatusIsOK(const Inputs &inputs);
// Only a web address is handed to the browser.
bool isOpenableUpdateURL(const std::optional<QUrl> &url);

} // namespace OverviewPage
} // namespace quill
