/*
 * Pins down how the replacement debug store reads, orders and rewrites the profiles and history
 * kept as JSON data in the preferences. Most tests put raw bytes straight into the fake shared
 * suite and load them through the store, which fixes the stored format itself; others write
 * through the store and inspect the JSON it leaves. The small builders make one profile, one event
 * or an array, and let a test append keys or replace text to damage an entry. A list that does not
 * decode loads as empty, yet must not be overwritten by a later add or policy change.
 */
#include "app/setup/model/ReplacementDebugStore.h"
#include "platform/json/Json.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace quill {
namespace {

class ReplacementDebugStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<test::FakePreferenceSuite> shared() { return suites.sharedSuite(); }
    void storeProfiles(const QByteArray &json) { shared()->setData(kReplacementDebugProfilesKey, json); }
    void storeHistory(const QByteArray &json) { shared()->setData(kReplacementDebugHistoryKey, json); }
    // Gives the identifiers in the order the store returns them, which lets one comparison check
    // both content and sorting.
    QStringList identifiers() const
    {
        QStringList out;
        for (const ReplacementDebugHostProfile &profile : store.loadReplacementDebugProfiles())
            out << profile.bundleIdentifier;
        return out;
    }
    // Reads the stored bytes without the store, so the order and keys seen are the written ones.
    // The key must already hold data, as the result is dereferenced unchecked.
    QJsonArray storedProfiles()
    {
        return QJsonDocument::fromJson(*shared()->data(kReplacementDebugProfilesKey)).array();
    }

    // Declared before the store, which is constructed from it.
    test::FakePreferenceSuites suites;
    ReplacementDebugStore store{suites, QLocale(QLocale::English, QLocale::UnitedStates)};
};

// Makes a profile with the seven required keys. The extra text goes right after the last value, so
// it has to start with a comma. A key given again there stands twice in the object, and the tests
// count on the later one being used.
QByteArray profileJson(const QString &identifier, const QString &extra = {})
{
    return QStringLiteral(R"({"bundleIdentifier":"%1","override":"automatic","rangeVerifiedCount":0,)"
                          R"("caretDeleteVerifiedCount":0,"notWrittenCount":0,"failedCount":0,"ambiguousCount":0%2})")
        .arg(identifier, extra)
        .toUtf8();
}

// Makes an event with its required keys; extra again starts with a comma. The date is printed with
// 17 significant digits, enough to bring any double back unchanged, so 250.5 is read as exactly
// 250.5. The free text is filled in last, so no later arg call can take a percent sign in it for a
// place marker.
QByteArray eventJson(const QString &id, double createdAt, const QString &extra = {})
{
    return QStringLiteral(R"({"id":"%1","bundleIdentifier":"gedit","path":"range","status":"verified",)"
                          R"("reason":"read back","createdAt":%2%3})")
        .arg(id)
        .arg(createdAt, 0, 'g', 17)
        .arg(extra)
        .toUtf8();
}

// Joins the items by commas without checking them, so a malformed item makes the whole array
// malformed, which the decode table uses.
QByteArray array(const QList<QByteArray> &items)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + items[i];
    return out + "]";
}

TEST_F(ReplacementDebugStoreTest, NothingStoredLoadsEmpty)
{
    EXPECT_TRUE(store.loadReplacementDebugProfiles().isEmpty());
    EXPECT_TRUE(store.loadReplacementDebugHistory().isEmpty());
    // A list stored as text rather than data is not a list.
    shared()->setString(kReplacementDebugProfilesKey, QString::fromUtf8(array({profileJson("a")})));
    EXPECT_TRUE(store.loadReplacementDebugProfiles().isEmpty());
}

TEST_F(ReplacementDebugStoreTest, ProfilesSortCaseInsensitivelyAndStably)
{
    // The two spellings of com.a.app compare equal when case is ignored, so they keep their stored
    // order, and both come before com.b.App although that was stored first.
    storeProfiles(array({profileJson("com.b.App"), profileJson("com.a.app"), profileJson("COM.A.APP")}));
    EXPECT_EQ(identifiers(), (QStringList{"com.a.app", "COM.A.APP", "com.b.App"}));
}

