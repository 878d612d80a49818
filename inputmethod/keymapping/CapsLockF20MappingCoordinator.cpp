#include "CapsLockF20MappingCoordinator.h"

#include "platform/keyboard/CapsLockOptions.h"
#include "platform/log/Loggers.h"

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
{
    m_settingsObservation =
        notifications.observe(kSettingsDidChangeNotificationName, [this] { m_settingsRefresh.request(); });
}

CapsLockF20MappingCoordinator::~CapsLockF20MappingCoordinator()
{
    m_keymapCheck.cancel();
}

void CapsLockF20MappingCoordinator::start()
{
    // Our option may still be in place from a run that never gave it back.
    if (const std::optional<QStringList> recorded = m_record.load()) {
        m_mappingInstalled = true;
        m_displacedCapsOptions = *recorded;
        logStatus(LogLevel::notice, QStringLiteral("mappingRecovered"), QStringLiteral("recorded"),
                  {{QStringLiteral("displaced"), QString::number(recorded->size())}});
    }
    refresh(QStringLiteral("launch"));
}

void CapsLockF20MappingCoordinator::terminate()
{
    uninstallCapsTrigger(true);
    stopKeymapChecks();
    arm(TriggerKey::capsLock, false);
    arm(TriggerKey::optionReturn, false);
}

void CapsLockF20MappingCoordinator::selectedInputSourceDidChange(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    refresh(QStringLiteral("inputSource"));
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
    if (capsLock && optionListMayApply())
        installCapsTrigger();
    else
        uninstallCapsTrigger(true);
    // Where the keymap does not silence the key, it still toggles the latch:
    // it stays the application's key.
    const bool silenced = capsLock && m_keymap.capsKeySilenced();
    if (m_mappingInstalled && !silenced)
        checkKeymapLater();
    else
        stopKeymapChecks();
    arm(TriggerKey::capsLock, silenced);
    arm(TriggerKey::optionReturn, optionReturn);
}

bool CapsLockF20MappingCoordinator::optionListMayApply() const
{
    return !m_optionListNotApplied && m_keymap.optionListApplier() != OptionListApplier::nobody;
}

void CapsLockF20MappingCoordinator::checkKeymapLater()
{
    if (m_keymapCheckDue || m_keymapChecksDone >= kKeymapChecks.size())
        return;
    m_keymapCheckDue = true;
    m_keymapCheck = m_scheduler.postAfter(kKeymapChecks[m_keymapChecksDone], [this] { keymapCheckDue(); });
}

void CapsLockF20MappingCoordinator::stopKeymapChecks()
{
    if (m_keymapChecksDone > 0 || m_keymapCheckDue) {
        std::chrono::milliseconds waited{0};
        for (std::size_t i = 0; i < m_keymapChecksDone; ++i)
            waited += kKeymapChecks[i];
        if (m_mappingInstalled)
            logStatus(LogLevel::notice, QStringLiteral("keymapFollowed"), QStringLiteral("success"),
                      {{QStringLiteral("waitedMs"), QString::number(waited.count())}});
    }
    m_keymapCheck.cancel();
    m_keymapCheckDue = false;
    m_keymapChecksDone = 0;
}

void CapsLockF20MappingCoordinator::keymapCheckDue()
{
    m_keymapCheckDue = false;
    ++m_keymapChecksDone;
    // Under GNOME Shell a slow start is no reason to give up: a later
    // refresh looks again.
    if (m_keymapChecksDone == kKeymapChecks.size() && m_mappingInstalled
        && m_keymap.optionListApplier() == OptionListApplier::unknown && !m_keymap.capsKeySilenced()) {
        // Nothing applies GNOME's options in this session: the user's list
        // goes back as it was, in its order too where nobody changed it
        // since our write (else as any restore), and stays so.
        m_optionListNotApplied = true;
        logStatus(LogLevel::notice, QStringLiteral("mappingInstall"), QStringLiteral("notApplied"));
        if (m_lastWrite && m_options.options() == m_lastWrite->second && m_options.setOptions(m_lastWrite->first)) {
            m_mappingInstalled = false;
            forget();
        }
    }
    refresh(QStringLiteral("keymap"));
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
    const CapsTriggerInstall install = capsTriggerInstalled(*current);
    // Only a list that held Caps options replaces the remembered one: our
    // option may have been taken out behind our back, and the user's own
    // setting must survive that.
    if (!install.displaced.isEmpty())
        m_displacedCapsOptions = install.displaced;
    if (install.options == *current) {
        if (!std::exchange(m_mappingInstalled, true))
            saveRecord();
        return;
    }

    // A latch left on could not be turned off again once the key is silent.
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
        // The user's own Caps option is back while ours cannot go in.
        restoreCapsOptions();
        m_mappingInstalled = false;
        logStatus(LogLevel::error, QStringLiteral("mappingInstall"), QStringLiteral("blocked"),
                  {{QStringLiteral("reason"), QStringLiteral("alphaShiftResetFailed")}});
        return;
    }

    // Recorded before our option goes in, so that a crash right after still
    // finds what to give back.
    saveRecord();
    if (const auto written = m_options.setOptions(install.options); !written) {
        logStatus(LogLevel::error, QStringLiteral("mappingInstall"), QStringLiteral("failed"),
                  {{QStringLiteral("reason"), rawValue(written.error())}});
        return;
    }
    m_mappingInstalled = true;
    m_lastWrite = {*current, install.options};
    logStatus(LogLevel::notice, QStringLiteral("mappingInstall"), QStringLiteral("success"),
              {{QStringLiteral("option"), kCapsTriggerOption}});
}

void CapsLockF20MappingCoordinator::uninstallCapsTrigger(bool restore)
{
    if (restore && m_mappingInstalled)
        restoreCapsOptions();
    m_mappingInstalled = false;
}

void CapsLockF20MappingCoordinator::restoreCapsOptions()
{
    const std::expected<bool, KeyboardOptionError> removed = removeCapsTrigger(m_options, m_displacedCapsOptions);
    if (!removed) {
        // The remembered options stay, in memory and on disk, for a later attempt.
        const bool unread = removed.error() != KeyboardOptionError::notWritten;
        logStatus(LogLevel::error, QStringLiteral("mappingRestore"), QStringLiteral("failed"),
                  {{QStringLiteral("reason"), unread ? QStringLiteral("read") : QStringLiteral("write")}});
        return;
    }
    logStatus(LogLevel::notice, QStringLiteral("mappingRestore"), QStringLiteral("success"),
              {{QStringLiteral("written"), boolText(*removed)}});
    forget();
}

void CapsLockF20MappingCoordinator::saveRecord()
{
    if (m_record.load() == m_displacedCapsOptions)
        return;
    if (!m_record.save(m_displacedCapsOptions))
        logStatus(LogLevel::error, QStringLiteral("capsOptionRecord"), QStringLiteral("failed"),
                  {{QStringLiteral("operation"), QStringLiteral("save")}});
}

void CapsLockF20MappingCoordinator::forget()
{
    m_displacedCapsOptions.clear();
    if (m_record.load() && !m_record.clear())
        logStatus(LogLevel::error, QStringLiteral("capsOptionRecord"), QStringLiteral("failed"),
                  {{QStringLiteral("operation"), QStringLiteral("clear")}});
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
