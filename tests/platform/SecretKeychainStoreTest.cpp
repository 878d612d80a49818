// Runs inside tests/run-with-keyring.sh (a private session bus and a throw-away
// unlocked keyring), except the no-bus tests, which ctest runs on their own.

#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include "platform/keychain/SecretKeychainStore.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/keychain/FakeKeychainStore.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>

namespace quill::test {
namespace {

using Operation = FakeKeychainStore::Operation;
// Used by the adds whose test does not look at accessibility; the tests that check what is kept of
// it pass afterFirstUnlockThisDeviceOnly instead.
constexpr auto kAccessibility = KeychainAccessibility::afterFirstUnlock;

// A query of the running test's own, so tests sharing one keyring never meet.
KeychainQuery queryFor(const char *account, std::optional<QString> group = std::nullopt, bool synchronizable = false)
{
    // Google Test has a current test only while one runs, so this must be called from a test body.
    // For a typed test the suite name ends in the type's index, such as
    // KeychainStoreContractTest/1, so each store type gets a service of its own too. Several tests
    // leave items behind, and only these names keep them apart.
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return KeychainQuery{
        .service = QStringLiteral("com.example.%1.%2").arg(QString::fromLatin1(info->test_suite_name()),
                                                           QString::fromLatin1(info->name())),
        .account = QString::fromLatin1(account),
        .accessGroup = std::move(group),
        .synchronizable = synchronizable,
    };
}

// The behaviour both stores share, so tests written against the fake hold for
// the libsecret store.
template<class Store>
class KeychainStoreContractTest : public ::testing::Test {
protected:
    // Each test gets a new store object, but the items of the libsecret store live in the keyring
    // and outlast it.
    Store m_store;
};

using Stores = ::testing::Types<FakeKeychainStore, SecretKeychainStore>;
// Every TYPED_TEST of this suite is compiled and run once per type in Stores, so a difference
// between the fake and the libsecret store shows as a failure of one of the two runs.
TYPED_TEST_SUITE(KeychainStoreContractTest, Stores);

TYPED_TEST(KeychainStoreContractTest, AddReadUpdateAndRemoveOneItem)
{
    // The store is used through the base class, as its callers would. The this-> is needed because
    // m_store belongs to a base that depends on the template parameter.
    KeychainStore &store = this->m_store;
    const KeychainQuery query = queryFor("item");
    // Nothing has been added yet: update must not create an item, and remove must not report
    // success for one that was never there.
    EXPECT_EQ(store.copyData(query).status, KeychainStatus::itemNotFound);
    EXPECT_EQ(store.update(query, "x"), KeychainStatus::itemNotFound);
    EXPECT_EQ(store.remove(query), KeychainStatus::itemNotFound);

    ASSERT_EQ(store.add(query, "first", kAccessibility), KeychainStatus::success);
    EXPECT_EQ(store.add(query, "second", kAccessibility), KeychainStatus::duplicateItem);
    EXPECT_EQ(store.copyData(query).data, QByteArray("first")) << "a refused add leaves the item as it was";

    EXPECT_EQ(store.update(query, "updated"), KeychainStatus::success);
    const KeychainCopyResult copied = store.copyData(query);
    EXPECT_EQ(copied.status, KeychainStatus::success);
    EXPECT_EQ(copied.data, QByteArray("updated"));

    EXPECT_EQ(store.remove(query), KeychainStatus::success);
    EXPECT_EQ(store.copyData(query).status, KeychainStatus::itemNotFound);
    // A second remove is told apart from the first: it finds nothing and says so.
    EXPECT_EQ(store.remove(query), KeychainStatus::itemNotFound);
}

TYPED_TEST(KeychainStoreContractTest, ItemsAreAddressedByServiceAccountEffectiveGroupAndSynchronisable)
{
    KeychainStore &store = this->m_store;
    ASSERT_EQ(store.add(queryFor("a"), "plain", kAccessibility), KeychainStatus::success);

    // No group names the shared group: the same item.
    EXPECT_EQ(store.add(queryFor("a", kSharedAccessGroup), "again", kAccessibility), KeychainStatus::duplicateItem);
    // Still "plain" and not "again": the refused add changed nothing, and the item is reachable
    // with the group named or left out.
    EXPECT_EQ(store.copyData(queryFor("a", kSharedAccessGroup)).data, QByteArray("plain"));

    // Each row differs from the plain item in one part of its address, and the second also names
    // the shared group, which must make no difference. The text in what is printed when a row
    // fails.
    struct Other {
        const char *what;
        KeychainQuery query;
    };
    const QList<Other> others = {
        {"synchronisable", queryFor("a", std::nullopt, true)},
        {"synchronisable, shared group named", queryFor("a", kSharedAccessGroup, true)},
        {"another group", queryFor("a", QStringLiteral("ZP5W2N8Q6H.com.example.other"))},
        {"another account", queryFor("b")},
    };
    for (const Other &other : others)
        EXPECT_EQ(store.copyData(other.query).status, KeychainStatus::itemNotFound) << other.what;

    // Same service, account and group as the plain item, yet no duplicate: the synchronisable flag
    // is part of the address, so the two live side by side until one is removed.
    ASSERT_EQ(store.add(queryFor("a", std::nullopt, true), "synced", kAccessibility), KeychainStatus::success);
    EXPECT_EQ(store.copyData(queryFor("a", kSharedAccessGroup, true)).data, QByteArray("synced"));
    EXPECT_EQ(store.remove(queryFor("a", kSharedAccessGroup)), KeychainStatus::success);
    EXPECT_EQ(store.copyData(queryFor("a", std::nullopt, true)).data, QByteArray("synced"))
        << "removing the plain item leaves the synchronisable one";
}

TYPED_TEST(KeychainStoreContractTest, DataIsKeptByteForByte)
{
    KeychainStore &store = this->m_store;
    // The explicit length of 6 is needed: without it the constructor would stop at the leading
    // zero byte and give an empty array. The others are an empty value, 65536 zero bytes, and text
    // beyond ASCII.
    const QList<QByteArray> values = {QByteArray("\0a\0\xff\x80\n", 6), QByteArray(), QByteArray(64 * 1024, '\0'),
                                      QByteArray("{\"token\":\"汉字\"}")};
    for (int i = 0; i < values.size(); ++i) {
        // Accounts value0 to value3, so an earlier value is still stored while the next one is
        // added.
        const QByteArray account = "value" + QByteArray::number(i);
        const KeychainQuery query = queryFor(account.constData());
        ASSERT_EQ(store.add(query, values[i], kAccessibility), KeychainStatus::success) << i;
        const KeychainCopyResult copied = store.copyData(query);
        EXPECT_EQ(copied.status, KeychainStatus::success) << i;
        // An empty value must come back as data that is present and empty, not as no data. This is
        // an ASSERT because the next lines dereference the optional.
        ASSERT_TRUE(copied.data) << i;
        EXPECT_EQ(copied.data->size(), values[i].size()) << i;
        EXPECT_EQ(*copied.data, values[i]) << i;
    }
}

TYPED_TEST(KeychainStoreContractTest, ABatchReadAnswersEachItemAsASingleReadWould)
{
    KeychainStore &store = this->m_store;
    EXPECT_TRUE(store.copyDataBatch({}).isEmpty());
    // Seven bytes: the five letters of "plain", a zero byte and an "a". A store that cut the value
    // at the zero byte would return five.
    ASSERT_EQ(store.add(queryFor("a"), QByteArray("plain\0a", 7), kAccessibility), KeychainStatus::success);
    ASSERT_EQ(store.add(queryFor("a", std::nullopt, true), "synced", kAccessibility), KeychainStatus::success);
    // Account "b" exists in this other group only, so the query for "b" without a group must miss
    // while the one naming the group hits.
    ASSERT_EQ(store.add(queryFor("b", QStringLiteral("ZP5W2N8Q6H.com.example.other")), "other group", kAccessibility),
              KeychainStatus::success);
    ASSERT_EQ(store.add(queryFor("empty"), QByteArray(), kAccessibility), KeychainStatus::success);

    // Hits and misses are mixed, and the plain item is asked for twice, second with its group
    // named and last without. Answers must therefore follow the order of the queries, with one for
    // each query even when two mean the same item.
    const QList<KeychainQuery> queries = {
        queryFor("missing"), queryFor("a", kSharedAccessGroup), queryFor("b"),
        queryFor("b", QStringLiteral("ZP5W2N8Q6H.com.example.other")), queryFor("a", std::nullopt, true),
        queryFor("empty"), queryFor("a"),
    };
    QList<KeychainCopyResult> oneByOne;
    for (const KeychainQuery &query : queries)
        oneByOne.append(store.copyData(query));
    EXPECT_EQ(store.copyDataBatch(queries), oneByOne);
    EXPECT_EQ(runTask(store.copyDataBatchAsync(queries)), oneByOne);
    EXPECT_TRUE(runTask(store.copyDataBatchAsync({})).isEmpty());
    // Agreement alone would not show that the answers are right, since single and batch reads
    // could be wrong in the same way. These lines pin some of them to known values.
    EXPECT_EQ(oneByOne[0].status, KeychainStatus::itemNotFound);
    EXPECT_EQ(oneByOne[1].data, QByteArray("plain\0a", 7));
    EXPECT_EQ(oneByOne[4].data, QByteArray("synced"));
}

// Checks the controls that other tests use to script failures: a status set with failNext goes
// before a persistent one, and both go before the stored items.
TEST(FakeKeychainStoreTest, ScriptedStatusesComeFirstAndChangeNothing)
{
    FakeKeychainStore store;
    const KeychainQuery query{.service = QStringLiteral("s"), .account = QStringLiteral("a")};
    // The count of 2 covers the next two adds; the third one reaches the items and succeeds.
    store.failNext(Operation::add, KeychainStatus::interactionNotAllowed, 2);
    EXPECT_EQ(store.add(query, "x", kAccessibility), KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(store.add(query, "x", kAccessibility), KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(store.itemCount(), 0);
    EXPECT_EQ(store.add(query, "x", KeychainAccessibility::afterFirstUnlockThisDeviceOnly), KeychainStatus::success);
    EXPECT_EQ(store.accessibility(query), KeychainAccessibility::afterFirstUnlockThisDeviceOnly);

    store.setPersistentStatus(Operation::update, KeychainStatus::notAvailable);
    // Without a count one call is covered, so the three updates answer -1, then notAvailable
    // twice. The -1 shows that a status outside the named ones is passed on as it is.
    store.failNext(Operation::update, -1);
    EXPECT_EQ(store.update(query, "y"), -1);
    EXPECT_EQ(store.update(query, "y"), KeychainStatus::notAvailable);
    EXPECT_EQ(store.update(query, "y"), KeychainStatus::notAvailable);
    // Passing nullopt lifts the persistent status. The stored value is still "x", as none of the
    // three updates got through.
    store.setPersistentStatus(Operation::update, std::nullopt);
    EXPECT_EQ(store.storedData(query), QByteArray("x"));

    // Makes a hit answer success with no data, a case callers must handle apart from itemNotFound.
    // A query that matches nothing still answers itemNotFound.
    store.setCopyAnswersWithoutData(true);
    const KeychainCopyResult copied = store.copyData(query);
    EXPECT_EQ(copied.status, KeychainStatus::success);
    EXPECT_FALSE(copied.data);
    EXPECT_EQ(store.copyData({.service = QStringLiteral("s"), .account = QStringLiteral("none")}).status,
              KeychainStatus::itemNotFound);
    // Calls answered by a scripted status are counted as well: one with -1 and two with
    // notAvailable.
    EXPECT_EQ(store.callCount(Operation::update), 3);
}

// --- what the Secret Service holds ---

struct SecretItemState {
    // The object path identifies the item on the bus, so an equal path before and after an update
    // means the item was changed in place, not deleted and created anew.
    QByteArray path;
    QString label;
    QMap<QString, QString> attributes;
};

// The one item of our schema for the query, read with libsecret directly.
std::optional<SecretItemState> storedItem(const KeychainQuery &query)
{
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    // EXPECT and a return by hand, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(service) << (error ? error->message : "");
    if (!service)
        return std::nullopt;
    // Made without free functions, the table owns neither keys nor values. It only points into
    // service8 and account8, which must stay alive until the search is done.
    GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
    const QByteArray service8 = query.service.toUtf8();
    const QByteArray account8 = query.account.toUtf8();
    g_hash_table_insert(attributes, const_cast<char *>("service"), const_cast<char *>(service8.constData()));
    g_hash_table_insert(attributes, const_cast<char *>("account"), const_cast<char *>(account8.constData()));
    // No schema is passed, so service and account alone decide the match. SECRET_SEARCH_ALL asks
    // for every match; without it at most one would come back and the count below could not reveal
    // a second. Group and synchronisable flag are not searched for, so a test may keep only one
    // item per service and account when it calls this.
    GList *items = secret_service_search_sync(service, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    std::optional<SecretItemState> state;
    EXPECT_EQ(g_list_length(items), 1u);
    if (items) {
        auto *item = static_cast<SecretItem *>(items->data);
        gchar *label = secret_item_get_label(item);
        // The path belongs to the proxy and is copied here, while the label is a new string that
        // must be freed.
        state = SecretItemState{QByteArray(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item))), QString::fromUtf8(label), {}};
        g_free(label);
        // Returns a reference of our own, given back after the loop has copied each pair.
        GHashTable *stored = secret_item_get_attributes(item);
        GHashTableIter it;
        gpointer key = nullptr;
        gpointer value = nullptr;
        g_hash_table_iter_init(&it, stored);
        while (g_hash_table_iter_next(&it, &key, &value))
            state->attributes.insert(QString::fromUtf8(static_cast<char *>(key)), QString::fromUtf8(static_cast<char *>(value)));
        g_hash_table_unref(stored);
    }
    // Drops the list together with the reference to each item. The state holds copies only, so it
    // stays valid.
    g_list_free_full(items, g_object_unref);
    g_object_unref(service);
    return state;
}

TEST(SecretKeychainStoreTest, ItemIsStoredUnderOurSchemaAndUpdateKeepsIt)
{
    SecretKeychainStore store;
    const KeychainQuery query = queryFor("item", std::nullopt, true);
    // The synchronisable flag and the accessibility both differ from what most tests use, so the
    // attributes checked below must come from this call.
    ASSERT_EQ(store.add(query, QByteArray("v1\0", 3), KeychainAccessibility::afterFirstUnlockThisDeviceOnly),
              KeychainStatus::success);
    const auto before = storedItem(query);
    ASSERT_TRUE(before);
    // The whole map is compared, so an attribute too many fails as well as one missing. The query
    // names no group, yet the shared group is written out: that is what lets a query with the
    // group named find the same item.
    EXPECT_EQ(before->attributes,
              (QMap<QString, QString>{{QStringLiteral("xdg:schema"), QStringLiteral("com.halvoric.quill.GenericPassword")},
                                      {QStringLiteral("service"), query.service},
                                      {QStringLiteral("account"), QStringLiteral("item")},
                                      {QStringLiteral("access_group"), kSharedAccessGroup},
                                      {QStringLiteral("synchronizable"), QStringLiteral("true")},
                                      {QStringLiteral("accessibility"), QStringLiteral("afterFirstUnlockThisDeviceOnly")}}));

    const QByteArray written("v2\0\xff", 4);
    ASSERT_EQ(store.update(query, written), KeychainStatus::success);
    const auto after = storedItem(query);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->path, before->path);
    EXPECT_EQ(after->label, before->label);
    // An update is given no accessibility, so the one from the add must survive it, along with
    // every other attribute.
    EXPECT_EQ(after->attributes, before->attributes);
    EXPECT_EQ(store.copyData(query).data, written);
}

// The settings application connects on one worker thread and reads its
// first batch on another while its main thread goes on: the answers are the
// ones the main thread gets.
TEST(SecretKeychainStoreTest, ABatchReadOnAWorkerThreadAfterConnectingAnswersAsOnTheMainThread)
{
    SecretKeychainStore store;
    const KeychainQuery stored = queryFor("worker-stored");
    // The number differs from run to run, so below only the prefix is checked, and the rest by
    // comparing the two threads' answers.
    ASSERT_EQ(store.add(stored, QByteArray("secret-") + QByteArray::number(QRandomGenerator::global()->generate()),
                        kAccessibility),
              KeychainStatus::success);
    const QList<KeychainQuery> queries{stored, queryFor("worker-missing")};
    // launch::async forces a thread of its own; the default policy could put the call off until
    // someone waits. The future is shared so that the second worker can hold a copy and wait on
    // it.
    std::shared_future<void> connected = std::async(std::launch::async, &SecretKeychainStore::connect).share();
    std::future<QList<KeychainCopyResult>> answers = std::async(std::launch::async, [connected, &store, queries] {
        connected.wait();
        return store.copyDataBatch(queries);
    });
    // Waiting here ends the worker's read before the main thread starts its own, so the two use
    // the store one after the other.
    const QList<KeychainCopyResult> onWorker = answers.get();
    EXPECT_EQ(onWorker, store.copyDataBatch(queries));
    ASSERT_EQ(onWorker.size(), 2);
    EXPECT_TRUE(onWorker[0].data && onWorker[0].data->startsWith("secret-"));
    EXPECT_EQ(onWorker[1].status, KeychainStatus::itemNotFound);
}

// The asynchronous read returns before the Secret Service has answered, and
// the event loop brings the answers; the thread stays free meanwhile.
TEST(SecretKeychainStoreTest, AnAsynchronousReadLeavesTheThreadFreeUntilTheAnswersCome)
{
    ensureCoreApplication();
    SecretKeychainStore store;
    ASSERT_EQ(store.add(queryFor("a"), "alpha", kAccessibility), KeychainStatus::success);
    const QList<KeychainQuery> queries{queryFor("a"), queryFor("missing")};

    bool loopRan = false;
    // A timer of zero fires only when the event loop runs, so loopRan turns true only if the loop
    // turned while the answers were awaited.
    QTimer::singleShot(0, [&loopRan] { loopRan = true; });
    QCoro::Task<QList<KeychainCopyResult>> reading = store.copyDataBatchAsync(queries);
    // The read has been started but must be suspended by now; one that blocked for the reply would
    // be finished already.
    EXPECT_FALSE(reading.isReady());
    const QList<KeychainCopyResult> answers = runTask(std::move(reading));
    EXPECT_TRUE(loopRan);
    EXPECT_EQ(answers, store.copyDataBatch(queries));
    EXPECT_EQ(answers[0].data, QByteArray("alpha"));
}

// The Secret Service stamps its writes in whole seconds.
void waitForTheNextSecond()
{
    // Waits at most about a second: called 0.3 s into a second, it returns some 0.7 s later.
    // Comparing for equality also ends the wait if the clock is set back.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    while (QDateTime::currentSecsSinceEpoch() == now)
        QThread::msleep(10);
}

// Leaves out the statuses so that expected answers can be written as a short list. A missing item
// shows as nullopt, which differs from an empty value.
QList<std::optional<QByteArray>> dataOf(const QList<KeychainCopyResult> &answers)
{
    QList<std::optional<QByteArray>> data;
    for (const KeychainCopyResult &answer : answers)
        data.append(answer.data);
    return data;
}

// libsecret keeps the reply of every secret fetch, so a read of items that
// did not change fetches none; yet what another program writes is seen at
// the next read, however soon it comes (the lock, in the last test below).
TEST(SecretKeychainStoreTest, AnAsynchronousReadFetchesTheSecretsOfNewAndChangedItemsOnly)
{
    ensureCoreApplication();
    // Plays the other program: every write goes through it, and none through the store whose
    // fetches are counted.
    SecretKeychainStore other;
    SecretKeychainStore store;
    // The first and last queries mean the same item, so its value stands twice in each expected
    // list.
    const QList<KeychainQuery> queries{queryFor("a"), queryFor("b"), queryFor("c"), queryFor("a", kSharedAccessGroup)};
    const auto read = [&store, &queries] { return runTask(store.copyDataBatchAsync(queries)); };
    // Reads twice and counts fetches over the second read only. The first may still fetch, as an
    // item written in the second of its last fetch cannot be known as unchanged from its time
    // stamp. The wait puts that first read in a later second than the last write, so the second
    // read has nothing left to fetch.
    const auto readUnchanged = [&] {
        waitForTheNextSecond();
        const QList<KeychainCopyResult> answers = read();
        const quint64 fetched = store.secretsFetched();
        EXPECT_EQ(read(), answers);
        EXPECT_EQ(store.secretsFetched(), fetched) << "nothing changed, nothing fetched";
        return answers;
    };
    ASSERT_EQ(other.add(queries[0], "alpha", kAccessibility), KeychainStatus::success);
    ASSERT_EQ(other.add(queries[1], "beta", kAccessibility), KeychainStatus::success);
    using Data = QList<std::optional<QByteArray>>;
    EXPECT_EQ(dataOf(read()), (Data{"alpha", "beta", std::nullopt, "alpha"}));
    EXPECT_EQ(dataOf(readUnchanged()), (Data{"alpha", "beta", std::nullopt, "alpha"}));

    // One item changed, one removed and one new before a single read, which must show all three.
    ASSERT_EQ(other.update(queries[0], "alpha 2"), KeychainStatus::success);
    ASSERT_EQ(other.remove(queries[1]), KeychainStatus::success);
    ASSERT_EQ(other.add(queries[2], "gamma", kAccessibility), KeychainStatus::success);
    const QList<KeychainCopyResult> changed = read();
    EXPECT_EQ(dataOf(changed), (Data{"alpha 2", std::nullopt, "gamma", "alpha 2"}));
    EXPECT_EQ(changed[1].status, KeychainStatus::itemNotFound);

    // Written again within the second of the last fetch: the same time stamp.
    ASSERT_EQ(other.update(queries[0], "alpha 3"), KeychainStatus::success);
    // Removed and added again under the same account: the read must give the new item's value, not
    // the "gamma" fetched before.
    ASSERT_EQ(other.remove(queries[2]), KeychainStatus::success);
    ASSERT_EQ(other.add(queries[2], "gamma 2", kAccessibility), KeychainStatus::success);
    EXPECT_EQ(dataOf(read()), (Data{"alpha 3", std::nullopt, "gamma 2", "alpha 3"}));
    // Another write right after a read. An answer kept from that read would still say "alpha 3".
    ASSERT_EQ(other.update(queries[0], "alpha 4"), KeychainStatus::success);
    EXPECT_EQ(dataOf(read()), (Data{"alpha 4", std::nullopt, "gamma 2", "alpha 4"}));
    // Once a second has passed, unchanged items are again read without a fetch, even after the
    // quick writes above.
    EXPECT_EQ(dataOf(readUnchanged()), (Data{"alpha 4", std::nullopt, "gamma 2", "alpha 4"}));
}

// Locks the whole test keyring, so it stays the last test of the keyring run.
TEST(SecretKeychainStoreZLockedTest, LockedKeyringAnswersInteractionNotAllowedWithoutPrompting)
{
    SecretKeychainStore store;
    const KeychainQuery query = queryFor("item");
    ASSERT_EQ(store.add(query, "secret", kAccessibility), KeychainStatus::success);
    ensureCoreApplication();
    ASSERT_EQ(runTask(store.copyDataBatchAsync({query}))[0].data, QByteArray("secret")) << "fetched before the lock";

    GError *error = nullptr;
    // Locking transfers no secret, so no session is asked for.
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_TRUE(service);
    SecretCollection *collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_TRUE(collection);
    // The list only borrows the collection: g_list_free releases the links, and the collection is
    // released on its own afterwards.
    GList *objects = g_list_append(nullptr, collection);
    // Returns how many objects were locked, or -1 on an error, so at least 1 means the collection
    // is now locked.
    ASSERT_GE(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1) << (error ? error->message : "");
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);

