// The input-method process of the end-to-end test: our IBus server with a
// scripted controller in place of the real one.
//   F20     replaces the text from the window's start to the caret with its
//           upper-case form, or commits "(unreadable)" when there is none
//   F19     sends two BackSpace presses
//   Escape  commits "[typed]": what was typed into this client so far
//   PageUp  takes a quit lock and lets it go, as a job or window of Qt's does
// Every other key passes through and, when it produces text, is remembered.
// Each controller the server makes is noted, with its input context's path,
// in the file QUILL_HARNESS_LOG names (the daemon discards standard error).

#include "platform/ime/ibus/InputMethodServer.h"

#include "platform/ime/TextClient.h"

#include <QCoreApplication>
#include <QEventLoopLocker>
#include <QFile>

namespace {

using namespace quill;

class ScriptedController final : public InputController {
public:
    explicit ScriptedController(TextClient &client) : m_client(client) {}

    void activate() override {}
    void deactivate() override {}

    bool handleEvent(const InputEvent &event) override
    {
        if (event.kind != InputEventKind::keyDown || event.isSynthetic)
            return false;
        switch (event.keyCode) {
        case VirtualKey::f20: replaceBeforeCaret(); return true;
        case VirtualKey::f19:
            m_client.postKeyPair(VirtualKey::deleteBackward, 0);
            m_client.postKeyPair(VirtualKey::deleteBackward, 0);
            return true;
        case VirtualKey::escape: m_client.insertText(QLatin1Char('[') + m_typed + QLatin1Char(']'), std::nullopt); return true;
        case VirtualKey::pageUp: {
            const QEventLoopLocker lock;
            return true;
        }
        default:
            if (!event.characters.isEmpty() && event.characters.at(0).isPrint())
                m_typed += event.characters;
            return false;
        }
    }

private:
    void replaceBeforeCaret()
    {
        const std::optional<TextRange> selection = m_client.selectedRange();
        const std::optional<QString> before = selection ? m_client.substring({0, selection->location}) : std::nullopt;
        if (!before) {
            m_client.insertText(QStringLiteral("(unreadable)"), std::nullopt);
            return;
        }
        m_client.insertText(before->toUpper(), TextRange{0, selection->location});
    }

    TextClient &m_client;
    QString m_typed;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QtScheduler scheduler;
    return serveInputMethod(application, scheduler, QStringLiteral(QUILL_HARNESS_COMPONENT_NAME),
                            [](TextClient &client) {
                                QFile log(QString::fromLocal8Bit(qgetenv("QUILL_HARNESS_LOG")));
                                if (log.open(QIODevice::Append))
                                    log.write("controller for " + client.identity().value.toUtf8() + '\n');
                                return std::make_unique<ScriptedController>(client);
                            },
                            {}, [] {});
}
