#pragma once

#include "platform/inputsources/IbusDaemonControl.h"

#include <QStringList>

#include <functional>

#include <optional>

namespace quill::test {

// A daemon in memory, which answers at once. It lists `engines` (none: no
// daemon answers, as `unanswered` says), of which a query by names answers
// those asked for; a
// restart makes it list `enginesAfterRestart` (none: keep the list), but only
// after `checksUntilListed` further queries, as a real daemon needs a moment.
// Every command is recorded in `calls`.
class FakeIbusDaemonControl final : public IbusDaemonControl {
public:
    QCoro::Task<IbusDaemonAnswer<QStringList>> listedEngines(QStringList names) override;
    QCoro::Task<std::optional<QString>> globalEngine() override;
    QCoro::Task<bool> setGlobalEngine(QString engine) override;
    QFuture<ProcessResult> writeUserCache(std::optional<QString> componentPath) override;
    QFuture<ProcessResult> restart() override;
    std::optional<QStringList> systemCacheFolders() override { return systemCache; }

    std::optional<QStringList> engines;
    IbusDaemonFailure unanswered = IbusDaemonFailure::notRunning;
    std::optional<QStringList> enginesAfterRestart;
    int checksUntilListed = 0;
    // False: after a restart no daemon answers any more.
    bool comesBackAfterRestart = true;
    std::optional<QString> global;
    // Whether SetGlobalEngine is refused, and whether the daemon then still
    // runs the old engine (`selectionSticks` false: it keeps the old one).
    bool refuseSelection = false;
    bool selectionSticks = true;
    // SetGlobalEngine runs past its bound (the engine's process starts
    // slowly), although the daemon takes the engine.
    bool answersSelectionLate = false;
    std::optional<QStringList> systemCache;
    ProcessResult writeCacheResult{ProcessResult::Outcome::exited, 0, {}};
    ProcessResult restartResult{ProcessResult::Outcome::exited, 0, {}};
    // Told each engine a selection makes the daemon's (its announcement).
    std::function<void(const QString &)> onSelected;
    // Runs inside a successful restart (what else the restart changes).
    std::function<void()> onRestart;

    // "restart", "writeUserCache <path or unset>", "setGlobalEngine <name>"
    QStringList calls;
    // The component path of the last cache written.
    std::optional<std::optional<QString>> cachedComponentPath;
    int queries = 0;

private:
    std::optional<QStringList> m_pending;
    int m_pendingChecks = 0;
};

} // namespace quill::test
