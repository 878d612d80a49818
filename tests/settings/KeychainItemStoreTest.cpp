/*
 * Checks how records and strings are saved to, read from and deleted from a keychain, using a fake
 * store that counts calls and can be told to fail the next operation. A KeychainItem turns into a
 * query, and the helpers turn the store's status codes into values or errors. Saving tries an
 * update first and adds when the item is missing. Reading keeps three outcomes apart: a value, an
 * absent item and a failure. LocalBYOKKeychain sits on top and reduces these to a bool or an
 * optional, logging the failures.
 */
#include "shared/settings/KeychainItemStore.h"
#include "shared/settings/LocalBYOKKeychain.h"
#include "tests/support/keychain/FakeKeychainStore.h"
#include "tests/support/log/CapturingLogSink.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using test::FakeKeychainStore;
using Op = FakeKeychainStore::Operation;

const QString kService = QStringLiteral("com.halvoric.quill.test");
const QString kAccount = QStringLiteral("item-v1");
// The two items differ just in whether their query names the shared access group.
const KeychainItem kItem{kService, kAccount, true};
const KeychainItem kItemWithoutGroup{kService, kAccount, false};

QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

TEST(KeychainItemQuery, NamesTheSharedGroupOnlyWhenAsked)
{
    const KeychainQuery shared = kItem.query();
    EXPECT_EQ(shared, (KeychainQuery{kService, kAccount, kSharedAccessGroup, false}));
    const KeychainQuery plain = kItemWithoutGroup.query();
    EXPECT_EQ(plain, (KeychainQuery{kService, kAccount, std::nullopt, false}));
}

TEST(SaveKeychainCodable, AddsThisDeviceOnlyThenUpdatesOnlyTheData)
{
    FakeKeychainStore store;
    const ManagedRefreshToken first{u"rt-1"_qs, utc(2026, 4, 1, 0, 0, 0)};
    // The store is empty, so the update finds nothing and the save goes on to add. This is the one
    // step that sets the accessibility.
    ASSERT_TRUE(saveKeychainCodable(store, kItem, first));
    const KeychainQuery query = kItem.query();
    EXPECT_EQ(store.accessibility(query), KeychainAccessibility::afterFirstUnlockThisDeviceOnly);
    // The stored bytes are compared exactly, so field names, their order and the UTC date format
    // are all part of what is tested.
    EXPECT_EQ(store.storedData(query),
              QByteArray(R"({"refresh_token":"rt-1","refresh_token_expires_at":"2026-04-01T00:00:00Z"})"));

    // An item created elsewhere with another accessibility keeps it.
    store.seed(query, "{}", KeychainAccessibility::afterFirstUnlock);
    // Forgets the calls of the first save, so the counts below belong to the second one alone.
    store.clearCalls();
    const ManagedRefreshToken second{u"rt-2"_qs, utc(2026, 5, 1, 0, 0, 0)};
    ASSERT_TRUE(saveKeychainCodable(store, kItem, second));
    EXPECT_EQ(store.callCount(Op::update), 1);
    EXPECT_EQ(store.callCount(Op::add), 0);
    EXPECT_EQ(store.accessibility(query), KeychainAccessibility::afterFirstUnlock);
    EXPECT_EQ(readKeychainCodable<ManagedRefreshToken>(store, kItem).value(), std::optional(second));
}

TEST(SaveKeychainCodable, ReportsUpdateAndAddFailuresWithTheirStatus)
{
    FakeKeychainStore store;
    // The injected failure hits the next update. A status other than "item not found" must end the
    // save, since an add would hide the real cause.
    store.failNext(Op::update, KeychainStatus::interactionNotAllowed);
    const auto updateFailed = saveKeychainString(store, kItem, u"k"_qs);
    ASSERT_FALSE(updateFailed);
    EXPECT_EQ(std::get<QuillvaneControlPlaneError>(updateFailed.error()),
              QuillvaneControlPlaneError::keychain(KeychainStatus::interactionNotAllowed));
    EXPECT_EQ(store.callCount(Op::add), 0); // no add after a real update failure

    // Two writers that both found the item missing: the second add is a duplicate.
    store.failNext(Op::add, KeychainStatus::duplicateItem);
    // The update finds no item by itself, then the add is made to fail. The helper reports the
    // duplicate status and does not try the update again, so the store stays empty.
    const auto addFailed = saveKeychainString(store, kItem, u"k"_qs);
    ASSERT_FALSE(addFailed);
    EXPECT_EQ(describe(addFailed.error()), u"Secure storage failed (-25299).");
    EXPECT_EQ(store.itemCount(), 0);
}

