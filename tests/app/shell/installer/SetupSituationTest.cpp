// The setup situation and the credit amount text.

#include "app/shell/installer/SetupSituation.h"

#include <gtest/gtest.h>

namespace quill::test {
namespace {

using Step = SetupSituation::Step;
using Fault = SetupSituation::Fault;

// Everything in place, on the managed route.
SetupSignals readyManaged()
{
    // Only what the managed route needs is set here; the other fields keep their defaults. The
    // table's first case expects ready() from this as it stands, while the case that only sets
    // fullAccess to false expects a fault, so an unset fullAccess must not count as off.
    SetupSignals s;
    s.consentGranted = true;
    s.keyboardEnabled = true;
    s.signedIn = true;
    s.creditsBalance = 500;
    s.creditsAvailable = true;
    s.managedAccessReady = true;
    return s;
}

// Leaves signedIn, creditsBalance, creditsAvailable and managedAccessReady at their defaults. With
// usesOwnKey set, evaluate() must reach ready() without them.
SetupSignals readyOwnKey()
{
    SetupSignals s;
    s.consentGranted = true;
    s.keyboardEnabled = true;
    s.usesOwnKey = true;
    s.ownKeyReady = true;
    s.ownKeyLastCheckOK = true;
    return s;
}

// Nearly all cases start from a ready baseline and spoil one or more facts, so the expected step
// or fault comes from that change alone. Cases that spoil several at once pin the order of the
// rules: with consent and sign-in both missing, the answer is Step::consent, not Step::account.
TEST(SetupSituationTest, FirstRuleThatAppliesDecides)
{
    // The unary plus turns each captureless lambda into a plain function pointer, so lambdas and
    // the named baselines fit the same field.
    const struct {
        const char *name;
        // Made in the loop, not in the table: g++ 12 fails on the
        // optimised form of lambdas called inside this initialiser.
        SetupSignals (*facts)();
        SetupSituation expected;
    } cases[] = {
        {"managed, everything in place", readyManaged, SetupSituation::ready()},
        {"update required wins over everything",
         +[] { auto s = SetupSignals(); s.updateRequired = true; return s; }, SetupSituation::broken(Fault::updateRequired)},
        {"consent before a missing sign-in",
         +[] { auto s = readyManaged(); s.consentGranted = false; s.signedIn = false; return s; }, SetupSituation::setup(Step::consent)},
        {"keyboard", +[] { auto s = readyManaged(); s.keyboardEnabled = false; return s; }, SetupSituation::setup(Step::keyboard)},
        {"account", +[] { auto s = readyManaged(); s.signedIn = false; return s; }, SetupSituation::setup(Step::account)},
        {"no wallet yet, whatever the credential",
         +[] { auto s = readyManaged(); s.creditsAvailable.reset(); s.managedAccessReady = false; return s; },
         SetupSituation::setup(Step::credits)},
        {"wallet empty or overdrawn",
         +[] { auto s = readyManaged(); s.creditsAvailable = false; return s; }, SetupSituation::broken(Fault::balanceExhausted)},
        {"no unexpired credential",
         +[] { auto s = readyManaged(); s.managedAccessReady = false; return s; }, SetupSituation::setup(Step::service)},
        {"full access off", +[] { auto s = readyManaged(); s.fullAccess = false; return s; }, SetupSituation::broken(Fault::fullAccessOff)},
        {"own key, its check passed", readyOwnKey, SetupSituation::ready()},
        // The fields changed since the last check, or were never checked:
        // the input method has not got them yet.
        {"own key, no check recorded yet",
         +[] { auto s = readyOwnKey(); s.ownKeyLastCheckOK.reset(); return s; }, SetupSituation::setup(Step::connection)},
        {"own key expired, no check recorded",
         +[] { auto s = readyOwnKey(); s.ownKeyExpired = true; s.ownKeyLastCheckOK.reset(); return s; },
         SetupSituation::broken(Fault::connectionFailed)},
        {"own key not configured, even expired and failed",
         +[] { auto s = readyOwnKey(); s.ownKeyReady = false; s.ownKeyExpired = true; s.ownKeyLastCheckOK = false; return s; },
         SetupSituation::setup(Step::connection)},
        {"own key expired though the check passed",
         +[] { auto s = readyOwnKey(); s.ownKeyExpired = true; return s; },
         SetupSituation::broken(Fault::connectionFailed)},
        {"own key failed its check",
         +[] { auto s = readyOwnKey(); s.ownKeyLastCheckOK = false; return s; }, SetupSituation::broken(Fault::connectionFailed)},
        {"own key never asks for an account or credits",
         +[] { auto s = readyOwnKey(); s.signedIn = false; s.managedAccessReady = false; return s; }, SetupSituation::ready()},
    };
    // Each call of facts() builds new signals, so a change made for one case can't leak into the
    // next. The name is printed on a mismatch, as the table has no other index.
    for (const auto &c : cases)
        EXPECT_EQ(SetupSituation::evaluate(c.facts()), c.expected) << c.name;
}

// Equality and evaluation are separate contracts: a balance of 500 against 1 makes the signals
// differ, yet the situation stays the same, because creditsAvailable is unchanged.
TEST(SetupSituationTest, SignalsDifferingOnlyInBalanceAreNotEqual)
{
    SetupSignals other = readyManaged();
    other.creditsBalance = 1;
    EXPECT_NE(readyManaged(), other);
    EXPECT_EQ(SetupSituation::evaluate(readyManaged()), SetupSituation::evaluate(other));
}

// The two inputs are independent: the locale groups the digits and the picker chooses the word, so
// an English locale with fixed(true) gives "12,345" followed by the Chinese word.
TEST(SetupSituationTest, CreditAmountUsesTheLocalesGroupingAndTheInterfaceLanguage)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(creditAmountText(12345, english, TextPicker::fixed(false)), QStringLiteral("12,345 credits"));
    EXPECT_EQ(creditAmountText(12345, english, TextPicker::fixed(true)), QStringLiteral("12,345 积分"));
    // The word isn't inflected for one, and below, a negative amount keeps its sign instead of
    // being clamped to zero.
    EXPECT_EQ(creditAmountText(1, english, TextPicker::fixed(false)), QStringLiteral("1 credits"));
    EXPECT_EQ(creditAmountText(-3, english, TextPicker::fixed(false)), QStringLiteral("-3 credits"));
}

} // namespace
} // namespace quill::test
