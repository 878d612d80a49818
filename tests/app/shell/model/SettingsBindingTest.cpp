/*
 * Checks a value holder that tells observers about changes: writes that leave the value equal are
 * silent, and a real change arrives as a before and after pair. Observers are tied to a QObject
 * and fall silent once it is destroyed. The tests collect reports in captured lists or counters
 * and compare them right after the writes without running an event loop, so delivery has to be
 * finished when the outermost write returns.
 */
#include "app/shell/model/SettingsBinding.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

#include <memory>

namespace quill {
namespace {

struct Record {
    bool toggle = true;
    QString text;
    bool operator==(const Record &) const = default;
};

using Change = std::pair<Record, Record>;

TEST(SettingsBindingTest, OnlyAChangedValueIsReportedWithItsBeforeAndAfter)
{
    SettingsBinding<Record> binding(Record{true, u"a"_qs});
    QObject context;
    QList<Change> changes;
    binding.observe(&context, [&changes](const Record &before, const Record &after) { changes.append({before, after}); });

    EXPECT_FALSE(binding.set(Record{true, u"a"_qs}));
    // Assigning true over true leaves the record equal, so update answers false just as set does.
    EXPECT_FALSE(binding.update([](Record &r) { r.toggle = true; }));
    EXPECT_TRUE(changes.isEmpty());

    EXPECT_TRUE(binding.update([](Record &r) { r.toggle = false; }));
    EXPECT_TRUE(binding.set(Record{false, u"b"_qs}));
    const QList<Change> expected{{Record{true, u"a"_qs}, Record{false, u"a"_qs}},
                                 {Record{false, u"a"_qs}, Record{false, u"b"_qs}}};
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(binding.value(), (Record{false, u"b"_qs}));
}

// An observer that writes again (a root that merges fields) does not make the
// others hear the changes out of order.
TEST(SettingsBindingTest, ChangesMadeWhileReportingAreReportedInOrder)
{
    SettingsBinding<int> binding(0);
    QObject context;
    QList<std::pair<int, int>> first, second;
    binding.observe(&context, [&](int before, int after) {
        first.append({before, after});
        // The check for 1 ends the recursion: the report of 2 writes nothing more.
        if (after == 1)
            binding.set(2);
    });
    binding.observe(&context, [&](int before, int after) { second.append({before, after}); });

    binding.set(1);
    const QList<std::pair<int, int>> expected{{0, 1}, {1, 2}};
    EXPECT_EQ(first, expected);
    // Were the nested write delivered at once, second would hear {1, 2} before {0, 1}.
    EXPECT_EQ(second, expected);
}

TEST(SettingsBindingTest, AnObserverStopsWithItsContext)
{
    SettingsBinding<int> binding(0);
    int heard = 0;
    auto context = std::make_unique<QObject>();
    binding.observe(context.get(), [&heard](int, int) { ++heard; });
    binding.set(1);
    context.reset();
    binding.set(2);
    EXPECT_EQ(heard, 1);
}

} // namespace
} // namespace quill
