#pragma once

#include "platform/inputsources/IbusDaemonControl.h"
#include "platform/inputsources/ibus/IbusConnector.h"
#include "platform/process/ProcessRunner.h"

#include <chrono>

namespace quill {

// The daemon through its D-Bus interface (at the address libibus's clients
// find: IBUS_ADDRESS, else the session's address file, `IbusAddressFile`;
// over IbusConnector, a connection per query) and through the `ibus` tool.
// libibus is opened at the first query, not linked: a program that makes one
// of these at its start (the settings application) loads it only when it
// asks the daemon. Without it every query answers as if no daemon ran, and
// the failure is logged once.
class LibIbusDaemonControl final : public IbusDaemonControl {
public:
    struct Options {
        QString ibusProgram = QStringLiteral("ibus");
        // The library opened at the first query; none: the libibus this was
        // built against, as the dynamic loader finds it.
        std::optional<QString> library = std::nullopt;
        // The system registry cache; none: the one libibus was built with.
        std::optional<QString> systemCacheFile;
        // The longest a query waits for each of the daemon's answers (its
        // connection's, its call's) before it counts as not answering.
        std::chrono::milliseconds callTimeout = IbusConnector::kAnswerBound;
    };

    explicit LibIbusDaemonControl(ProcessRunner &processes) : LibIbusDaemonControl(processes, Options{}) {}
    LibIbusDaemonControl(ProcessRunner &processes, Options options);

    QCoro::Task<IbusDaemonAnswer<QStringList>> listedEngines(QStringList names) override;
    QCoro::Task<std::optional<QString>> globalEngine() override;
    QCoro::Task<bool> setGlobalEngine(QString engine) override;
    QFuture<ProcessResult> writeUserCache(std::optional<QString> componentPath) override;
    QFuture<ProcessResult> restart() override;
    std::optional<QStringList> systemCacheFolders() override;

private:
    ProcessRunner &m_processes;
    Options m_options;
};

} // namespace quill
