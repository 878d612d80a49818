// The Caps Lock trigger against a private ibus-daemon: our engine served from
// this process with the key-mapping coordinator wired to its enable and
// disable, GNOME's option list in GSettings kept in memory, and a plain
// engine as the other input method to switch to.

// IBus before Qt: GLib's headers use names that Qt defines as macros.
#include "tests/support/ime/ibus/IbusTestClient.h"
#include "tests/support/ime/ibus/PrivateIbusDaemon.h"

#include "inputmethod/keymapping/CapsLockF20MappingCoordinator.h"
#include "platform/ime/TextClient.h"
#include "platform/ime/ibus/InputMethodServer.h"
#include "platform/keyboard/GnomeKeyboardOptionStore.h"
#include "shared/settings/AISettings.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/keyboard/FakeCapsLockLatch.h"
#include "tests/support/keyboard/FakeSessionKeymap.h"
#include "tests/support/keyboard/MemorySettingsBackend.h"
#include "tests/support/keychain/FakeKeychainStore.h"
#include "tests/support/notification/FakeNotificationCenter.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using test::IbusTestClient;
using test::PrivateIbusDaemon;

constexpr char kComponentName[] = "com.halvoric.inputmethod.Quillvane.capsharness";

// Takes the Caps key while the coordinator arms it, as the controller does.
class CapsKeyController final : public InputController {
public:
    explicit CapsKeyController(const CapsLockF20MappingCoordinator &keyMapping) : m_keyMapping(keyMapping) {}
    void activate() override {}
    void deactivate() override {}
    bool handleEvent(const InputEvent &event) override
    {
        return event.kind == InputEventKind::keyDown && event.keyCode == VirtualKey::f20
               && m_keyMapping.isArmed(TriggerKey::capsLock);
    }

private:
    const CapsLockF20MappingCoordinator &m_keyMapping;
};

class CapsLockHarnessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::useMemorySettingsBackend();
        test::ensureCoreApplication();
        ASSERT_TRUE(m_options.setOptions({"caps:escape", "compose:ralt"}));
        m_keymap.follow(&m_options);
        m_keyMapping.emplace(m_options, m_keymap, m_suites, m_latch, m_notifications, m_clock,
                             SettingsContext(m_suites, m_keychain, m_clock, m_configCache, ServiceOrigins{},
                                             [] { return QStringList(); }),
                             m_triggerFlags);
        m_keyMapping->start();

        m_daemon.emplace(QList<PrivateIbusDaemon::Component>{
            {QString::fromLatin1(kComponentName), QString::fromLatin1(InputMethodServer::kEngineName), QStringLiteral("/bin/false")},
            {QStringLiteral("org.quillvane.test.PlainEngine"), QStringLiteral("plain"), QStringLiteral(QUILL_PLAIN_ENGINE)}});
        ASSERT_TRUE(m_daemon->start()) << m_daemon->log().toStdString();
        m_daemon->exportAddress();
        m_server.emplace(m_clock, [this](TextClient &client) -> std::unique_ptr<InputController> {
            m_focusedPaths.append(client.identity().value);
            return std::make_unique<CapsKeyController>(*m_keyMapping);
        });
        m_server->setSelectionHandler([this](bool selected) { m_keyMapping->selectedInputSourceDidChange(selected); });
        ASSERT_TRUE(m_server->start(QString::fromLatin1(kComponentName)));
        m_connection = m_daemon->connect();
        ASSERT_TRUE(m_connection);
    }
    void TearDown() override
    {
        m_server.reset();
        if (m_connection)
            g_object_unref(m_connection);
        if (m_daemon) {
            EXPECT_TRUE(m_daemon->stop()) << "processes of the private IBus daemon were left behind";
        }
    }

    QStringList options() { return m_options.options().value_or(QStringList{"(unreadable)"}); }
    void setCapsSwitch(bool on)
    {
        m_suites.sharedSuite()->setBoolean(AISettingsKeys::kCapsLockConversionKey, on);
        m_notifications.deliver(kSettingsDidChangeNotificationName);
        m_clock.advance(CapsLockF20MappingCoordinator::kSettingsQuietPeriod);
    }

    GnomeKeyboardOptionStore m_options;
    test::FakePreferenceSuites m_suites;
    test::FakeKeychainStore m_keychain;
    test::ManualClock m_clock;
    ConvertConfigCache m_configCache{ConvertConfigStore::defaultCopyText()};
    test::FakeNotificationCenter m_notifications;
    test::FakeCapsLockLatch m_latch;
    test::FakeSessionKeymap m_keymap;
    TriggerFlagsCache m_triggerFlags;
    std::optional<CapsLockF20MappingCoordinator> m_keyMapping;
    std::optional<PrivateIbusDaemon> m_daemon;
    std::optional<InputMethodServer> m_server;
    GDBusConnection *m_connection = nullptr;
    QStringList m_focusedPaths;
};

TEST_F(CapsLockHarnessTest, SelectingOurEngineSilencesCapsLockAndLeavingItGivesTheUsersOptionsBack)
{
    IbusTestClient editor(m_connection, QStringLiteral("gtk3-im:gedit"));
    editor.focusIn();
    ASSERT_TRUE(editor.selectEngine(QString::fromLatin1(InputMethodServer::kEngineName)));
    EXPECT_TRUE(test::spinUntil([&] { return options() == QStringList{"compose:ralt", "caps:none"}; }));
    // The first engine of a process hears of the focused context without its
    // name and makes no controller for it until an application shows itself:
    // a focus-in again names the editor.
    editor.focusOut();
    editor.focusIn();
    ASSERT_TRUE(test::spinUntil([&] { return m_focusedPaths.contains(editor.path()); }));

    // Armed: the Caps key is ours, press and release, whatever its symbol.
    EXPECT_EQ(editor.processKey(IBUS_KEY_VoidSymbol, 58), true);
    EXPECT_EQ(editor.processKey(IBUS_KEY_VoidSymbol, 58, IBUS_RELEASE_MASK), true);
    EXPECT_EQ(editor.typeKey(IBUS_KEY_a, 30), false);

    // Caps Lock conversion switched off: the user's list is back as it was
    // and the key passes to the application.
    setCapsSwitch(false);
    EXPECT_EQ(options(), (QStringList{"caps:escape", "compose:ralt"}));
    EXPECT_EQ(editor.processKey(IBUS_KEY_Escape, 58), false);
    EXPECT_EQ(editor.processKey(IBUS_KEY_Escape, 58, IBUS_RELEASE_MASK), false);
    setCapsSwitch(true);
    EXPECT_EQ(options(), (QStringList{"compose:ralt", "caps:none"}));

    // Another input method selected: ours is disabled and gives everything back.
    ASSERT_TRUE(editor.selectEngine(QStringLiteral("plain")));
    EXPECT_TRUE(test::spinUntil([&] { return options() == QStringList{"caps:escape", "compose:ralt"}; }));
    EXPECT_FALSE(m_keyMapping->isArmed(TriggerKey::capsLock));
    EXPECT_EQ(editor.processKey(IBUS_KEY_Escape, 58), false);

    ASSERT_TRUE(editor.selectEngine(QString::fromLatin1(InputMethodServer::kEngineName)));
    EXPECT_TRUE(test::spinUntil([&] { return options() == QStringList{"compose:ralt", "caps:none"}; }));
}

} // namespace
} // namespace quill