    EXPECT_EQ(store.copyData(query).status, KeychainStatus::interactionNotAllowed);
    const QList<KeychainCopyResult> batch = store.copyDataBatch({queryFor("other"), query});
    ASSERT_EQ(batch.size(), 2);
    // Attributes can be searched while the keyring is locked, so an item that does not exist is
    // still told apart from one that cannot be read.
    EXPECT_EQ(batch[0].status, KeychainStatus::itemNotFound);
    EXPECT_EQ(batch[1].status, KeychainStatus::interactionNotAllowed);
    // This store fetched the secret before the lock, yet it must not answer from what it kept: the
    // result has to equal the blocking read's refusal.
    EXPECT_EQ(runTask(store.copyDataBatchAsync({queryFor("other"), query})), batch);
    EXPECT_EQ(store.update(query, "new"), KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(store.add(queryFor("other"), "x", kAccessibility), KeychainStatus::interactionNotAllowed);
    // The refused add left nothing behind, and the query still answers itemNotFound.
    EXPECT_EQ(store.copyData(queryFor("other")).status, KeychainStatus::itemNotFound);
}

// Without a reachable session bus every call answers notAvailable at once:
// no hang, no autolaunch, no fall-back to a file. Runs as its own ctest entry
// outside the keyring wrapper (libsecret keeps a connection once it has one).
TEST(SecretKeychainStoreWithoutBusTest, EveryCallFailsWithNotAvailable)
{
    // The skip returns before the environment is touched, so the keyring run keeps its bus
    // address.
    if (qEnvironmentVariable("QUILL_IN_TEST_KEYRING") == QLatin1String("1"))
        GTEST_SKIP() << "runs as platform_keychain_nobus_test";
    QTemporaryDir runtimeDir;
    // With no address set, D-Bus clients look for a socket named bus in the runtime directory, and
    // autolaunch needs a display. An empty directory and no DISPLAY close both ways. The changes
    // hold for the whole process and are not undone.
    qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toUtf8());
    qunsetenv("DISPLAY");
    const QList<QByteArray> busAddresses = {
        QByteArray(),                                                    // no bus configured at all
        "unix:path=" + QFile::encodeName(runtimeDir.path()) + "/no-bus", // configured, nobody listening
    };
    for (const QByteArray &address : busAddresses) {
        SCOPED_TRACE(address.toStdString());
        if (address.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        // Connecting ahead returns at once and reports nothing: the calls report as ever.
        SecretKeychainStore::connect();
        SecretKeychainStore store;
        const KeychainQuery query{.service = QStringLiteral("s"), .account = QStringLiteral("a")};
        EXPECT_EQ(store.add(query, "x", kAccessibility), KeychainStatus::notAvailable);
        EXPECT_EQ(store.update(query, "x"), KeychainStatus::notAvailable);
        const KeychainCopyResult copied = store.copyData(query);
        EXPECT_EQ(copied.status, KeychainStatus::notAvailable);
        EXPECT_FALSE(copied.data);
        // One answer per query even when no service is reached, each equal to the single read's: a
        // batch does not shrink to an empty list.
        EXPECT_EQ(store.copyDataBatch({query, query}), QList<KeychainCopyResult>(2, copied));
        EXPECT_EQ(runTask(store.copyDataBatchAsync({query, query})), QList<KeychainCopyResult>(2, copied));
        EXPECT_EQ(store.remove(query), KeychainStatus::notAvailable);
    }
    // The temporary directory is removed only when the test ends, so it can still be looked into
    // here.
    EXPECT_TRUE(QDir(runtimeDir.path()).isEmpty()) << "nothing was written in place of the store";
}

} // namespace
} // namespace quill::test
