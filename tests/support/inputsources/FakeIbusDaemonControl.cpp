#include "tests/support/inputsources/FakeIbusDaemonControl.h"

#include "tests/support/inputsources/AnsweredNames.h"

namespace quill::test {

std::optional<QStringList> FakeIbusDaemonControl::listedEngines(const QStringList &names)
{
    ++queries;
    if (m_pending) {
        if (m_pendingChecks > 0) {
            --m_pendingChecks;
            return engines ? std::optional(QStringList()) : std::nullopt;
        }
        engines = std::exchange(m_pending, std::nullopt);
    }
    if (!engines)
        return std::nullopt;
    QStringList listed = *engines;
    listed.removeIf([&names](const QString &engine) { return !names.contains(engine); });
    return answeredNames(listed);
}

std::optional<QString> FakeIbusDaemonControl::globalEngine()
{
    return engines ? answeredName(global) : std::nullopt;
}

bool FakeIbusDaemonControl::setGlobalEngine(const QString &engine)
{
    calls.append(QStringLiteral("setGlobalEngine ") + engine);
    if (!engines || refuseSelection || !engines->contains(engine))
        return false;
    if (selectionSticks)
        global = engine;
    return true;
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
        if (onRestart)
            onRestart();
    }
    return QtFuture::makeReadyFuture(restartResult);
}

} // namespace quill::test
