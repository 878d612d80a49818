/*
 * Plays the daemon from the public members a test sets, recording each command before deciding
 * whether it fails. A successful restart parks the next engine list in m_pending, and only
 * listedEngines moves it on into engines, so a restart completes through queries and not through
 * time.
 */
#include "tests/support/inputsources/FakeIbusDaemonControl.h"

#include "tests/support/inputsources/AnsweredNames.h"

namespace quill::test {

QCoro::Task<IbusDaemonAnswer<QStringList>> FakeIbusDaemonControl::listedEngines(QStringList names)
{
    ++queries;
    if (m_pending) {
        // With checksUntilListed at 2, the first two queries after a restart answer an empty list
        // and the third makes the parked list current.
        if (m_pendingChecks > 0) {
            --m_pendingChecks;
            if (!engines)
                co_return std::unexpected(unanswered);
            co_return QStringList();
        }
        engines = std::exchange(m_pending, std::nullopt);
    }
    if (!engines)
        co_return std::unexpected(unanswered);
    QStringList listed = *engines;
    listed.removeIf([&names](const QString &engine) { return !names.contains(engine); });
    co_return *answeredNames(listed);
}

QCoro::Task<std::optional<QString>> FakeIbusDaemonControl::globalEngine()
{
    if (!engines)
        co_return std::nullopt;
    co_return answeredName(global);
}

QCoro::Task<bool> FakeIbusDaemonControl::setGlobalEngine(QString engine)
{
    calls.append(QStringLiteral("setGlobalEngine ") + engine);
    // Looks in engines, not in m_pending: an engine that only the restart adds is refused until
    // listedEngines has taken the new list over.
    if (!engines || refuseSelection || !engines->contains(engine))
        co_return false;
    if (selectionSticks) {
        global = engine;
        if (onSelected)
            onSelected(engine);
    }
    // A late answer is false although global may have changed; without selectionSticks it can be
    // true although global has not.
    co_return !answersSelectionLate;
}

QFuture<ProcessResult> FakeIbusDaemonControl::writeUserCache(std::optional<QString> componentPath)
{
    calls.append(QStringLiteral("writeUserCache ") + componentPath.value_or(QStringLiteral("unset")));
    cachedComponentPath = componentPath;
    return QtFuture::makeReadyFuture(writeCacheResult);
}

QFuture<ProcessResult> FakeIbusDaemonControl::restart()
{
    calls.append(QStringLiteral("restart"));
    if (restartResult.succeeded() && engines) {
        // The restart ends the running engine; the new daemon runs none yet.
        global.reset();
        m_pending = enginesAfterRestart.value_or(*engines);
        m_pendingChecks = checksUntilListed;
        if (!comesBackAfterRestart) {
            engines.reset();
            m_pending.reset();
        }
        // Runs last, so the hook can still override the state set above.
        if (onRestart)
            onRestart();
    }
    return QtFuture::makeReadyFuture(restartResult);
}

} // namespace quill::test
