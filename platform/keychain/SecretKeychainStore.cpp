// libsecret (GLib) comes before any Qt header: Qt's `signals` keyword would
// clash with GIO's declarations.
// The D-Bus path calls tell locked items apart from missing ones without
// unlocking anything (no prompt); libsecret files them as "unstable" API.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include "platform/keychain/SecretKeychainStore.h"

#include "platform/log/Log.h"
#include "platform/log/Loggers.h"

#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QHash>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <coroutine>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quill {

// The secrets the asynchronous reads fetched, by query, with what identified
// the item then.
struct SecretKeychainStore::FetchedSecrets {
    struct Kept {
        QByteArray path;
        quint64 modified = 0;
        qint64 readAt = 0; // seconds since the epoch, before the fetch
        std::optional<QByteArray> data;
    };
    QHash<QString, Kept> byQuery;
    quint64 count = 0;
};

namespace {

// Our own schema for generic-password items. The access group attribute
// always holds the effective group, so an item stored without a group and
// one stored naming kSharedAccessGroup are the same item.
const SecretSchema *genericPasswordSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.halvoric.quill.GenericPassword";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {"access_group", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[3] = {"synchronizable", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[4] = {"accessibility", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[5] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

const char *accessibilityName(KeychainAccessibility accessibility)
{
    switch (accessibility) {
    case KeychainAccessibility::afterFirstUnlock:
        return "afterFirstUnlock";
    case KeychainAccessibility::afterFirstUnlockThisDeviceOnly:
        return "afterFirstUnlockThisDeviceOnly";
    }
    return "afterFirstUnlock";
}

struct GErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template<class T>
using ObjectPtr = std::unique_ptr<T, GObjectUnref>;
struct HashTableUnref {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;
struct ValueUnref {
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
struct StrvFree {
    void operator()(gchar **strings) const { g_strfreev(strings); }
};
using StrvPtr = std::unique_ptr<gchar *, StrvFree>;

HashTablePtr attributesOf(const KeychainQuery &query, std::optional<KeychainAccessibility> accessibility = std::nullopt)
{
    HashTablePtr attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    auto insert = [&](const char *name, const QByteArray &value) {
        g_hash_table_insert(attributes.get(), g_strdup(name), g_strdup(value.constData()));
    };
    insert("service", query.service.toUtf8());
    insert("account", query.account.toUtf8());
    insert("access_group", query.accessGroup.value_or(kSharedAccessGroup).toUtf8());
    insert("synchronizable", query.synchronizable ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
    if (accessibility)
        insert("accessibility", accessibilityName(*accessibility));
    return attributes;
}

ValuePtr secretValueOf(const QByteArray &data)
{
    // An explicit length keeps NUL bytes; -1 would stop at the first one.
    return ValuePtr(secret_value_new(data.constData(), data.size(), "application/octet-stream"));
}

QByteArray bytesOf(SecretValue *value)
{
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    return QByteArray(bytes, qsizetype(length));
}

// GIO looks for the session bus in DBUS_SESSION_BUS_ADDRESS, then in
// $XDG_RUNTIME_DIR/bus, and otherwise tries X11 autolaunch, which can start a
// bus daemon or wait. Without either address there is nothing to ask.
bool sessionBusConfigured()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus"));
}

bool isNoServiceError(const GError *error)
{
    if (error->domain == G_IO_ERROR)
        return error->code != G_IO_ERROR_DBUS_ERROR; // could not reach the bus
    if (error->domain == G_SPAWN_ERROR)
        return true;
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
        case G_DBUS_ERROR_SPAWN_FILE_INVALID:
        case G_DBUS_ERROR_SPAWN_NO_MEMORY:
            return true;
        default:
            return false;
        }
    }
    return false;
}

int32_t statusOf(const GError *error)
{
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        return KeychainStatus::interactionNotAllowed;
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_NO_SUCH_OBJECT)
        return KeychainStatus::itemNotFound; // removed by another process meanwhile
    if (isNoServiceError(error))
        return KeychainStatus::notAvailable;
    return KeychainStatus::internalComponent;
}

