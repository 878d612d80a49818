// The engine process of the key benchmark during conversions: our IBus
// server with a controller that converts.
//   F20  starts one text action (the settings and the managed credential
//        kept in memory as the program keeps them, a 4 KB text converted by
//        the loopback AI service, which answers after 30 ms) as a task after
//        the key is answered, and commits "converted", or "failed: " and
//        why, when it ends
//   F19  switches between that and the blocking keychain reads of an older
//        road (kept settings at start)
// Every other key passes through. `--bus=ADDRESS` names the session bus of
// the keyring: the daemon gives its engines none.

#include "platform/ime/ibus/InputMethodServer.h"

#include "bench/engine/ActionBenchServices.h"
#include "platform/ime/TextClient.h"
#include "shared/engine/OpenAIClientError.h"
#include "platform/keychain/SecretKeychainStore.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

namespace {

using namespace quill;
using namespace std::chrono_literals;

struct Conversions {
    bench::FourKilobyteConversion conversion = bench::FourKilobyteConversion::make();
    SecretKeychainStore keychain;
    bench::ActionBenchServices services{keychain, conversion, 30ms};
    bool blocking = false;
};

class ConvertingController final : public InputController {
public:
    ConvertingController(TextClient &client, Conversions &conversions) : m_client(client), m_conversions(conversions) {}
    ~ConvertingController() override { *m_alive = false; }

    void activate() override {}
    void deactivate() override {}

    bool handleEvent(const InputEvent &event) override
    {
        if (event.kind != InputEventKind::keyDown || event.isSynthetic)
            return false;
        if (event.keyCode == VirtualKey::f19) {
            m_conversions.blocking = !m_conversions.blocking;
            return true;
        }
        if (event.keyCode != VirtualKey::f20)
            return false;
        // Never inside the key call: the action starts once the key is answered.
        QTimer::singleShot(0, [this, alive = m_alive] {
            if (*alive)
                run(this, m_alive, &m_conversions);
        });
        return true;
    }

private:
    static QCoro::Task<void> run(ConvertingController *self, std::shared_ptr<bool> alive, Conversions *conversions)
    {
        const QString text = conversions->conversion.text;
        // (co_await inside a conditional expression trips g++ 12.)
        QCoro::Task<TextActionOutcome> action = conversions->blocking
                                                    ? conversions->services.convertWithBlockingReads(text)
                                                    : conversions->services.convert(text);
        const TextActionOutcome outcome = co_await std::move(action);
        if (!*alive)
            co_return;
        QString commit = QStringLiteral("converted");
        if (!outcome)
            commit = QStringLiteral("failed: ") + errorMessageText(outcome.error());
        else if (outcome->text != conversions->conversion.expected)
            commit = QStringLiteral("failed: another text");
        self->m_client.insertText(commit, std::nullopt);
    }

    TextClient &m_client;
    Conversions &m_conversions;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith("--bus="))
            qputenv("DBUS_SESSION_BUS_ADDRESS", argument.mid(6));
    }
    QCoreApplication application(argc, argv);
    QtScheduler scheduler;
    Conversions conversions;
    return serveInputMethod(application, scheduler, QStringLiteral(QUILL_CONVERTING_COMPONENT_NAME),
                            [&conversions](TextClient &client) {
                                return std::make_unique<ConvertingController>(client, conversions);
                            },
                            {}, [] {});
}
