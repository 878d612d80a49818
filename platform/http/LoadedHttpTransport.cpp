#include "LoadedHttpTransport.h"

#include "platform/http/HttpTransportModule.h"
#include "platform/log/Loggers.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <dlfcn.h>

#include <coroutine>
#include <thread>
#include <vector>

namespace quill {

namespace {

constexpr char kModuleFileName[] = "QuillvaneHttpTransport.so";

// What the worker thread found: the module's entry point, or why not.
struct Opened {
    HttpTransportModuleCreate *create = nullptr;
    QString failure;
};

Opened openModule(const QByteArray &path)
{
    // Kept for the life of the process: its code runs until the end.
    void *handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return {nullptr, QString::fromLocal8Bit(dlerror())};
    auto *version = reinterpret_cast<HttpTransportModuleVersion *>(dlsym(handle, kHttpTransportModuleVersionSymbol));
    auto *create = reinterpret_cast<HttpTransportModuleCreate *>(dlsym(handle, kHttpTransportModuleCreateSymbol));
    if (!version || !create)
        return {nullptr, QStringLiteral("not an HTTP transport module")};
    if (version() != HttpTransportModuleArguments::kVersion)
        return {nullptr, QStringLiteral("module of another version (%1)").arg(version())};
    return {create, {}};
}

// The module keeps its own copy of the logging code: its lines come back
// here, to whatever sink the program logs to.
class ProgramLogSink final : public LogSink {
public:
    void write(const LogRecord &record) override
    {
        Logger(record.subsystem, record.category).log(record.level, record.event, record.fields);
    }
};

} // namespace

struct LoadedHttpTransport::State {
    enum class Phase { idle, loading, done };

    QString modulePath;
    QString extraCaFile;
    Phase phase = Phase::idle;
    std::thread worker;
    // Once done: the transport, or why there is none.
    std::unique_ptr<HttpTransport> transport;
    HttpError failure;
    std::vector<std::coroutine_handle<>> waiters;

    // On the main thread, once the worker is through.
    void finish(const Opened &opened)
    {
        if (phase != Phase::loading)
            return;
        if (opened.create) {
            const HttpTransportModuleArguments arguments{std::make_shared<ProgramLogSink>(), extraCaFile};
            transport.reset(opened.create(arguments));
            logs::network().info(QStringLiteral("httpModuleLoaded"));
        } else {
            failure = HttpError{HttpErrorKind::other, QStringLiteral("HTTP module not loaded: ") + opened.failure};
            logs::network().log(LogLevel::fault, QStringLiteral("httpModuleNotLoaded"),
                                {{QStringLiteral("module"), modulePath}, {QStringLiteral("reason"), opened.failure}});
        }
        end();
    }
    // Requests from now on get `failure` (the transport is gone or never came).
    void close(HttpError why)
    {
        transport.reset();
        failure = std::move(why);
        end();
    }
    void end()
    {
        phase = Phase::done;
        // Taken out first: a resumed request may send another.
        std::vector<std::coroutine_handle<>> resumed = std::move(waiters);
        waiters.clear();
        for (std::coroutine_handle<> waiter : resumed)
            waiter.resume();
    }
};

namespace {

using State = LoadedHttpTransport::State;

class LoadAwaiter {
public:
    explicit LoadAwaiter(State &state) : m_state(state) {}
    bool await_ready() const noexcept { return m_state.phase == State::Phase::done; }
    void await_suspend(std::coroutine_handle<> waiter) { m_state.waiters.push_back(waiter); }
    void await_resume() const noexcept {}

private:
    State &m_state;
};

void beginLoading(const std::shared_ptr<State> &state)
{
    if (state->phase != State::Phase::idle)
        return;
    state->phase = State::Phase::loading;
    const std::weak_ptr<State> weak = state;
    const QByteArray path = QFile::encodeName(state->modulePath);
    state->worker = std::thread([weak, path] {
        const Opened opened = openModule(path);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, opened] {
                if (const std::shared_ptr<State> state = weak.lock())
                    state->finish(opened);
            },
            Qt::QueuedConnection);
    });
}

QCoro::Task<HttpResult> sendTask(std::shared_ptr<State> state, HttpRequest request, CancellationToken cancellation)
{
    beginLoading(state);
    LoadAwaiter loaded(*state);
    co_await loaded;
    if (!state->transport) {
        HttpResult failed{std::unexpected(state->failure), {}};
        co_return failed;
    }
    HttpResult result = co_await state->transport->send(std::move(request), std::move(cancellation));
    co_return result;
}

} // namespace

LoadedHttpTransport::LoadedHttpTransport(QString modulePath, QString extraCaFile)
    : m_state(std::make_shared<State>())
{
    m_state->modulePath = std::move(modulePath);
    m_state->extraCaFile = std::move(extraCaFile);
}

LoadedHttpTransport::~LoadedHttpTransport()
{
    if (m_state->worker.joinable())
        m_state->worker.join();
    // Requests still waiting for the module end as cancelled, like those
    // under way.
    m_state->close(HttpError{HttpErrorKind::cancelled, QStringLiteral("transport closed")});
}

QString LoadedHttpTransport::besideProgram()
{
    return inFolder(QCoreApplication::applicationDirPath());
}

QString LoadedHttpTransport::inFolder(const QString &folder)
{
    return folder + u'/' + QLatin1StringView(kModuleFileName);
}

void LoadedHttpTransport::startLoading()
{
    beginLoading(m_state);
}

QCoro::Task<HttpResult> LoadedHttpTransport::send(HttpRequest request, CancellationToken cancellation)
{
    return sendTask(m_state, std::move(request), std::move(cancellation));
}

} // namespace quill
