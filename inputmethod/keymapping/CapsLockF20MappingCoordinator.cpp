#include "CapsLockF20MappingCoordinator.h"

#include "platform/keyboard/CapsLockOptions.h"
#include "platform/log/Loggers.h"

#include <utility>

namespace quill {

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

void logStatus(LogLevel level, const QString &event, const QString &status, const LogFields &more = {})
{
    logs::capsLockF20Mapping().log(level, event, LogFields{{QStringLiteral("status"), status}} + more);
}

void logRestoreFailed(const QString &reason)
{
    logStatus(LogLevel::error, QStringLiteral("mappingRestore"), QStringLiteral("failed"),
              {{QStringLiteral("reason"), reason}});
}

void logRecordFailed(const QString &operation)
{
    logStatus(LogLevel::error, QStringLiteral("capsOptionRecord"), QStringLiteral("failed"),
              {{QStringLiteral("operation"), operation}});
}

} // namespace

CapsLockF20MappingCoordinator::CapsLockF20MappingCoordinator(KeyboardOptionStore &options, SessionKeymap &keymap,
                                                             PreferenceSuites &suites, CapsLockLatch &latch,
                                                             DistributedNotificationCenter &notifications,
                                                             Scheduler &scheduler, SettingsContext settings,
                                                             TriggerFlagsCache &triggerFlags)
    : m_options(options)
    , m_keymap(keymap)
    , m_scheduler(scheduler)
    , m_record(suites)
    , m_latch(latch)
    , m_settings(std::move(settings))
    , m_triggerFlags(triggerFlags)
    , m_settingsRefresh(scheduler, kSettingsQuietPeriod, [this] { refresh(QStringLiteral("settings")); })
    , m_optionsRefresh(scheduler, std::chrono::milliseconds(0), [this] {
        if (m_selected)
            refresh(QStringLiteral("options"));
    })
{
    m_settingsObservation =
        notifications.observe(kSettingsDidChangeNotificationName, [this] { m_settingsRefresh.request(); });
    m_keymap.setChangeHandler([this] { refresh(QStringLiteral("keymap")); });
    m_latch.setLatchHandler([this] { refresh(QStringLiteral("capsLatch")); });
    // Another writer's list (a late put-back of an engine of ours that ended,
    // the user's edit) is looked at as a focus change would.
    m_options.setChangeHandler([this] { m_optionsRefresh.request(); });
}

CapsLockF20MappingCoordinator::~CapsLockF20MappingCoordinator()
{
    m_keymap.setChangeHandler(nullptr);
    m_latch.setLatchHandler(nullptr);
    m_options.setChangeHandler(nullptr);
    awaitKeymap(false);
    stopSaveCheck();
}

void CapsLockF20MappingCoordinator::start(bool selected)
{
    m_selected = selected;
    // Our option may still be in place from a run that never gave it back.
    if (const std::optional<QStringList> recorded = m_record.load()) {
        m_mappingInstalled = true;
        m_recordTakenOver = true;
        m_userOptions = *recorded;
        logStatus(LogLevel::notice, QStringLiteral("mappingRecovered"), QStringLiteral("recorded"),
                  {{QStringLiteral("displaced"), QString::number(capsTriggerInstalled(*recorded).displaced.size())}});
    }
    refresh(QStringLiteral("launch"));
}

void CapsLockF20MappingCoordinator::terminate()
{
    m_keymap.setChangeHandler(nullptr);
    m_latch.setLatchHandler(nullptr);
    m_options.setChangeHandler(nullptr);
    stopSaveCheck();
    // The list must be saved before the process is gone; what is not saved
    // by then stays recorded for the next start.
    uninstallCapsTrigger(kOptionListSaveWait);
    awaitKeymap(false);
    arm(TriggerKey::capsLock, false);
    arm(TriggerKey::optionReturn, false);
}

void CapsLockF20MappingCoordinator::selectedInputSourceDidChange(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_capsLatchSeen = false;
    refresh(QStringLiteral("inputSource"));
}

void CapsLockF20MappingCoordinator::capsLatchSeen(bool latched)
{
    if (std::exchange(m_capsLatchSeen, latched) == latched)
        return;
    logs::capsLockF20Mapping().debug(QStringLiteral("capsLatchSeen"), {{QStringLiteral("latched"), boolText(latched)}});
    refresh(QStringLiteral("capsLatch"));
}

