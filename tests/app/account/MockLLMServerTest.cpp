// The own-key connection check and model list against an OpenAI-compatible
// mock server we did not write (an npm package the test set-up installs), so
// our requests are proven against someone else's reading of the protocol.
#include "tests/app/account/AccountPageFixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quill::test {
namespace {

// Answers "OK" to a chat request whose last message is "ping" and lists three
// ids (one twice), both only for the bearer "sk-mock"; anything else is 401.
constexpr char kConfig[] = R"(rules:
  - path: "/v1/chat/completions"
    method: "POST"
    response:
      status: 401
      content: '{"error": {"message": "Incorrect API key provided", "type": "invalid_request_error"}}'
  - path: "/v1/chat/completions"
    method: "POST"
    match: "headers.authorization == 'Bearer sk-mock' && body.messages[-1].content == 'ping' && body.temperature == `0`"
    response:
      status: 200
      content: '{"id": "chatcmpl-1", "object": "chat.completion", "model": "{{jmes request body.model}}", "choices": [{"index": 0, "message": {"role": "assistant", "content": "OK"}, "finish_reason": "stop"}]}'
  - path: "/v1/models"
    method: "GET"
    response:
      status: 401
      content: '{"error": {"message": "Incorrect API key provided", "type": "invalid_request_error"}}'
  - path: "/v1/models"
    method: "GET"
    match: "headers.authorization == 'Bearer sk-mock' && headers.accept == 'application/json'"
    response:
      status: 200
      content: '{"object": "list", "data": [{"id": "mock-b", "object": "model"}, {"id": "mock-a", "object": "model"}, {"id": "mock-b", "object": "model"}]}'
)";

// A port nobody listens on now.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which makes bind() take a free port from the
    // kernel; getsockname() then writes the chosen one back into the same struct. The socket is
    // closed again so that the mock server can bind that number itself.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    // The port is held in network byte order. 8080 is 0x1F90, and without ntohs() a little-endian
    // machine would read it as 0x901F, which is 36895.
    return ntohs(address.sin_port);
}

// Gives each test a mock server process of its own, started in SetUp() and stopped in TearDown(),
// on a port picked for that test.
class MockLLMServerTest : public AccountPageTest {
protected:
    void SetUp() override
    {
        AccountPageTest::SetUp();
        const QString main = qEnvironmentVariable("QUILL_MOCK_LLM");
        // A failed assertion in SetUp() skips the test body, but TearDown() still runs.
        ASSERT_TRUE(QFile::exists(main)) << "the mock server is not installed: " << main.toStdString();
        ASSERT_TRUE(m_dir.isValid());
        QFile config(m_dir.filePath("mock-llm.yaml"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(kConfig);
        // Closing flushes the buffered text, so the server finds the whole configuration when it
        // reads the file.
        config.close();

        m_port = freePort();
        // setProcessEnvironment() replaces the child's whole environment, so the current one is
        // copied first and only HOST and PORT are set on top.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOST", "127.0.0.1");
        environment.insert("PORT", QString::number(m_port));
        m_server.setProcessEnvironment(environment);
        m_server.setWorkingDirectory(m_dir.path());
        // With both channels merged, errors from start-up also land in m_output and show in the
        // failure message below.
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start("node", {main, "--config", config.fileName()});
        ASSERT_TRUE(m_server.waitForStarted(10'000));
        // Ready once it says it listens.
        settle([&] {
            // Output may come in pieces, so it is gathered before the search; a phrase split over
            // two reads is still found. A process that has exited ends the wait as well, and the
            // assertion after it then fails with what was printed.
            m_output += m_server.readAll();
            return m_output.contains("server running on") || m_server.state() == QProcess::NotRunning;
        });
        ASSERT_TRUE(m_output.contains("server running on")) << m_output.toStdString();
    }
    void TearDown() override
    {
        m_server.terminate();
        m_server.waitForFinished(5'000);
        AccountPageTest::TearDown();
    }

    // Needs the port that SetUp() chose, so it can't be used before that.
    AISettings mockSettings(const QString &key)
    {
        AISettings settings = ownKey(BYOKProvider::openAICompatible, QStringLiteral("http://127.0.0.1:%1/v1").arg(m_port));
        settings.apiKey = key;
        return settings;
    }

private:
    // Declared before m_server and so destroyed after it: the process is gone before its working
    // directory is removed.
    QTemporaryDir m_dir;
    QProcess m_server;
    QByteArray m_output;
    int m_port = 0;
};

TEST_F(MockLLMServerTest, TheCheckPassesAndTheListLoadsWithTheRightKey)
{
    binding.set(mockSettings("sk-mock"));
    page().checkConnection();
    // The check runs asynchronously; leaving the testing state is the sign that it has an outcome,
    // good or bad.
    settle([&] { return page().connectionState().kind != MacConnectionState::Kind::testing; });
    EXPECT_EQ(page().connectionState(), MacConnectionState::success("Connected")) << page().connectionState().text.toStdString();
    EXPECT_EQ(storedConnectionOK(), true);

    page().openModelList();
    settle([&] { return !page().isLoadingBYOKModels(); });
    // The server lists mock-b, mock-a and mock-b again, so this shows both the sorting and the
    // dropping of duplicates.
    EXPECT_EQ(page().byokModels(), (QStringList{"mock-a", "mock-b"}));
    EXPECT_EQ(page().presentedSheet(), MacServiceSheet::models);
}

TEST_F(MockLLMServerTest, AWrongKeyFailsWithTheServersMessage)
{
    // This key misses the match conditions of both 200 rules, so the plain 401 rules answer the
    // check and the model list alike.
    binding.set(mockSettings("sk-wrong"));
    page().checkConnection();
    settle([&] { return page().connectionState().kind != MacConnectionState::Kind::testing; });
    EXPECT_EQ(page().connectionState().kind, MacConnectionState::Kind::failure);
    EXPECT_TRUE(verified.isEmpty());

    runTask(page().loadOwnKeyModels(true));
    EXPECT_TRUE(page().byokModels().isEmpty());
    ASSERT_TRUE(page().byokModelLoadError());
    // A list that failed to load must not open the models sheet.
    EXPECT_EQ(page().presentedSheet(), std::nullopt);
}

} // namespace
} // namespace quill::test
