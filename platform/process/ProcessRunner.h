#pragma once

#include "platform/clock/Scheduler.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace quill {

// One run of a command-line tool: a program and its arguments as a list
// (never through a shell), changes to this process's environment, and a
// time-out after which the tool is killed.
struct ProcessRequest {
    QString program;
    QStringList arguments;
    // A value sets the variable, none removes it; everything else is inherited.
    QList<QPair<QString, std::optional<QString>>> environment;
    std::chrono::milliseconds timeout{20'000};

    bool operator==(const ProcessRequest &) const = default;
};

struct ProcessResult {
    enum class Outcome { exited, failedToStart, crashed, timedOut };

    // Kept of what the tool wrote (standard output and error, interleaved);
    // more is read and dropped, so the tool never blocks on a full pipe.
    static constexpr qsizetype kMaxOutput = 64 * 1024;

    Outcome outcome = Outcome::failedToStart;
    int exitStatus = -1;
    QByteArray output;

    bool succeeded() const { return outcome == Outcome::exited && exitStatus == 0; }
    // "exited 1", "failedToStart", ... for log lines and error texts.
    QString summary() const;
    bool operator==(const ProcessResult &) const = default;
};

// Runs tools without blocking the main thread: the result arrives through
// the event loop once the tool has ended.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    virtual QFuture<ProcessResult> run(ProcessRequest request) = 0;
};

// QProcess on the main thread's event loop; the time-out waits on the scheduler.
class QtProcessRunner final : public ProcessRunner {
public:
    explicit QtProcessRunner(Scheduler &scheduler) : m_scheduler(scheduler) {}
    QFuture<ProcessResult> run(ProcessRequest request) override;

private:
    Scheduler &m_scheduler;
};

} // namespace quill