void CapsLockF20MappingCoordinator::refresh(const QString &reason)
{
    LogFields fields{{QStringLiteral("reason"), reason}, {QStringLiteral("selected"), boolText(m_selected)}};
    // Not selected, nothing is armed whatever the switches say.
    bool capsLock = false;
    bool optionReturn = false;
    if (m_selected) {
        const TriggerFlags flags = m_triggerFlags.current(m_settings);
        capsLock = flags.capsLockConversionEnabled;
        optionReturn = flags.optionReturnConversionEnabled;
        fields.append({{QStringLiteral("capsEnabled"), boolText(capsLock)},
                       {QStringLiteral("optionReturnEnabled"), boolText(optionReturn)}});
    }
    logs::capsLockF20Mapping().debug(QStringLiteral("mappingRefresh"), fields);
    if (wantsCapsTrigger(capsLock))
        installCapsTrigger();
    else
        uninstallCapsTrigger(std::chrono::milliseconds(0));
    // Where the keymap does not silence the key, it still toggles the latch:
    // it stays the application's key.
    const bool silenced = capsLock && m_keymap.capsKeySilenced().value_or(false);
    if (silenced && m_applyDeadline)
        logStatus(LogLevel::notice, QStringLiteral("keymapFollowed"), QStringLiteral("success"));
    awaitKeymap(m_mappingInstalled && !silenced && m_keymap.optionListApplier() == OptionListApplier::unknown);
    // The key is our trigger now and can no longer turn a latch that came on
    // meanwhile off (a press before the keymap followed, Shift+Shift, another
    // keyboard): where a client reaches it, it goes off here; elsewhere our
    // option stayed out (wantsCapsTrigger).
    if (silenced && capsLatchOn() && m_latch.reachable())
        releaseLatch();
    arm(TriggerKey::capsLock, silenced);
    arm(TriggerKey::optionReturn, optionReturn);
}

bool CapsLockF20MappingCoordinator::wantsCapsTrigger(bool capsSwitch)
{
    // Where a client reaches the latch, the install itself releases it.
    if (!capsSwitch || (capsLatchOn() && !m_latch.reachable()) || !optionListMayApply())
        return false;
    // Where GNOME's list may apply to nothing, a keymap that silences the key
    // already (the user's own setxkbmap) needs nothing of ours in that list,
    // and a keymap not read yet is waited for.
    return m_mappingInstalled || m_keymap.optionListApplier() != OptionListApplier::unknown
           || m_keymap.capsKeySilenced() == false;
}

bool CapsLockF20MappingCoordinator::optionListMayApply() const
{
    return !m_optionListNotApplied && m_keymap.optionListApplier() != OptionListApplier::nobody;
}

void CapsLockF20MappingCoordinator::awaitKeymap(bool waiting)
{
    if (waiting) {
        if (!m_applyDeadline)
            m_applyDeadline = m_scheduler.postAfter(kOptionListApplyDeadline, [this] { applyDeadlinePassed(); });
        return;
    }
    if (!m_applyDeadline)
        return;
    m_applyDeadline->cancel();
    m_applyDeadline.reset();
}

void CapsLockF20MappingCoordinator::applyDeadlinePassed()
{
    m_applyDeadline.reset();
    if (m_mappingInstalled && !m_keymap.capsKeySilenced().value_or(false)) {
        // Nothing applies GNOME's options in this session: the user's list
        // goes back, and stays so.
        m_optionListNotApplied = true;
        logStatus(LogLevel::notice, QStringLiteral("mappingInstall"), QStringLiteral("notApplied"));
    }
    refresh(QStringLiteral("keymap"));
}

bool CapsLockF20MappingCoordinator::capsLatchOn() const
{
    return m_latch.latched().value_or(m_capsLatchSeen);
}

bool CapsLockF20MappingCoordinator::releaseLatch()
{
    switch (m_latch.release()) {
    case CapsLockRelease::wasOff:
        break;
    case CapsLockRelease::released:
        logStatus(LogLevel::notice, QStringLiteral("alphaShiftReset"), QStringLiteral("success"));
        break;
    case CapsLockRelease::unsupported:
        logStatus(LogLevel::notice, QStringLiteral("alphaShiftReset"), QStringLiteral("unsupported"));
        break;
    case CapsLockRelease::failed:
        logStatus(LogLevel::error, QStringLiteral("alphaShiftReset"), QStringLiteral("failed"),
                  {{QStringLiteral("reason"), QStringLiteral("stateUnchanged")}});
        return false;
    }
    return true;
}

bool CapsLockF20MappingCoordinator::isArmed(TriggerKey key) const
{
    return key == TriggerKey::capsLock ? m_capsLockArmed : m_optionReturnArmed;
}

void CapsLockF20MappingCoordinator::installCapsTrigger()
{
    // An option list that cannot be read is never written back; the store
    // logs why.
    const std::expected<QStringList, KeyboardOptionError> current = m_options.options();
    if (!current)
        return;
    // The user's list now: what is there, less what our trigger changed if it
    // may be in place (the user may have edited the list since, or taken our
    // option out behind our back: their Caps option still comes back).
    const QStringList user = m_mappingInstalled ? capsTriggerRemoved(*current, m_userOptions) : *current;
    const QStringList installed = capsTriggerInstalled(user).options;
    if (installed == *current) {
        // In place already: the record changes only with the user's list (the
        // refresh at every activation reads no record).
        if (!std::exchange(m_mappingInstalled, true) || user != m_userOptions) {
            m_userOptions = user;
            saveRecord();
        }
        return;
    }

    // A latch left on could not be turned off again once the key is silent.
    if (!releaseLatch()) {
        // The user's own Caps option is back while ours cannot go in.
        uninstallCapsTrigger(std::chrono::milliseconds(0));
        logStatus(LogLevel::error, QStringLiteral("mappingInstall"), QStringLiteral("blocked"),
                  {{QStringLiteral("reason"), QStringLiteral("alphaShiftResetFailed")}});
        return;
    }

    // Recorded before our option goes in, so that a crash right after still
    // finds what to give back.
    m_userOptions = user;
    saveRecord();
    if (const auto written = m_options.setOptions(installed); !written) {
        logStatus(LogLevel::error, QStringLiteral("mappingInstall"), QStringLiteral("failed"),
                  {{QStringLiteral("reason"), rawValue(written.error())}});
        return;
    }
    m_mappingInstalled = true;
    m_recordTakenOver = false;
    logStatus(LogLevel::notice, QStringLiteral("mappingInstall"), QStringLiteral("success"),
              {{QStringLiteral("option"), kCapsTriggerOption}});
    awaitInstallSave();
}

