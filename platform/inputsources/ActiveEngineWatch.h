#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quill {

// The engine the session's IBus daemon runs for the focused input context
// (its global engine): the one a key typed now goes to. The desktop switches
// it as the user switches input sources (GNOME Shell, IBus's panel), and the
// daemon announces each switch. Main thread.
class ActiveEngineWatch {
public:
    virtual ~ActiveEngineWatch() = default;

    // As last told: empty while the daemon runs no engine; none while no
    // daemon answers, or before it told.
    virtual std::optional<QString> engine() = 0;
    // Calls `changed` at each switch, and when the daemon ends or a new one
    // answers, while `context` lives.
    virtual void onChanged(QObject *context, std::function<void()> changed) = 0;
};

} // namespace quill
