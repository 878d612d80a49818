// GNOME's option list over dconf as a session keeps it (a session bus and a
// dconf service of the test's own): whether a write was saved is the
// service's own answer, whatever anyone wrote since. The settings backend
// and the bus are the process's own, so this program holds this test alone.

// GLib before Qt: its headers use names that Qt defines as macros.
#include "tests/support/keyboard/PrivateDconf.h"

#include "platform/keyboard/GnomeKeyboardOptionStore.h"
#include "tests/support/clock/SpinUntil.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/keyboard/GnomeOptionList.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure output for option lists.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quill {
namespace {

using namespace std::chrono_literals;

TEST(DconfKeyboardOptionsTest, TheServicesAnswerSaysWhetherOurWriteWasSaved)
{
    QTemporaryDir config;
    QTemporaryDir runtime;
    ASSERT_TRUE(config.isValid() && runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    test::PrivateDconf dconf(config.path(), runtime.path());
    ASSERT_TRUE(dconf.start());
    const QProcessEnvironment session = dconf.environment(QProcessEnvironment::systemEnvironment());
    for (const char *name : {"GSETTINGS_BACKEND", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"})
        qputenv(name, session.value(QString::fromLatin1(name)).toLocal8Bit());
    test::ensureCoreApplication();
    GnomeKeyboardOptionStore store;
    int changes = 0;
    store.setChangeHandler([&] { ++changes; });
    ASSERT_EQ(store.options(), QStringList());

    // Saved, and still saved once the user's tool changed the list, which
    // the store hears of; its own writes are no other writer's.
    for (const QStringList &ours : {QStringList{"compose:ralt", "caps:none"}, QStringList{"caps:none"},
                                    QStringList{"compose:ralt", "caps:none"}}) {
        ASSERT_TRUE(store.setOptions(ours));
        EXPECT_EQ(store.flush(20s), OptionListSave::saved);
    }
    ASSERT_TRUE(test::setGnomeOptionList(session, {"caps:escape"}));
    // (the service tells of changes in order: ours came before the tool's)
    EXPECT_TRUE(test::spinUntil([&] { return changes > 0; }));
    EXPECT_EQ(changes, 1) << "our own writes told as another's";
    EXPECT_EQ(store.options(), QStringList{"caps:escape"});
    EXPECT_EQ(store.flush(0ms), OptionListSave::saved);

    // A stalled service: not answered, the list reads as written; saved once
    // it answers (its change heard meanwhile, maybe before the answer).
    dconf.signalService(SIGSTOP);
    ASSERT_TRUE(store.setOptions({"caps:escape", "compose:ralt"}));
    EXPECT_EQ(store.flush(100ms), OptionListSave::unanswered);
    EXPECT_EQ(store.options(), (QStringList{"caps:escape", "compose:ralt"}));
    dconf.signalService(SIGCONT);
    EXPECT_TRUE(test::spinUntil([&] { return store.flush(0ms) == OptionListSave::saved; }));
    EXPECT_EQ(test::gnomeOptionList(session), (QStringList{"caps:escape", "compose:ralt"}));
    ASSERT_TRUE(test::setGnomeOptionList(session, {"caps:escape"}));
    EXPECT_TRUE(test::spinUntil([&] { return changes > 1; }));
    EXPECT_EQ(changes, 2);

    // The session's bus gone before the service answered: not saved, and
    // the list reads as the service kept it.
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_TRUE(bus);
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    dconf.signalService(SIGSTOP);
    ASSERT_TRUE(store.setOptions({"caps:none"}));
    dconf.killBus();
    EXPECT_EQ(store.flush(20s), OptionListSave::notSaved);
    EXPECT_EQ(store.options(), QStringList{"caps:escape"});
    g_object_unref(bus);
}

} // namespace
} // namespace quill