// Maps the error to a status and logs it (the message names the D-Bus or
// transport failure, never the item's data).
int32_t failed(const char *operation, GError *rawError)
{
    const ErrorPtr error(rawError);
    const int32_t status = statusOf(error.get());
    logs::keychain().error(QStringLiteral("keychainCallFailed"),
                           {{QStringLiteral("operation"), QString::fromLatin1(operation)},
                            {QStringLiteral("status"), QString::number(status)},
                            {QStringLiteral("domain"), QString::fromUtf8(g_quark_to_string(error->domain))},
                            {QStringLiteral("code"), QString::number(error->code)},
                            {QStringLiteral("error"), QString::fromUtf8(error->message)}});
    return status;
}

// The process-wide Secret Service connection (libsecret keeps it after the
// first success), or a status.
struct ServiceOrStatus {
    ObjectPtr<SecretService> service;
    int32_t status = KeychainStatus::success;
};

ServiceOrStatus noSessionBus(const char *operation)
{
    logs::keychain().error(QStringLiteral("keychainCallFailed"),
                           {{QStringLiteral("operation"), QString::fromLatin1(operation)},
                            {QStringLiteral("status"), QString::number(KeychainStatus::notAvailable)},
                            {QStringLiteral("reason"), QStringLiteral("noSessionBus")}});
    return {nullptr, KeychainStatus::notAvailable};
}

ServiceOrStatus serviceOrStatus(SecretService *got, GError *error, const char *operation)
{
    ObjectPtr<SecretService> service(got);
    if (!service)
        return {nullptr, error ? failed(operation, error) : KeychainStatus::notAvailable};
    // GIO's shared bus connection ends the process when the bus goes away;
    // a lost bus must only fail keychain calls.
    g_dbus_connection_set_exit_on_close(g_dbus_proxy_get_connection(G_DBUS_PROXY(service.get())), FALSE);
    return {std::move(service), KeychainStatus::success};
}

ServiceOrStatus secretService(const char *operation)
{
    if (!sessionBusConfigured())
        return noSessionBus(operation);
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    return serviceOrStatus(service, error, operation);
}

// The D-Bus paths of the items the query addresses, unlocked and locked.
struct Matches {
    StrvPtr unlocked;
    StrvPtr locked;
    int32_t status = KeychainStatus::success;

    bool hasUnlocked() const { return unlocked && unlocked.get()[0]; }
    bool hasLocked() const { return locked && locked.get()[0]; }
};

// The answer of one asynchronous search.
Matches searched(SecretService *service, GAsyncResult *result, const char *operation)
{
    gchar **unlocked = nullptr;
    gchar **locked = nullptr;
    GError *error = nullptr;
    const gboolean ok =
        secret_service_search_for_dbus_paths_finish(service, result, &unlocked, &locked, &error);
    Matches matches{StrvPtr(unlocked), StrvPtr(locked)};
    if (!ok)
        matches.status = error ? failed(operation, error) : KeychainStatus::internalComponent;
    return matches;
}

Matches search(SecretService *service, const KeychainQuery &query, const char *operation)
{
    const HashTablePtr attributes = attributesOf(query);
    gchar **unlocked = nullptr;
    gchar **locked = nullptr;
    GError *error = nullptr;
    const gboolean ok = secret_service_search_for_dbus_paths_sync(service, genericPasswordSchema(), attributes.get(),
                                                                  nullptr, &unlocked, &locked, &error);
    Matches matches{StrvPtr(unlocked), StrvPtr(locked)};
    if (!ok)
        matches.status = error ? failed(operation, error) : KeychainStatus::internalComponent;
    return matches;
}

