/*
 * Drives the replacement debug settings page through its real widgets and checks what reaches the
 * preferences. The test types into the identifier field, clicks Add, picks a policy and lets
 * pending widget work settle after each change. It then reads the result through a separate store
 * over the same fake suites, so nothing held by the view can stand in for a stored value.
 */
#include "app/setup/ReplacementDebugSettingsView.h"
#include "tests/support/app/WidgetLookup.h"
#include "tests/support/app/WidgetTestApplication.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace quill {
namespace {

class ReplacementDebugViewTest : public ::testing::Test {
protected:
    void SetUp() override { test::widgetApplication(); }
    static void settle() { test::settleWidgets(); }
    template<class W>
    static W *find(QWidget *page, const QString &name)
    {
        return test::findWidget<W>(page, name);
    }

    test::FakePreferenceSuites suites;
    test::ManualClock clock;
    MacCopy copy{MacInterfaceLanguage::english, [] { return QStringList(); }};
};

TEST_F(ReplacementDebugViewTest, AddAndPickerStoreWhileThePickerShowsAutomatic)
{
    ReplacementDebugSettingsView view(copy, ReplacementDebugStore(suites), clock);
    auto *field = find<QLineEdit>(&view, "bundleIdentifierField");
    auto *add = find<QPushButton>(&view, "addBundleButton");
    EXPECT_FALSE(add->isEnabled());
    field->setText(QStringLiteral("   "));
    // QLineEdit emits textEdited for typing but not for setText, so the signal is sent by hand.
    field->textEdited(field->text());
    EXPECT_FALSE(add->isEnabled());
    field->setText(QStringLiteral("  org.gnome.gedit "));
    field->textEdited(field->text());
    EXPECT_TRUE(add->isEnabled());
    add->click();
    settle();
    EXPECT_TRUE(field->text().isEmpty());

    // Only the signal is sent, as when a user picks the second entry; emitting it does not itself
    // move the current index.
    find<QComboBox>(&view, "policyPicker")->activated(1);
    settle();
    const QList<ReplacementDebugHostProfile> stored = ReplacementDebugStore(suites).loadReplacementDebugProfiles();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].bundleIdentifier, "org.gnome.gedit");
    EXPECT_EQ(stored[0].override, ReplacementDebugOverride::range);
    // The picker is looked up again and still stands at the first entry, although the stored
    // policy is now range.
    EXPECT_EQ(find<QComboBox>(&view, "policyPicker")->currentIndex(), 0);
}

} // namespace
} // namespace quill