TEST(ReadKeychainCodable, MissingIsAbsentAndOtherStatusesFail)
{
    FakeKeychainStore store;
    const auto missing = readKeychainCodable<ManagedInferenceCredential>(store, kItem);
    // The outer result says whether the read worked, the inner optional whether there was an item.
    // Code that checks just the outer one would take a missing item for a value.
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());

    store.seed(kItem.query(), "\"x\"");
    // Makes the store report success but hand over no data. That counts as a failure, and the
    // message carries the success status, 0.
    store.setCopyAnswersWithoutData(true);
    const auto withoutData = readKeychainString(store, kItem);
    ASSERT_FALSE(withoutData);
    EXPECT_EQ(describe(withoutData.error()), u"Secure storage failed (0).");
    store.setCopyAnswersWithoutData(false);

    store.failNext(Op::copyData, KeychainStatus::notAvailable);
    EXPECT_FALSE(readKeychainString(store, kItem));

    // Data that is not the requested record fails with the reader's error.
    store.seed(kItem.query(), R"({"refresh_token":"rt"})");
    // The record lacks its expiry field. The error is then a DecodeError rather than a keychain
    // status, so callers can tell unreadable data from a store that refused.
    const auto wrongRecord = readKeychainCodable<ManagedRefreshToken>(store, kItem);
    ASSERT_FALSE(wrongRecord);
    EXPECT_TRUE(std::holds_alternative<json::DecodeError>(wrongRecord.error()));
}

TEST(ReadKeychainStrings, AnswersEachItemInOrderFromOneBatch)
{
    FakeKeychainStore store;
    const KeychainItem stored{kService, u"stored"_qs, true};
    const KeychainItem missing{kService, u"missing"_qs, true};
    const KeychainItem notAString{kService, u"not-a-string"_qs, true};
    const KeychainItem storedWithoutGroup{kService, u"stored"_qs, false};
    ASSERT_TRUE(saveKeychainString(store, stored, u"sk-1"_qs));
    // Seeds bytes without JSON quotes, which the string reader rejects, so one item in the batch
    // fails on decoding.
    store.seed(notAString.query(), "sk-raw");

    // The store fails the first read only; the others still answer.
    store.failNext(Op::copyData, KeychainStatus::notAvailable);
    // The same missing item is asked for twice. The injected failure is used up by the first, so
    // reads[0] is an error while reads[2] is a plain absence, which shows that results go by
    // position and one failure does not spoil the rest.
    const QList<KeychainRead<QString>> reads =
        readKeychainStrings(store, {missing, stored, missing, notAString, storedWithoutGroup});
    EXPECT_EQ(store.batchCount(), 1);
    ASSERT_EQ(reads.size(), 5);
    // Asserted rather than expected, because error() may not be called on a result that holds a
    // value.
    ASSERT_FALSE(reads[0]);
    EXPECT_EQ(std::get<QuillvaneControlPlaneError>(reads[0].error()),
              QuillvaneControlPlaneError::keychain(KeychainStatus::notAvailable));
    EXPECT_EQ(reads[1].value(), std::optional(u"sk-1"_qs));
    EXPECT_EQ(reads[2].value(), std::optional<QString>());
    ASSERT_FALSE(reads[3]);
    EXPECT_TRUE(std::holds_alternative<json::DecodeError>(reads[3].error()));
    EXPECT_EQ(reads[4].value(), std::optional(u"sk-1"_qs)) << "no group names the shared group";
}

TEST(KeychainString, IsABareJsonStringThatReadsBackExactly)
{
    FakeKeychainStore store;
    // Mixes outer blanks, quotes, a backslash, a non-ASCII character and a newline, so trimming or
    // wrong escaping would show. The non-ASCII character is stored as plain UTF-8, not as an
    // escape.
    const QString key = u"  sk-\"quoted\"\\ 键\n"_qs;
    ASSERT_TRUE(saveKeychainString(store, kItem, key));
    const QByteArray stored = *store.storedData(kItem.query());
    EXPECT_TRUE(stored.startsWith('"') && stored.endsWith('"'));
    EXPECT_EQ(stored, QByteArray("\"  sk-\\\"quoted\\\"\\\\ 键\\n\""));
    EXPECT_EQ(readKeychainString(store, kItem).value(), std::optional(key));

    // Unquoted text, two values, a number and empty data must each be refused instead of being
    // read as a key.
    for (const QByteArray &bad : {QByteArray("sk-raw"), QByteArray("\"a\",\"b\""), QByteArray("1"), QByteArray("")})
        EXPECT_FALSE(decodeKeychainString(bad)) << bad.constData();
}

