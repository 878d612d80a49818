/*
 * Runs a command-line tool through QProcess and delivers its outcome and output as a future. Each
 * run has one shared state, held by the signal handlers on its QProcess; the time-out sees it only
 * weakly. Output is gathered as it arrives, and the first handler to settle the state fulfils the
 * promise. A time-out only marks the run and kills the tool, so its result still comes through the
 * `finished` handler.
 */
#include "platform/process/ProcessRunner.h"

#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPromise>

#include <memory>

namespace quill {

QString ProcessResult::summary() const
{
    switch (outcome) {
    case Outcome::exited:
        return QStringLiteral("exited %1").arg(exitStatus);
    case Outcome::failedToStart:
        return QStringLiteral("failedToStart");
    case Outcome::crashed:
        return QStringLiteral("crashed");
    case Outcome::timedOut:
        return QStringLiteral("timedOut");
    }
    return {};
}

namespace {

// What the signal handlers of one run share: whichever of end, failed start
// or time-out comes first settles the promise.
struct RunState {
    QPromise<ProcessResult> promise;
    ProcessResult result;
    ScheduledWork timeout;
    bool settled = false;
    bool timedOut = false;

    // Reads all there is even when the kept output is full. With 65,000 bytes kept and 1,000
    // arriving, the first 536 are added and the rest dropped.
    void drain(QProcess &process)
    {
        const QByteArray chunk = process.readAll();
        const qsizetype room = ProcessResult::kMaxOutput - result.output.size();
        if (room > 0)
            result.output.append(chunk.left(room));
    }

    void settle(ProcessResult::Outcome outcome, int exitStatus)
    {
        if (settled)
            return;
        settled = true;
        timeout.cancel();
        result.outcome = outcome;
        result.exitStatus = exitStatus;
        promise.addResult(result);
        promise.finish();
    }
};

QProcessEnvironment environmentFor(const ProcessRequest &request)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Applied in list order, so the later of two entries for one name wins.
    for (const auto &[name, value] : request.environment) {
        if (value)
            environment.insert(name, *value);
        else
            environment.remove(name);
    }
    return environment;
}

} // namespace

QFuture<ProcessResult> QtProcessRunner::run(ProcessRequest request)
{
    auto state = std::make_shared<RunState>();
    state->promise.start();
    QFuture<ProcessResult> future = state->promise.future();

    // Deleted once it has ended (or never started); its connections hold the state.
    auto *process = new QProcess;
    process->setProgram(request.program);
    process->setArguments(request.arguments);
    process->setProcessEnvironment(environmentFor(request));
    process->setProcessChannelMode(QProcess::MergedChannels);
    // A tool that reads its standard input gets end of file at once instead of waiting.
    process->setStandardInputFile(QProcess::nullDevice());

    QObject::connect(process, &QProcess::readyRead, process, [state, process] { state->drain(*process); });
    QObject::connect(process, &QProcess::finished, process, [state, process](int exitCode, QProcess::ExitStatus status) {
        // Takes what is still buffered before settling, since `settle` copies the result into the
        // promise.
        state->drain(*process);
        // Asked before the exit status, because a killed tool would otherwise count as crashed.
        if (state->timedOut)
            state->settle(ProcessResult::Outcome::timedOut, -1);
        else if (status == QProcess::CrashExit)
            state->settle(ProcessResult::Outcome::crashed, -1);
        else
            state->settle(ProcessResult::Outcome::exited, exitCode);
        // Deferred, as the process is still emitting the signal being handled.
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [state, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash also ends in `finished`
        state->settle(ProcessResult::Outcome::failedToStart, -1);
        process->deleteLater();
    });
    QPointer<QProcess> guard(process);
    // The state owns the time-out, so a strong reference here would have the two hold each other.
    std::weak_ptr<RunState> weak = state;
    state->timeout = m_scheduler.postAfter(request.timeout, [weak, guard] {
        const auto s = weak.lock();
        if (!s || s->settled || !guard)
            return;
        // `finished` follows the kill and reports the time-out.
        s->timedOut = true;
        guard->kill();
    });
    // Comes last: a failed start may be reported from within this call, and the handlers and the
    // time-out to cancel must be in place.
    process->start();
    return future;
}

} // namespace quill