void CapsLockF20MappingCoordinator::uninstallCapsTrigger(std::chrono::milliseconds wait)
{
    if (!m_mappingInstalled)
        return;
    // A put-back is written once: until the desktop has answered it, a look
    // only asks for that answer (a list changed meanwhile is someone's edit).
    if (m_awaitedWrite != AwaitedWrite::putBack) {
        // The process that left a record may have sent writes that have not
        // landed yet: the first put-back lands after.
        const std::expected<CapsTriggerRemoval, KeyboardOptionError> removed =
            removeCapsTrigger(m_options, m_userOptions, m_recordTakenOver);
        if (!removed) {
            const bool unread = removed.error() != KeyboardOptionError::notWritten;
            logRestoreFailed(unread ? QStringLiteral("read") : QStringLiteral("write"));
            return;
        }
        if (!removed->written) {
            stopSaveCheck();
            m_awaitedWrite = AwaitedWrite::none;
            putBackSaved(false);
            return;
        }
        m_recordTakenOver = false;
        m_putBack = removed->options;
        m_awaitedWrite = AwaitedWrite::putBack;
    }
    checkSave(wait);
}

void CapsLockF20MappingCoordinator::checkSave(std::chrono::milliseconds wait)
{
    const OptionListSave save = m_options.flush(wait);
    if (save == OptionListSave::unanswered && wait == std::chrono::milliseconds(0)) {
        if (!m_saveCheck)
            m_saveCheck = m_scheduler.postAfter(kSaveCheckInterval, [this] {
                m_saveCheck.reset();
                checkSave(std::chrono::milliseconds(0));
            });
        return;
    }
    stopSaveCheck();
    const AwaitedWrite write = std::exchange(m_awaitedWrite, AwaitedWrite::none);
    if (save == OptionListSave::saved) {
        if (write == AwaitedWrite::putBack)
            putBackSaved(true);
        else
            // An engine of ours that was ending meanwhile may have cleared
            // the record after its own put-back.
            saveRecord();
        return;
    }
    // Not saved (or not answered in the time a quit waits): the user's list
    // stays recorded, and a later refresh writes again.
    if (write == AwaitedWrite::putBack)
        logRestoreFailed(rawValue(save));
    else
        logStatus(LogLevel::error, QStringLiteral("mappingInstall"), QStringLiteral("failed"),
                  {{QStringLiteral("reason"), rawValue(save)}});
}

void CapsLockF20MappingCoordinator::putBackSaved(bool written)
{
    logStatus(LogLevel::notice, QStringLiteral("mappingRestore"), QStringLiteral("success"),
              {{QStringLiteral("written"), boolText(written)}});
    m_mappingInstalled = false;
    const QStringList user = m_userOptions;
    forget();
    if (written && capsTriggerBackSince(m_options, m_putBack) && !m_record.save(user))
        logRecordFailed(QStringLiteral("save"));
}

void CapsLockF20MappingCoordinator::awaitInstallSave()
{
    m_awaitedWrite = AwaitedWrite::install;
    checkSave(std::chrono::milliseconds(0));
}

void CapsLockF20MappingCoordinator::stopSaveCheck()
{
    if (m_saveCheck)
        std::exchange(m_saveCheck, std::nullopt)->cancel();
}

void CapsLockF20MappingCoordinator::saveRecord()
{
    if (m_record.load() == m_userOptions)
        return;
    if (!m_record.save(m_userOptions))
        logRecordFailed(QStringLiteral("save"));
}

void CapsLockF20MappingCoordinator::forget()
{
    m_userOptions.clear();
    if (m_record.load() && !m_record.clear())
        logRecordFailed(QStringLiteral("clear"));
}

void CapsLockF20MappingCoordinator::arm(TriggerKey key, bool armed)
{
    bool &current = key == TriggerKey::capsLock ? m_capsLockArmed : m_optionReturnArmed;
    if (std::exchange(current, armed) == armed)
        return;
    logStatus(LogLevel::notice, QStringLiteral("triggerArming"),
              armed ? QStringLiteral("armed") : QStringLiteral("disarmed"), {{QStringLiteral("key"), rawValue(key)}});
}

} // namespace quill
