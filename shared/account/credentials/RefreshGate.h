#pragma once

#include "platform/clock/Clock.h"
#include "platform/keychain/KeychainStore.h"
#include "shared/records/ManagedInferenceCredential.h"

#include <QCoroTask>
#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quill {

// Serialises the background renewals of the managed inference credential in
// one process: at most one renewal runs at a time and every caller that
// arrives meanwhile gets its result; after a failed renewal the due-time path
// starts nothing for 60 seconds of wall-clock time. One per program, owned by
// its services; a main-thread object, so its state needs no lock.
//
// Tasks started here keep the gate's state alive on their own, so dropping
// the gate while a renewal runs is safe (the renewal still finishes).
class RefreshGate {
public:
    // A renewal: true when a new credential was obtained and stored.
    using Operation = std::function<QCoro::Task<bool>()>;

    static constexpr std::chrono::seconds kCoolDown{60};

    // `backgroundRenewal` is the renewal of the due-time path and of the AI
    // client after the gateway rejected the credential. The clock and the
    // keychain must outlive every task the gate starts.
    RefreshGate(const Clock &clock, KeychainStore &keychain, Operation backgroundRenewal);
    ~RefreshGate();
    RefreshGate(const RefreshGate &) = delete;
    RefreshGate &operator=(const RefreshGate &) = delete;

    // Returns at once: reads the stored credential without blocking the
    // main thread and, when its refresh-after time is now or past, starts a
    // task that awaits `refreshIfAllowed`. A missing or unreadable credential
    // starts nothing.
    void refreshManagedCredentialIfDue();
    // The same for a credential already read (an action's), without a read.
    void refreshManagedCredentialIfDue(const ManagedInferenceCredential &credential);

    // Runs `operation` unless a renewal is already running, in which case it
    // waits for that one and yields its result. The starter clears the
    // cool-down after true and sets it to now + 60 s after false; joiners
    // change nothing. Ignores the cool-down.
    QCoro::Task<bool> run(Operation operation);
    // `run` with the background renewal.
    QCoro::Task<bool> runBackgroundRenewal();
    // The background renewal through `run`, unless the cool-down holds.
    QCoro::Task<void> refreshIfAllowed();

    bool isRenewing() const;
    // How many renewals of this process obtained and stored a credential, so
    // that what was read before one can tell it is out of date.
    quint64 renewals() const;
    std::optional<QDateTime> nextAttemptAfter() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace quill