// Searches for every query at once: the calls go out together on a private
// main context (as libsecret's own blocking calls wait), so they cost one
// round trip between them.
std::vector<Matches> searchAll(SecretService *service, const QList<KeychainQuery> &queries, const char *operation)
{
    struct Search {
        HashTablePtr attributes;
        Matches *matches = nullptr;
        const char *operation = nullptr;
        qsizetype *left = nullptr;
    };
    const auto onSearched = [](GObject *source, GAsyncResult *result, gpointer data) {
        auto *search = static_cast<Search *>(data);
        *search->matches = searched(SECRET_SERVICE(source), result, search->operation);
        --*search->left;
    };

    std::vector<Matches> matches(size_t(queries.size()));
    std::vector<Search> searches(size_t(queries.size()));
    qsizetype left = queries.size();
    GMainContext *context = g_main_context_new();
    g_main_context_push_thread_default(context);
    for (size_t i = 0; i < searches.size(); ++i) {
        searches[i] = Search{attributesOf(queries[qsizetype(i)]), &matches[i], operation, &left};
        secret_service_search_for_dbus_paths(service, genericPasswordSchema(), searches[i].attributes.get(), nullptr,
                                             onSearched, &searches[i]);
    }
    while (left > 0)
        g_main_context_iteration(context, TRUE);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return matches;
}

// The first unlocked item of each successful search, in order.
std::vector<const gchar *> unlockedPaths(const std::vector<Matches> &matches)
{
    std::vector<const gchar *> paths;
    for (const Matches &found : matches) {
        if (found.status == KeychainStatus::success && found.hasUnlocked())
            paths.push_back(found.unlocked.get()[0]);
    }
    return paths;
}

// The answer for each query from its search, and, for an unlocked item, the
// answer `secretOf` gives for its path.
QList<KeychainCopyResult> resultsOf(const std::vector<Matches> &matches,
                                    const std::function<KeychainCopyResult(const gchar *path)> &secretOf)
{
    QList<KeychainCopyResult> results;
    results.reserve(qsizetype(matches.size()));
    for (const Matches &found : matches) {
        if (found.status != KeychainStatus::success)
            results.append({found.status, std::nullopt});
        else if (!found.hasUnlocked())
            results.append({found.hasLocked() ? KeychainStatus::interactionNotAllowed : KeychainStatus::itemNotFound,
                            std::nullopt});
        else
            results.append(secretOf(found.unlocked.get()[0]));
    }
    return results;
}

// An answer from the secrets fetched in one call.
KeychainCopyResult secretIn(GHashTable *secrets, const gchar *path)
{
    if (auto *value = static_cast<SecretValue *>(g_hash_table_lookup(secrets, path)))
        return {KeychainStatus::success, bytesOf(value)};
    return {KeychainStatus::success, std::nullopt};
}

// ---- asynchronous reads ----

