#pragma once

#include "app/shell/model/MacCopy.h"
#include "platform/locale/TextPicker.h"
#include "shared/records/QuillvaneAccountOperation.h"
#include "shared/records/QuillvaneWalletSummary.h"
#include "shared/settings/AISettings.h"
#include "shared/settings/SettingsContext.h"
#include "shared/telemetry/CreditsBurnRate.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace quill {

// The rules of the account page as pure functions of what it shows, so each
// is reached by a table test without a widget.

// ---- own-key model list ----

// What the debounced model-list fetch is keyed by: provider, trimmed base URL
// and a hash of the trimmed key (never the key). None in managed mode or
// while the base URL or the key is blank.
std::optional<QString> modelListTaskID(const AISettings &settings);
// The ids the model picker offers: Ark's presets first for Ark, then the
// fetched ids, then the current model; trimmed, no blanks, first occurrence kept.
QStringList modelPickerModelIDs(const AISettings &settings, const QStringList &fetched);
// Whether an edit changes the own key a connection check speaks for: the
// provider, base URL, model or key a request on the own-key road would use.
// The road chosen and the managed model are no part of it, so a check that
// passed stands while the user looks at the account road and comes back.
bool ownKeyConnectionDiffers(const AISettings &a, const AISettings &b, const SettingsContext &context);
// Whether the own-key road's three fields are filled in, whichever road is chosen.
bool ownKeyConfigured(const AISettings &settings, const SettingsContext &context);

// ---- the road ----

// What the page tells when the user has just chosen `road`: nothing where it
// converts (the account signed in; the own key's check passed), else what is
// now in force and what it needs, and going back where the other road converts.
std::optional<QString> roadNotice(ServiceMode road, bool signedIn, bool ownKeyConnected, const MacCopy &copy);

// ---- own-key provider presentation ----

struct ProviderPresentation {
    QString symbolName;
    QString name;
    BilingualText blurb;
    QString apiKeyPrompt;
    QString modelPrompt;
};
// `copy` picks the language of the OpenAI-compatible key prompt.
ProviderPresentation providerPresentation(BYOKProvider provider, const MacCopy &copy);

// The own key's expiry line: only an Ark key with a readable expiry has one;
// `expired` draws it in the danger colour.
struct KeyExpiryLine {
    QString text;
    bool expired = false;
    bool operator==(const KeyExpiryLine &) const = default;
};
std::optional<KeyExpiryLine> keyExpiryLine(const AISettings &settings, const QDateTime &now, const MacCopy &copy);

// ---- balance and plans ----

// The balance in the decimal style of `locale` ("14,000"); "—" with no wallet.
QString formattedCredits(const std::optional<QuillvaneWalletSummary> &wallet, const QLocale &locale);
// "1 credit = one standard conversion", then the estimate when the store has
// a wallet and the history gives both the days left and the window.
QString burnRateLine(const std::optional<QuillvaneWalletSummary> &wallet, const CreditsBurnRate &burnRate,
                     const QDateTime &now, const MacCopy &copy);

struct CreditPlan {
    QString id;
    QString kicker;
    QString name;
    QString price;
    QString priceSuffix;
    QString detail;
    QString cta;
    std::optional<QString> disclosure;
    QUrl url;
    bool operator==(const CreditPlan &) const = default;
};
inline constexpr qint64 kPlanCredits = 14000;
// The two offers in the interface language; amounts in `locale`'s decimal style.
QList<CreditPlan> creditPlans(const MacCopy &copy, const QLocale &locale, const QUrl &creditsPage);
// The credits page of the web site.
QUrl creditsPageURL(const QString &websiteOrigin);

// ---- sign-in and account cards ----

QString signInStatusText(const std::optional<QuillvaneAccountOperation> &operation, const MacCopy &copy);
std::optional<QString> accountOperationProgressText(const std::optional<QuillvaneAccountOperation> &operation,
                                                    const MacCopy &copy);
QString accessCredentialStatusText(const std::optional<QuillvaneAccountOperation> &operation,
                                   bool hasUnexpiredCredential, const MacCopy &copy);
QString deviceCodeLine(const QString &code, const MacCopy &copy);
// The first grapheme cluster, or none for an empty text.
std::optional<QString> accountInitial(const QString &text);
// The avatar's letter: the first grapheme of the e-mail upper-cased as a
// whole ("ß" gives "SS"), "U" without an e-mail.
QString avatarLetter(const std::optional<QString> &email);

// The managed model picker's options and selection, from the current
// configuration document (else the built-in catalogue).
struct ManagedModelOption {
    QString id;
    QString name;
    bool operator==(const ManagedModelOption &) const = default;
};
QList<ManagedModelOption> managedModelOptions(const SettingsContext &context, bool preferChinese);
QString selectedManagedModelID(const AISettings &settings, const SettingsContext &context);
// The alias the settings store for a picked model on the default node.
QString managedAliasForModel(const QString &modelID, const SettingsContext &context);

} // namespace quill
