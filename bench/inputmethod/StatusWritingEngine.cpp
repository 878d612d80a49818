// The engine process of the benchmark of a key right after a conversion:
// our IBus server with a controller that stores what the program stores
// when a conversion ends, through the program's preference suites, on a
// disk that can be made slow.
//   F20  once the key is answered (as the action's end comes after its
//        trigger): the action status (each time another code), the learned
//        host record twice and the service's profile (each time another
//        member); then commits "stored" once all of it is in the store
//   F19  switches the disk between normal and slow: every flush to disk
//        (fsync) 200 ms longer
//   Shift+F19  switches between the suites the program builds ("deferred",
//        the first) and suites that store every write before it returns
//        ("waited", as the program did before), each over databases of its
//        own in `--folder=PATH`
// Every other key passes through.

#include "platform/ime/ibus/InputMethodServer.h"

#include "inputmethod/hostpolicy/HostPolicyStore.h"
#include "platform/clock/Clock.h"
#include "platform/clock/Scheduler.h"
#include "platform/ime/TextClient.h"
#include "platform/keychain/SecretKeychainStore.h"
#include "platform/prefs/SqlitePreferenceSuites.h"
#include "shared/engine/ChatCompatibilityProfileStore.h"
#include "shared/services/ProgramServices.h"
#include "shared/settings/LastActionStatus.h"
#include "shared/settings/SettingsContext.h"
#include "tests/support/prefs/SlowSyncVfs.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

namespace {

using namespace quill;
using namespace std::chrono_literals;

class SilentNotifications final : public DistributedNotificationCenter {
public:
    void post(const QString &) override {}
    std::unique_ptr<NotificationObservation> observe(const QString &, std::function<void()>) override { return nullptr; }
};

struct Stores {
    Stores(std::unique_ptr<PreferenceSuites> made) : suites(std::move(made)) {}

    SettingsContext context()
    {
        return SettingsContext(*suites, keychain, clock, configCache, ServiceOrigins{},
                               [] { return QStringList{QStringLiteral("en-US")}; });
    }

    // One conversion's end, as the program stores it.
    void storeOutcome()
    {
        ++count;
        LastActionStatus::publish(count % 2 == 0 ? 0 : 3, context(), notifications);
        hostPolicies.recordHostOutcome(QStringLiteral("bench"), HostReplaceMode::range, HostReplacementOutcome::sent,
                                       HostConvertReason::paragraphReadable);
        hostPolicies.recordHostOutcome(QStringLiteral("bench"), HostReplaceMode::range,
                                       HostReplacementOutcome::verified, HostConvertReason::paragraphReadable);
        profiles.setTokenLimitParameter(count % 2 == 0 ? TokenLimitParameter::maxTokens
                                                       : TokenLimitParameter::maxCompletionTokens,
                                        QStringLiteral("https://api.example.test/v1"), QStringLiteral("model-%1").arg(count % 2));
    }

    std::unique_ptr<PreferenceSuites> suites;
    SecretKeychainStore keychain;
    SystemClock clock;
    ConvertConfigCache configCache{ConvertConfigStore::defaultCopyText()};
    SilentNotifications notifications;
    HostPolicyStore hostPolicies{*suites, clock};
    ChatCompatibilityProfileStore profiles = ChatCompatibilityProfileStore::forSharedSuite(*suites);
    int count = 0;
};

class StatusWritingController final : public InputController {
public:
    StatusWritingController(TextClient &client, Stores &deferred, Stores &waited)
        : m_client(client), m_deferred(deferred), m_waited(waited)
    {
        if (!s_current)
            s_current = &m_deferred;
    }
    ~StatusWritingController() override { *m_alive = false; }

    void activate() override {}
    void deactivate() override {}

    bool handleEvent(const InputEvent &event) override
    {
        if (event.kind != InputEventKind::keyDown || event.isSynthetic)
            return false;
        if (event.keyCode == VirtualKey::f19 && (event.modifierFlags & ModifierFlag::shift)) {
            s_current = s_current == &m_deferred ? &m_waited : &m_deferred;
            return true;
        }
        if (event.keyCode == VirtualKey::f19) {
            s_slowDisk = !s_slowDisk;
            test::SlowSyncVfs::setDelay(s_slowDisk ? 200ms : 0ms);
            return true;
        }
        if (event.keyCode != VirtualKey::f20)
            return false;
        QTimer::singleShot(0, [this, alive = m_alive] {
            if (!*alive)
                return;
            s_current->storeOutcome();
            const auto shared = s_current->suites->open(kSharedSuiteName);
            const auto status = s_current->suites->open(LastActionStatus::kSuiteName);
            shared->whenWritten([this, alive, status] {
                status->whenWritten([this, alive] {
                    if (*alive)
                        m_client.insertText(QStringLiteral("stored"), std::nullopt);
                });
            });
        });
        return true;
    }

private:
    // Process-wide, as the switch of every controller's suites is.
    static inline bool s_slowDisk = false;
    static inline Stores *s_current = nullptr;

    TextClient &m_client;
    Stores &m_deferred;
    Stores &m_waited;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace

int main(int argc, char *argv[])
{
    QString folder;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith("--folder="))
            folder = QString::fromLocal8Bit(argument.mid(9));
    }
    quill::test::SlowSyncVfs::install();
    QCoreApplication application(argc, argv);
    QtScheduler scheduler;
    const QString bundleIdentifier = ProgramIdentity::inputMethod().defaultBundleIdentifier;
    Stores deferred(ProgramServices::preferenceSuites(ProgramIdentity::inputMethod(), folder + QStringLiteral("/deferred"),
                                                      bundleIdentifier));
    Stores waited(std::make_unique<SqlitePreferenceSuites>(folder + QStringLiteral("/waited"), bundleIdentifier));
    return serveInputMethod(application, scheduler, QStringLiteral(QUILL_STATUS_WRITING_COMPONENT_NAME),
                            [&deferred, &waited](TextClient &client) {
                                return std::make_unique<StatusWritingController>(client, deferred, waited);
                            },
                            {}, [] {});
}