// Whether asynchronous GIO calls made on this thread are answered: their
// callbacks come through the thread's GLib main context, which only Qt's
// GLib event dispatcher iterates.
bool glibLoopServesThisThread()
{
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

// One asynchronous GIO call, started when made and awaited later: the
// awaiting coroutine resumes with its result from the call's callback.
// Several may be under way at once. It stays where it was made (its address
// is the callback's data), and is awaited before it goes.
class PendingCall {
public:
    template<class Start>
    explicit PendingCall(Start start)
    {
        start(&PendingCall::done, static_cast<gpointer>(this));
    }
    ~PendingCall()
    {
        if (m_result)
            g_object_unref(m_result);
    }
    PendingCall(const PendingCall &) = delete;
    PendingCall &operator=(const PendingCall &) = delete;

    // Resumes with the call's result (owned by the call).
    class Awaiter {
    public:
        explicit Awaiter(PendingCall &call) : m_call(call) {}
        bool await_ready() const noexcept { return m_call.m_result != nullptr; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { m_call.m_waiter = waiter; }
        GAsyncResult *await_resume() const noexcept { return m_call.m_result; }

    private:
        PendingCall &m_call;
    };
    Awaiter operator co_await() noexcept { return Awaiter(*this); }

private:
    static void done(GObject *, GAsyncResult *result, gpointer self)
    {
        auto *call = static_cast<PendingCall *>(self);
        call->m_result = G_ASYNC_RESULT(g_object_ref(result));
        if (std::coroutine_handle<> waiter = std::exchange(call->m_waiter, {}))
            waiter.resume();
    }

    GAsyncResult *m_result = nullptr;
    std::coroutine_handle<> m_waiter;
};

QCoro::Task<ServiceOrStatus> secretServiceAsync(const char *operation)
{
    if (!sessionBusConfigured())
        co_return noSessionBus(operation);
    // libsecret keeps the service once it has it; later calls answer at the
    // next turn of the loop.
    PendingCall got([](GAsyncReadyCallback callback, gpointer data) {
        secret_service_get(SECRET_SERVICE_OPEN_SESSION, nullptr, callback, data);
    });
    GAsyncResult *result = co_await got;
    GError *error = nullptr;
    SecretService *service = secret_service_get_finish(result, &error);
    co_return serviceOrStatus(service, error, operation);
}

// Every search goes out at once: one round trip between them.
QCoro::Task<std::vector<Matches>> searchAllAsync(SecretService *service, QList<KeychainQuery> queries,
                                                 const char *operation)
{
    std::vector<HashTablePtr> attributes;
    std::vector<std::unique_ptr<PendingCall>> searches;
    for (const KeychainQuery &query : queries) {
        GHashTable *table = attributes.emplace_back(attributesOf(query)).get();
        searches.push_back(std::make_unique<PendingCall>([service, table](GAsyncReadyCallback callback, gpointer data) {
            secret_service_search_for_dbus_paths(service, genericPasswordSchema(), table, nullptr, callback, data);
        }));
    }
    std::vector<Matches> matches;
    matches.reserve(searches.size());
    for (const std::unique_ptr<PendingCall> &pending : searches) {
        GAsyncResult *result = co_await *pending;
        matches.push_back(searched(service, result, operation));
    }
    co_return matches;
}

// The secrets of the items at `paths`, keyed by path.
using SecretsByPath = QHash<QByteArray, KeychainCopyResult>;

// One secret per call, all at once: for when the call for all of them failed
// (an item removed since the search fails the whole call).
QCoro::Task<SecretsByPath> secretsOneByOneAsync(SecretService *service, std::vector<const gchar *> paths)
{
    std::vector<std::unique_ptr<PendingCall>> fetches;
    for (const gchar *path : paths) {
        fetches.push_back(std::make_unique<PendingCall>([service, path](GAsyncReadyCallback callback, gpointer data) {
            secret_service_get_secret_for_dbus_path(service, path, nullptr, callback, data);
        }));
    }
    SecretsByPath answers;
    for (size_t i = 0; i < fetches.size(); ++i) {
        GAsyncResult *result = co_await *fetches[i];
        GError *error = nullptr;
        const ValuePtr value(secret_service_get_secret_for_dbus_path_finish(service, result, &error));
        KeychainCopyResult answer{KeychainStatus::success, std::nullopt};
        if (error)
            answer.status = failed("copyDataBatch", error);
        else if (value)
            answer.data = bytesOf(value.get());
        answers.insert(QByteArray(paths[i]), answer);
    }
    co_return answers;
}

QCoro::Task<SecretsByPath> fetchSecretsAsync(SecretService *service, std::vector<const gchar *> paths)
{
    if (paths.empty())
        co_return {};
    std::vector<const gchar *> terminated = paths;
    terminated.push_back(nullptr);
    PendingCall fetch([service, &terminated](GAsyncReadyCallback callback, gpointer data) {
        secret_service_get_secrets_for_dbus_paths(service, terminated.data(), nullptr, callback, data);
    });
    GAsyncResult *result = co_await fetch;
    GError *error = nullptr;
    const HashTablePtr secrets(secret_service_get_secrets_for_dbus_paths_finish(service, result, &error));
    if (!secrets) {
        if (error)
            failed("copyDataBatch", error);
        co_return co_await secretsOneByOneAsync(service, std::move(paths));
    }
    SecretsByPath answers;
    for (const gchar *path : paths)
        answers.insert(QByteArray(path), secretIn(secrets.get(), path));
    co_return answers;
}

// The modification time of each item (seconds since the epoch), which the
// Secret Service moves at every write of the item; absent where it could not
// be read. A property read through GDBus itself: it leaves nothing behind,
// where libsecret's item proxy would.
QCoro::Task<std::vector<std::optional<quint64>>> modifiedTimesAsync(SecretService *service,
                                                                    std::vector<const gchar *> paths)
{
    GDBusConnection *connection = g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
    const gchar *name = g_dbus_proxy_get_name(G_DBUS_PROXY(service));
    std::vector<std::unique_ptr<PendingCall>> reads;
    for (const gchar *path : paths) {
        reads.push_back(std::make_unique<PendingCall>([connection, name, path](GAsyncReadyCallback callback, gpointer data) {
            g_dbus_connection_call(connection, name, path, "org.freedesktop.DBus.Properties", "Get",
                                   g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Modified"),
                                   G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, callback, data);
        }));
    }
    std::vector<std::optional<quint64>> times;
    for (const std::unique_ptr<PendingCall> &pending : reads) {
        GAsyncResult *result = co_await *pending;
        GError *error = nullptr;
        GVariant *reply = g_dbus_connection_call_finish(connection, result, &error);
        std::optional<quint64> time;
        if (reply) {
            GVariant *value = nullptr;
            g_variant_get(reply, "(v)", &value);
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT64))
                time = g_variant_get_uint64(value);
            g_variant_unref(value);
            g_variant_unref(reply);
        }
        if (error)
            g_error_free(error); // the item went meanwhile: its fetch tells
        times.push_back(time);
    }
    co_return times;
}

