/*
 * Picks the one step or fault that stands between the user and a working conversion, and words an
 * amount of credits. The evaluation is a chain of early returns, so the order of the tests is
 * their priority. The own-key branch returns on every path, which keeps the account and credit
 * rules to users without such a key.
 */
#include "app/shell/installer/SetupSituation.h"

#include "app/shell/installer/InstallerTexts.h"

namespace quill {

SetupSituation SetupSituation::evaluate(const SetupSignals &facts)
{
    if (facts.updateRequired)
        return broken(Fault::updateRequired);
    if (!facts.consentGranted)
        return setup(Step::consent);
    if (!facts.keyboardEnabled)
        return setup(Step::keyboard);
    if (facts.usesOwnKey) {
        if (!facts.ownKeyReady)
            return setup(Step::connection);
        // An absent check result does not equal false, so an unchecked key passes here and meets
        // the next test.
        if (facts.ownKeyExpired || facts.ownKeyLastCheckOK == false)
            return broken(Fault::connectionFailed);
        // Until a check passes, the input method has not got what the page
        // shows: the window hands the connection on only once it is verified.
        if (!facts.ownKeyLastCheckOK)
            return setup(Step::connection);
        if (facts.fullAccess == false)
            return broken(Fault::fullAccessOff);
        return ready();
    }
    if (!facts.signedIn)
        return setup(Step::account);
    if (facts.fullAccess == false)
        return broken(Fault::fullAccessOff);
    if (!facts.creditsAvailable)
        return setup(Step::credits);
    // The dereference relies on the test above having returned for an absent value.
    if (!*facts.creditsAvailable)
        return broken(Fault::balanceExhausted);
    if (!facts.managedAccessReady)
        return setup(Step::service);
    return ready();
}

QString creditAmountText(qint64 credits, const QLocale &locale, const TextPicker &texts)
{
    QString digits = locale.toString(credits);
    if (digits.isEmpty())
        digits = QString::number(credits);
    return digits + texts(InstallerTexts::creditsUnit);
}

} // namespace quill
