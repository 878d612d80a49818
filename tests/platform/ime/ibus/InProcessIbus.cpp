#include "InProcessIbus.h"

#include "platform/ime/ibus/InputMethodServer.h"
#include "tests/support/http/RunTask.h"

#include <gtest/gtest.h>

namespace quill::test {

namespace {

constexpr char kComponentName[] = "com.halvoric.inputmethod.Quillvane.test";

class Environment final : public ::testing::Environment {
public:
    void TearDown() override { InProcessIbus::instance().shutDown(); }
};

[[maybe_unused]] const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

} // namespace

bool RecordingController::handleEvent(const InputEvent &event)
{
    if (event.kind == InputEventKind::pointerDown)
        m_log->append(QStringLiteral("pointerDown"));
    else
        m_log->append(QStringLiteral("key %1 flags=0x%2 chars=%3%4")
                          .arg(event.keyCode)
                          .arg(event.modifierFlags, 0, 16)
                          .arg(event.characters, event.isRepeat ? QStringLiteral(" repeat") : QString()));
    return m_answer && m_answer(event);
}

InProcessIbus &InProcessIbus::instance()
{
    static InProcessIbus ibus;
    return ibus;
}

InProcessIbus::InProcessIbus()
{
    ensureCoreApplication();
    // The component's program never runs: this process owns the name before
    // the daemon would need to start it.
    m_daemon = std::make_unique<PrivateIbusDaemon>(QList<PrivateIbusDaemon::Component>{
        {QString::fromLatin1(kComponentName), QString::fromLatin1(InputMethodServer::kEngineName), QStringLiteral("/bin/false")}});
    if (!start())
        ADD_FAILURE() << "no private IBus daemon: " << m_daemon->log().toStdString();
}

bool InProcessIbus::start()
{
    if (!m_daemon->start())
        return false;
    m_daemon->exportAddress();
    // As the program does: the connection comes up while the rest is made
    // (the harness engine of the end-to-end tests connects at its start).
    InputMethodDaemonConnection early = InputMethodDaemonConnection::begin();
    m_server = std::make_unique<InputMethodServer>(m_clock, [this](TextClient &client) -> std::unique_ptr<InputController> {
        m_lastClient = &client;
        m_clients.insert(client.identity().value, &client);
        return m_factory ? m_factory(client) : nullptr;
    });
    m_connection = m_daemon->connect();
    if (!m_connection || !m_server->start(QString::fromLatin1(kComponentName), std::move(early)))
        return false;
    // The first engine of a process hears of the focused context without its
    // name; selecting the engine on a context of its own keeps that out of
    // the tests, which all see named contexts.
    IbusTestClient bootstrap(m_connection, QStringLiteral("bootstrap"));
    bootstrap.focusIn();
    const bool selected = bootstrap.selectEngine(QString::fromLatin1(InputMethodServer::kEngineName))
                          && waitFor([&bootstrap] { return bootstrap.engineAskedForText(); });
    bootstrap.focusOut();
    return selected;
}

InProcessIbus::Application InProcessIbus::openApplication(const QString &clientName)
{
    Application application;
    if (!m_connection)
        return application;
    application.context = std::make_unique<IbusTestClient>(m_connection, clientName);
    m_lastClient = nullptr;
    application.context->focusIn();
    const QString path = application.context->path();
    IbusTestClient &context = *application.context;
    if (waitFor([&] { return m_lastClient && m_lastClient->identity().value == path && context.engineAskedForText(); }))
        application.client = m_lastClient;
    return application;
}

bool InProcessIbus::waitFor(const std::function<bool()> &done)
{
    return spinUntil([&] {
        m_clock.runDue();
        return done();
    });
}

void InProcessIbus::shutDown()
{
    m_server.reset();
    if (m_connection)
        g_object_unref(std::exchange(m_connection, nullptr));
    if (m_daemon && !m_daemon->stop())
        ADD_FAILURE() << "processes of the private IBus daemon were left behind";
}

} // namespace quill::test