TEST(KeychainItems, ItemsWithoutTheGroupAreTheSameItemsAndSyncedOnesAreApart)
{
    FakeKeychainStore store;
    const QuillvaneNativeSession session{u"tok"_qs, u"a@example.test"_qs, std::nullopt};
    ASSERT_FALSE(KeychainItems::session.useSharedAccessGroup);
    ASSERT_TRUE(saveKeychainCodable(store, KeychainItems::session, session));
    // The other program, naming the shared group, sees the same item.
    KeychainItem withGroup = KeychainItems::session;
    withGroup.useSharedAccessGroup = true;
    EXPECT_EQ(readKeychainCodable<QuillvaneNativeSession>(store, withGroup).value(), std::optional(session));

    // The synchronizable flag is part of an item's identity: both entries share service and
    // account, yet deleting the plain one leaves the synced one. The second delete then finds
    // nothing.
    KeychainQuery synced = kItemWithoutGroup.query();
    synced.synchronizable = true;
    store.seed(synced, "{}");
    store.seed(kItemWithoutGroup.query(), "{}");
    EXPECT_EQ(deleteKeychainItem(store, kItemWithoutGroup), KeychainStatus::success);
    EXPECT_TRUE(store.contains(synced));
    EXPECT_EQ(deleteKeychainItem(store, kItemWithoutGroup), KeychainStatus::itemNotFound);
}

TEST(LocalBYOKKeychain, WritesReadsAndDeletesWithoutEverLoggingTheKey)
{
    FakeKeychainStore store;
    test::ScopedLogCapture log;
    const LocalBYOKKeychain keys(store);
    const QString account = LocalBYOKKeychain::accountFor(u"ark"_qs);
    EXPECT_EQ(account, u"api-key-v2-ark");
    // Built the way the keychain class addresses the key, so the test can look into the store
    // directly.
    const KeychainQuery query = KeychainItems::byokKey(account).query();

    EXPECT_EQ(keys.readAPIKey(account), std::nullopt);
    EXPECT_TRUE(log->records().isEmpty()); // a missing item is not a failure

    EXPECT_TRUE(keys.writeAPIKey(u"   "_qs, account)); // blanks are a key, stored as is
    EXPECT_EQ(keys.readAPIKey(account), std::optional(u"   "_qs));

    // An empty key means delete, unlike the blanks above. The call succeeds whenever no item is
    // left afterwards.
    EXPECT_TRUE(keys.writeAPIKey(QString(), account));
    EXPECT_FALSE(store.contains(query));
    EXPECT_TRUE(keys.writeAPIKey(QString(), account)); // already gone still counts

    // Each injected failure is used up by the call after it: a delete, a write and a read, giving
    // three log records in that order.
    store.failNext(Op::remove, KeychainStatus::interactionNotAllowed);
    EXPECT_FALSE(keys.writeAPIKey(QString(), account));
    store.failNext(Op::update, KeychainStatus::notAvailable);
    EXPECT_FALSE(keys.writeAPIKey(u"sk-secret-value"_qs, account));
    store.failNext(Op::copyData, KeychainStatus::notAvailable);
    EXPECT_EQ(keys.readAPIKey(account), std::nullopt);

    const auto failures = log->records();
    ASSERT_EQ(failures.size(), 3);
    // A failed delete is logged as a write, since it came through writeAPIKey.
    EXPECT_EQ(failures[0].event, u"write failed");
    EXPECT_EQ(failures[0].value(u"error"_qs), u"Secure storage failed (-25308).");
    EXPECT_EQ(failures[2].event, u"read failed");
    for (const LogRecord &record : failures) {
        EXPECT_EQ(record.subsystem, u"com.halvoric.quill");
        EXPECT_EQ(record.category, u"LocalBYOKKeychain");
        EXPECT_EQ(record.level, LogLevel::error);
    }
    // The refused write was given this key, so its log record is where the text could have slipped
    // in.
    EXPECT_FALSE(log->mentions(u"sk-secret-value"_qs));
}

} // namespace
} // namespace quill
