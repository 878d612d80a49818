/*
 * Hands the user's keyboard options back from a process separate from the engine. One side spawns
 * its own executable with the ending signals blocked; the spawned side unblocks them, takes the
 * recorded list, removes the caps trigger from the desktop's options and waits for the save. The
 * record is cleared only after that save, so a failed removal or save is logged and leaves it in
 * place.
 */
#include "inputmethod/KeyboardGiveBack.h"

#include "platform/keyboard/CapsLockOptions.h"
#include "platform/keyboard/CapsOptionRecord.h"
#include "platform/keyboard/GnomeKeyboardOptionStore.h"
#include "platform/log/Loggers.h"
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "platform/process/EndSignals.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <csignal>
#include <pthread.h>
#include <spawn.h>
#include <unistd.h>

namespace quill {

namespace {

// Shared by both sides, so the child unblocks exactly the signals the spawn blocked.
sigset_t endingSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&signals, signal);
    return signals;
}

void logRestore(LogLevel level, const QString &status, const LogFields &more)
{
    logs::capsLockF20Mapping().log(level, QStringLiteral("mappingRestore"),
                                   LogFields{{QStringLiteral("status"), status}} + more);
}

int restoreFailed(const QString &reason)
{
    logRestore(LogLevel::error, QStringLiteral("failed"), {{QStringLiteral("reason"), reason}});
    return 1;
}

} // namespace

bool startGivingKeyboardBack()
{
    char *arguments[] = {const_cast<char *>("QuillvaneInputMethod"), const_cast<char *>(kGiveKeyboardBack), nullptr};
    // The ending session's signals wait until it takes them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    const sigset_t ending = endingSignals();
    posix_spawnattr_setsigmask(&attributes, &ending);
    // Without this flag the mask set above is ignored and the child inherits the caller's.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    // The running program's own file, even where an update replaced it.
    const bool started = posix_spawn(&pid, "/proc/self/exe", nullptr, &attributes, arguments, environ) == 0;
    posix_spawnattr_destroy(&attributes);
    // True means launched, no more: nothing here waits for the child or reads its exit status.
    return started;
}

int giveKeyboardBack(int argc, char *argv[], std::shared_ptr<LogSink> logSink)
{
    const QCoreApplication application(argc, argv);
    setLogSink(std::move(logSink));
    // Runs on every return, after the objects declared below it are destroyed and while the
    // application object still exists.
    const auto logWritten = qScopeGuard([] { setLogSink(nullptr); });
    const EndSignals endSignals;
    const sigset_t ending = endingSignals();
    // Must follow the construction of EndSignals: a signal pending since the spawn is delivered as
    // soon as it is unblocked.
    pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);

    SqlitePreferenceSuites suites(SqlitePreferenceSuites::defaultFolder(), kInputMethodSuiteName);
    CapsOptionRecord record(suites);
    const std::optional<QStringList> user = record.load();
    if (!user)
        return 0;
    GnomeKeyboardOptionStore store;
    // Written even when the list reads as wanted: the ended engine may have
    // sent writes that have not landed yet, and this one lands after them.
    const auto removed = removeCapsTrigger(store, *user, true);
    if (!removed)
        return restoreFailed(removed.error() == KeyboardOptionError::notWritten ? QStringLiteral("write")
                                                                                 : QStringLiteral("read"));
    if (const OptionListSave save = store.flush(kOptionListSaveWait); save != OptionListSave::saved)
        return restoreFailed(rawValue(save));
    logRestore(LogLevel::notice, QStringLiteral("success"), {{QStringLiteral("written"), QStringLiteral("true")}});
    // When the trigger is reported back since the list just written, the record is kept, and the
    // exit status is still 0.
    if (!capsTriggerBackSince(store, removed->options))
        record.clear();
    return 0;
}

} // namespace quill