QString keyOf(const KeychainQuery &query)
{
    const QChar separator(0);
    return query.service + separator + query.account + separator + query.accessGroup.value_or(kSharedAccessGroup) +
           separator + (query.synchronizable ? u'1' : u'0');
}

using FetchedSecrets = SecretKeychainStore::FetchedSecrets;

QCoro::Task<QList<KeychainCopyResult>> readBatchAsync(std::shared_ptr<FetchedSecrets> fetched, QList<KeychainQuery> queries)
{
    if (queries.isEmpty())
        co_return {};
    const ServiceOrStatus connected = co_await secretServiceAsync("copyDataBatch");
    if (!connected.service)
        co_return QList<KeychainCopyResult>(queries.size(), KeychainCopyResult{connected.status, std::nullopt});
    SecretService *service = connected.service.get();
    const std::vector<Matches> matches = co_await searchAllAsync(service, queries, "copyDataBatch");
    // Taken before the times are read: every write the service stamped with
    // an earlier second came before the fetch that follows.
    const qint64 readAt = QDateTime::currentSecsSinceEpoch();

    std::vector<const gchar *> found = unlockedPaths(matches);
    const std::vector<std::optional<quint64>> times = co_await modifiedTimesAsync(service, found);
    QHash<QByteArray, std::optional<quint64>> modifiedAt;
    for (size_t i = 0; i < found.size(); ++i)
        modifiedAt.insert(QByteArray(found[i]), times[i]);

    // What was fetched before still answers for an item with the same path and
    // time, when that fetch came in a later second than the item's last write.
    SecretsByPath known;
    for (qsizetype i = 0; i < queries.size(); ++i) {
        const Matches &match = matches[size_t(i)];
        if (match.status != KeychainStatus::success || !match.hasUnlocked())
            continue;
        const QByteArray path(match.unlocked.get()[0]);
        const auto kept = fetched->byQuery.constFind(keyOf(queries[i]));
        const std::optional<quint64> modified = modifiedAt.value(path);
        if (kept != fetched->byQuery.constEnd() && modified && kept->path == path && kept->modified == *modified &&
            kept->readAt > qint64(kept->modified))
            known.insert(path, {KeychainStatus::success, kept->data});
    }
    std::vector<const gchar *> toFetch;
    for (const gchar *path : found) {
        if (!known.contains(QByteArray(path)) &&
            std::none_of(toFetch.begin(), toFetch.end(), [path](const gchar *other) { return g_str_equal(path, other); }))
            toFetch.push_back(path);
    }
    fetched->count += toFetch.size();
    const SecretsByPath got = co_await fetchSecretsAsync(service, toFetch);

    for (qsizetype i = 0; i < queries.size(); ++i) {
        const Matches &match = matches[size_t(i)];
        const QString key = keyOf(queries[i]);
        const QByteArray path = match.status == KeychainStatus::success && match.hasUnlocked()
                                    ? QByteArray(match.unlocked.get()[0])
                                    : QByteArray();
        const auto answer = got.constFind(path);
        const std::optional<quint64> modified = modifiedAt.value(path);
        if (answer != got.constEnd() && answer->status == KeychainStatus::success && modified)
            fetched->byQuery.insert(key, {path, *modified, readAt, answer->data});
        else if (!known.contains(path))
            fetched->byQuery.remove(key);
    }
    const std::function<KeychainCopyResult(const gchar *)> secretOf = [&](const gchar *path) {
        const QByteArray key(path);
        return known.contains(key) ? known.value(key) : got.value(key);
    };
    co_return resultsOf(matches, secretOf);
}

} // namespace