TEST_F(ReplacementDebugStoreTest, HistoryIsNewestFirstAndStable)
{
    // The first two events share a date and so keep their stored order behind the later one: c at
    // 250.5, then a and b at 100.
    storeHistory(array({eventJson("00000000-0000-0000-0000-00000000000a", 100),
                        eventJson("00000000-0000-0000-0000-00000000000b", 100),
                        eventJson("00000000-0000-0000-0000-00000000000c", 250.5)}));
    const QList<ReplacementDebugEvent> history = store.loadReplacementDebugHistory();
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[0].id, QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-00000000000c")));
    EXPECT_EQ(history[1].id, QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-00000000000a")));
    EXPECT_EQ(history[2].id, QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-00000000000b")));
}

TEST_F(ReplacementDebugStoreTest, DecodeTable)
{
    struct Case {
        const char *name;
        QByteArray profile;
        bool loads;
    };
    // Optional keys may be null and unknown keys are passed over, but a required counter must be
    // there, be whole and fit in 64 bits: 1.5 has a fraction, and 1e19 is above the largest
    // qint64, about 9.22e18. Policy names are matched with their case.
    const QList<Case> cases{
        {"complete", profileJson("a"), true},
        {"null last status", profileJson("a", R"(,"lastStatus":null)"), true},
        {"unknown key", profileJson("a", R"(,"later":1)"), true},
        {"missing counter", R"({"bundleIdentifier":"a","override":"automatic","rangeVerifiedCount":0,)"
                            R"("caretDeleteVerifiedCount":0,"notWrittenCount":0,"failedCount":0})",
         false},
        {"capitalised case", QByteArray(profileJson("a")).replace("\"automatic\"", "\"Automatic\""), false},
        {"fractional counter", QByteArray(profileJson("a")).replace("\"failedCount\":0", "\"failedCount\":1.5"), false},
        {"counter past 64 bits", QByteArray(profileJson("a")).replace("\"failedCount\":0", "\"failedCount\":1e19"),
         false},
        {"wrong type", profileJson("a", R"(,"lastReason":3)"), false},
        {"malformed json", "[{", false},
    };
    for (const Case &c : cases) {
        // A good profile stands in front of the one under test. A bad neighbour must empty the
        // whole list, so the count is 2 or 0 and never 1.
        storeProfiles(array({profileJson("z"), c.profile}));
        EXPECT_EQ(store.loadReplacementDebugProfiles().size(), c.loads ? 2 : 0) << c.name;
    }

    struct EventCase {
        const char *name;
        QByteArray event;
        bool loads;
    };
    // Ids are accepted in either case, but only in the plain hyphenated form. The braced one is
    // refused, and so is the one with its last digit missing.
    const QList<EventCase> events{
        {"upper-case id", eventJson("ABCDEF01-2345-6789-ABCD-EF0123456789", 0), true},
        {"lower-case id", eventJson("abcdef01-2345-6789-abcd-ef0123456789", 0), true},
        {"braced id", eventJson("{abcdef01-2345-6789-abcd-ef0123456789}", 0), false},
        {"short id", eventJson("abcdef01-2345-6789-abcd-ef012345678", 0), false},
        {"unknown status", QByteArray(eventJson("abcdef01-2345-6789-abcd-ef0123456789", 0)).replace("verified", "done"),
         false},
    };
    for (const EventCase &c : events) {
        storeHistory(array({c.event}));
        EXPECT_EQ(store.loadReplacementDebugHistory().size(), c.loads ? 1 : 0) << c.name;
    }
}

TEST_F(ReplacementDebugStoreTest, EventDatesCountFrom2001)
{
    storeHistory(array({eventJson("abcdef01-2345-6789-abcd-ef0123456789", 0, R"(,"input":"")")}));
    const QList<ReplacementDebugEvent> history = store.loadReplacementDebugHistory();
    ASSERT_EQ(history.size(), 1);
    // Zero seconds is the start of 2001 in UTC, not the Unix epoch of 1970.
    EXPECT_EQ(history[0].createdAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    // An empty text that was stored stays present, and a key that was not stored stays absent; the
    // two must not be merged.
    EXPECT_EQ(history[0].input, QString(""));
    EXPECT_EQ(history[0].output, std::nullopt);

    // Written back: upper-case id, the same seconds, no key for a missing text.
    const QJsonObject written = history[0].encode();
    EXPECT_EQ(written["id"].toString(), "ABCDEF01-2345-6789-ABCD-EF0123456789");
    EXPECT_EQ(written["createdAt"].toDouble(), 0.0);
    EXPECT_FALSE(written.contains("output"));
}

TEST_F(ReplacementDebugStoreTest, AddTrimsAndCreatesSevenKeyProfilesOnce)
{
    store.addReplacementDebugBundle(QStringLiteral("  com.example.Editor\n"));
    store.addReplacementDebugBundle(QStringLiteral("com.example.Editor"));
    store.addReplacementDebugBundle(QStringLiteral("com.example.editor"));
    // Surrounding space is trimmed before the comparison, so the second add finds the first
    // profile. The comparison itself minds case, so the third makes a profile of its own. Sorting
    // ignores case and leaves these two in the order they were added.
    EXPECT_EQ(identifiers(), (QStringList{"com.example.Editor", "com.example.editor"}));

    const QJsonObject created = storedProfiles().at(0).toObject();
    // QJsonObject returns its keys sorted, so the list is alphabetical. There are no keys for the
    // last status, the last reason or the update date while they have no value.
    EXPECT_EQ(created.keys(), (QStringList{"ambiguousCount", "bundleIdentifier", "caretDeleteVerifiedCount",
                                           "failedCount", "notWrittenCount", "override", "rangeVerifiedCount"}));
    EXPECT_EQ(created["override"].toString(), "automatic");
}

TEST_F(ReplacementDebugStoreTest, AddAppendsAfterTheSortedList)
{
    storeProfiles(array({profileJson("com.b"), profileJson("com.a")}));
    store.addReplacementDebugBundle(QStringLiteral("com.0"));
    QStringList stored;
    for (const QJsonValue &profile : storedProfiles())
        stored << profile.toObject()["bundleIdentifier"].toString();
    // An add writes back the list as loaded, hence sorted, with the new profile at the end. The
    // new com.0 would come first if the list were sorted again before writing.
    EXPECT_EQ(stored, (QStringList{"com.a", "com.b", "com.0"}));
}

TEST_F(ReplacementDebugStoreTest, SetCreatesThenChangesOnlyThePolicy)
{
    store.setReplacementDebugOverride(ReplacementDebugOverride::range, QStringLiteral("gedit"));
    QList<ReplacementDebugHostProfile> profiles = store.loadReplacementDebugProfiles();
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles[0], ReplacementDebugHostProfile::created("gedit", ReplacementDebugOverride::range));

    // Here failedCount stands twice, first 0 and then 4, and the later value counts. The reason
    // and date are given so that a policy change that rebuilt the profile would show up as lost
    // values.
    storeProfiles(array({profileJson("gedit", R"(,"failedCount":4,"lastReason":"kept","updatedAt":12.5)")}));
    store.setReplacementDebugOverride(ReplacementDebugOverride::caretDelete, QStringLiteral("gedit"));
    profiles = store.loadReplacementDebugProfiles();
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles[0].override, ReplacementDebugOverride::caretDelete);
    EXPECT_EQ(profiles[0].failedCount, 4);
    EXPECT_EQ(profiles[0].lastReason, QString("kept"));
    EXPECT_EQ(profiles[0].updatedAt, replacementDebugDate(12.5));
}

TEST_F(ReplacementDebugStoreTest, BlankIdentifiersAndUnreadableListsWriteNothing)
{
    store.addReplacementDebugBundle(QStringLiteral(" \t\n"));
    store.setReplacementDebugOverride(ReplacementDebugOverride::range, QString());
    // Not even an empty list may be written when there is no identifier to store.
    EXPECT_FALSE(shared()->value(kReplacementDebugProfilesKey).has_value());

    // A list that no longer decodes is not replaced by the new profile alone.
    const QByteArray unreadable = array({profileJson("kept", R"(,"override":"Range")")});
    storeProfiles(unreadable);
    store.addReplacementDebugBundle(QStringLiteral("gedit"));
    store.setReplacementDebugOverride(ReplacementDebugOverride::range, QStringLiteral("gedit"));
    // Compared byte for byte: the refused writes must not even reformat what is stored.
    EXPECT_EQ(*shared()->data(kReplacementDebugProfilesKey), unreadable);

    // Clearing removes the key without needing to decode it, so it is the way out of an unreadable
    // list.
    store.clearReplacementDebugData();
    EXPECT_FALSE(shared()->value(kReplacementDebugProfilesKey).has_value());
}

TEST_F(ReplacementDebugStoreTest, ClearKeepsTheFlagAndDisableStoresFalse)
{
    storeProfiles(array({profileJson("a")}));
    storeHistory(array({eventJson("abcdef01-2345-6789-abcd-ef0123456789", 1)}));
    // Set to true so that a clear that wrongly removed or reset the flag would be noticed.
    shared()->setBoolean(kReplacementDebugEnabledKey, true);

    store.clearReplacementDebugData();
    EXPECT_TRUE(store.loadReplacementDebugProfiles().isEmpty());
    EXPECT_TRUE(store.loadReplacementDebugHistory().isEmpty());
    EXPECT_EQ(shared()->boolean(kReplacementDebugEnabledKey).toOptional(), true);

    store.disableReplacementDebugRecording();
    EXPECT_EQ(shared()->boolean(kReplacementDebugEnabledKey).toOptional(), false);
}

TEST_F(ReplacementDebugStoreTest, FallsBackToTheStandardSuite)
{
    // With the shared suite unable to open, writing and loading must both turn to the standard
    // suite; if only one did, the profile would seem lost.
    suites.setCannotOpen(kSharedSuiteName);
    store.addReplacementDebugBundle(QStringLiteral("gedit"));
    EXPECT_TRUE(suites.standardSuite()->data(kReplacementDebugProfilesKey).isPresent());
    EXPECT_EQ(identifiers(), QStringList{"gedit"});
}

} // namespace
} // namespace quill
