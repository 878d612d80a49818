#pragma once

#include "platform/locale/TextPicker.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <variant>

namespace quill {

// The facts that decide whether conversion can work on this machine.
struct SetupSignals {
    bool updateRequired = false;
    bool consentGranted = false;
    bool keyboardEnabled = false;
    std::optional<bool> fullAccess; // never known here: always absent
    bool signedIn = false;
    std::optional<qint64> creditsBalance;
    std::optional<bool> creditsAvailable;
    bool usesOwnKey = false;
    bool managedAccessReady = false;
    // The own key's fields are filled in, and how their last check ended
    // (none: not checked since they changed); ready needs both.
    bool ownKeyReady = false;
    std::optional<bool> ownKeyLastCheckOK;
    bool ownKeyExpired = false;

    bool operator==(const SetupSignals &) const = default;
};

// Whether conversion can work: ready, a step the user still has to take, or
// a fault that breaks it.
struct SetupSituation {
    enum class Step { consent, keyboard, account, credits, service, connection };
    enum class Fault { updateRequired, fullAccessOff, balanceExhausted, connectionFailed };
    struct Ready {
        bool operator==(const Ready &) const = default;
    };

    std::variant<Fault, Step, Ready> value = Ready{};

    static SetupSituation broken(Fault fault) { return {fault}; }
    static SetupSituation setup(Step step) { return {step}; }
    static SetupSituation ready() { return {Ready{}}; }
    bool isReady() const { return std::holds_alternative<Ready>(value); }

    // The first rule that applies, in a fixed order; a pure function of the signals.
    static SetupSituation evaluate(const SetupSignals &facts);

    bool operator==(const SetupSituation &) const = default;
};

// A number of credits with the locale's grouping ("12,345 credits", "12,345 积分").
QString creditAmountText(qint64 credits, const QLocale &locale, const TextPicker &texts);

} // namespace quill
