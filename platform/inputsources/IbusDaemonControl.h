#pragma once

#include "platform/process/ProcessRunner.h"

#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace quill {

// Why a question to the daemon got no answer: nothing to ask (no address,
// nothing listening there, or not an IBus daemon), or a daemon that took the
// connection and stayed silent past the bound (stopped, hung, swamped).
enum class IbusDaemonFailure { notRunning, notAnswering };

template<class T>
using IbusDaemonAnswer = std::expected<T, IbusDaemonFailure>;

// The user's IBus daemon: the engines it lists, the engine it runs, and what
// makes it read its component folders again. Every query asks the daemon
// afresh; nothing is kept. Queries are asynchronous and each ends within a
// bound, whatever the daemon does: none of them holds the main thread.
class IbusDaemonControl {
public:
    virtual ~IbusDaemonControl() = default;

    // Those of `names` the daemon lists. Asked by name: the daemon's whole
    // list (every keyboard layout) takes it tens of milliseconds to send.
    virtual QCoro::Task<IbusDaemonAnswer<QStringList>> listedEngines(QStringList names) = 0;
    // The engine the daemon runs for every input context; none when no daemon
    // answers or it runs none.
    virtual QCoro::Task<std::optional<QString>> globalEngine() = 0;
    // False when no daemon answers or it refuses the engine.
    virtual QCoro::Task<bool> setGlobalEngine(QString engine) = 0;

    // Rewrites the user's registry cache from the component folders of
    // `componentPath` (none: the daemon's default folder).
    virtual QFuture<ProcessResult> writeUserCache(std::optional<QString> componentPath) = 0;
    // Restarts the daemon (through systemd when it runs under it), which ends
    // every engine process it started.
    virtual QFuture<ProcessResult> restart() = 0;
    // The component folders an administrator's system registry cache lists,
    // when the daemon would read that cache instead of the user's (it exists
    // and is current); none when it would not.
    virtual std::optional<QStringList> systemCacheFolders() = 0;
};

} // namespace quill