SecretKeychainStore::SecretKeychainStore() : m_fetched(std::make_shared<FetchedSecrets>()) {}

SecretKeychainStore::~SecretKeychainStore() = default;

void SecretKeychainStore::connect()
{
    if (!sessionBusConfigured())
        return;
    // libsecret keeps the service it made for later calls. A failure says
    // nothing here: the next call tries again and reports it as ever.
    GError *error = nullptr;
    serviceOrStatus(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error), nullptr, "connect");
    g_clear_error(&error);
}

int32_t SecretKeychainStore::add(const KeychainQuery &query, const QByteArray &data, KeychainAccessibility accessibility)
{
    auto [service, status] = secretService("add");
    if (!service)
        return status;
    const Matches existing = search(service.get(), query, "add");
    if (existing.status != KeychainStatus::success)
        return existing.status;
    if (existing.hasUnlocked() || existing.hasLocked())
        return KeychainStatus::duplicateItem;

    GError *error = nullptr;
    ObjectPtr<SecretCollection> collection(
        secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
    if (!collection)
        return error ? failed("add", error) : KeychainStatus::notAvailable; // no default keyring
    // Never ask for an unlock: that would put up a prompt and wait for it.
    if (secret_collection_get_locked(collection.get()))
        return KeychainStatus::interactionNotAllowed;

    const HashTablePtr attributes = attributesOf(query, accessibility);
    const QByteArray label = QStringLiteral("%1 (%2)").arg(query.service, query.account).toUtf8();
    const ValuePtr value = secretValueOf(data);
    ObjectPtr<SecretItem> item(secret_item_create_sync(collection.get(), genericPasswordSchema(), attributes.get(),
                                                       label.constData(), value.get(), SECRET_ITEM_CREATE_NONE, nullptr,
                                                       &error));
    if (!item)
        return error ? failed("add", error) : KeychainStatus::internalComponent;
    return KeychainStatus::success;
}

int32_t SecretKeychainStore::update(const KeychainQuery &query, const QByteArray &data)
{
    auto [service, status] = secretService("update");
    if (!service)
        return status;
    const Matches matches = search(service.get(), query, "update");
    if (matches.status != KeychainStatus::success)
        return matches.status;
    if (!matches.hasUnlocked())
        return matches.hasLocked() ? KeychainStatus::interactionNotAllowed : KeychainStatus::itemNotFound;

    // Sets the secret of the existing item, which keeps its path, label and
    // attributes (accessibility included). The Secret Service's own call,
    // through GDBus: libsecret's item proxy would read every property of the
    // item first and leave about a kilobyte behind for each write.
    const ValuePtr value = secretValueOf(data);
    GDBusConnection *connection = g_dbus_proxy_get_connection(G_DBUS_PROXY(service.get()));
    const gchar *name = g_dbus_proxy_get_name(G_DBUS_PROXY(service.get()));
    // The service's errors (an item removed meanwhile) map to libsecret's
    // domain once it is registered.
    (void)SECRET_ERROR;
    for (gchar **path = matches.unlocked.get(); *path; ++path) {
        GVariant *secret = secret_service_encode_dbus_secret(service.get(), value.get());
        GError *error = nullptr;
        GVariant *reply = g_dbus_connection_call_sync(connection, name, *path, "org.freedesktop.Secret.Item", "SetSecret",
                                                      g_variant_new_tuple(&secret, 1), G_VARIANT_TYPE_UNIT,
                                                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (!reply)
            return error ? failed("update", error) : KeychainStatus::internalComponent;
        g_variant_unref(reply);
    }
    return KeychainStatus::success;
}

KeychainCopyResult SecretKeychainStore::copyData(const KeychainQuery &query)
{
    auto [service, status] = secretService("copyData");
    if (!service)
        return {status, std::nullopt};
    const Matches matches = search(service.get(), query, "copyData");
    if (matches.status != KeychainStatus::success)
        return {matches.status, std::nullopt};
    if (!matches.hasUnlocked())
        return {matches.hasLocked() ? KeychainStatus::interactionNotAllowed : KeychainStatus::itemNotFound, std::nullopt};

    GError *error = nullptr;
    const ValuePtr value(secret_service_get_secret_for_dbus_path_sync(service.get(), matches.unlocked.get()[0], nullptr, &error));
    if (error)
        return {failed("copyData", error), std::nullopt};
    if (!value)
        return {KeychainStatus::success, std::nullopt};
    return {KeychainStatus::success, bytesOf(value.get())};
}

QList<KeychainCopyResult> SecretKeychainStore::copyDataBatch(const QList<KeychainQuery> &queries)
{
    if (queries.isEmpty())
        return {};
    auto [service, status] = secretService("copyDataBatch");
    if (!service)
        return QList<KeychainCopyResult>(queries.size(), KeychainCopyResult{status, std::nullopt});
    const std::vector<Matches> matches = searchAll(service.get(), queries, "copyDataBatch");

    std::vector<const gchar *> paths = unlockedPaths(matches);
    if (paths.empty())
        return resultsOf(matches, {});
    paths.push_back(nullptr);
    GError *error = nullptr;
    const HashTablePtr secrets(secret_service_get_secrets_for_dbus_paths_sync(service.get(), paths.data(), nullptr, &error));
    if (!secrets) {
        // An item removed since the search can fail the whole call; one
        // read per item tells each answer apart.
        if (error)
            failed("copyDataBatch", error);
        return KeychainStore::copyDataBatch(queries);
    }
    return resultsOf(matches, [&](const gchar *path) { return secretIn(secrets.get(), path); });
}

QCoro::Task<QList<KeychainCopyResult>> SecretKeychainStore::copyDataBatchAsync(QList<KeychainQuery> queries)
{
    if (!glibLoopServesThisThread())
        return KeychainStore::copyDataBatchAsync(std::move(queries));
    return readBatchAsync(m_fetched, std::move(queries));
}

quint64 SecretKeychainStore::secretsFetched() const
{
    return m_fetched->count;
}

int32_t SecretKeychainStore::remove(const KeychainQuery &query)
{
    auto [service, status] = secretService("remove");
    if (!service)
        return status;
    const Matches matches = search(service.get(), query, "remove");
    if (matches.status != KeychainStatus::success)
        return matches.status;
    if (!matches.hasUnlocked() && !matches.hasLocked())
        return KeychainStatus::itemNotFound;

    for (const StrvPtr *paths : {&matches.unlocked, &matches.locked}) {
        for (gchar **path = paths->get(); path && *path; ++path) {
            GError *error = nullptr;
            if (!secret_service_delete_item_dbus_path_sync(service.get(), *path, nullptr, &error))
                return error ? failed("remove", error) : KeychainStatus::internalComponent;
        }
    }
    return KeychainStatus::success;
}

} // namespace quill
