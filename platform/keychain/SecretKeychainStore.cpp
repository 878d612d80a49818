// libsecret (GLib) comes before any Qt header: Qt's `signals` keyword would
// clash with GIO's declarations.
// The D-Bus path calls tell locked items apart from missing ones without
// unlocking anything (no prompt); libsecret files them as "unstable" API.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include "platform/keychain/SecretKeychainStore.h"

#include "platform/log/Log.h"
#include "platform/log/Loggers.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <vector>

namespace quill {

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

ServiceOrStatus secretService(const char *operation)
{
    if (!sessionBusConfigured()) {
        logs::keychain().error(QStringLiteral("keychainCallFailed"),
                               {{QStringLiteral("operation"), QString::fromLatin1(operation)},
                                {QStringLiteral("status"), QString::number(KeychainStatus::notAvailable)},
                                {QStringLiteral("reason"), QStringLiteral("noSessionBus")}});
        return {nullptr, KeychainStatus::notAvailable};
    }
    GError *error = nullptr;
    ObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
    if (!service)
        return {nullptr, error ? failed(operation, error) : KeychainStatus::notAvailable};
    // GIO's shared bus connection ends the process when the bus goes away;
    // a lost bus must only fail keychain calls.
    g_dbus_connection_set_exit_on_close(g_dbus_proxy_get_connection(G_DBUS_PROXY(service.get())), FALSE);
    return {std::move(service), KeychainStatus::success};
}

// The D-Bus paths of the items the query addresses, unlocked and locked.
struct Matches {
    StrvPtr unlocked;
    StrvPtr locked;
    int32_t status = KeychainStatus::success;

    bool hasUnlocked() const { return unlocked && unlocked.get()[0]; }
    bool hasLocked() const { return locked && locked.get()[0]; }
};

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
        gchar **unlocked = nullptr;
        gchar **locked = nullptr;
        GError *error = nullptr;
        const gboolean ok =
            secret_service_search_for_dbus_paths_finish(SECRET_SERVICE(source), result, &unlocked, &locked, &error);
        *search->matches = Matches{StrvPtr(unlocked), StrvPtr(locked)};
        if (!ok)
            search->matches->status = error ? failed(search->operation, error) : KeychainStatus::internalComponent;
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

} // namespace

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
    // attributes (accessibility included).
    const ValuePtr value = secretValueOf(data);
    for (gchar **path = matches.unlocked.get(); *path; ++path) {
        GError *error = nullptr;
        ObjectPtr<SecretItem> item(secret_item_new_for_dbus_path_sync(service.get(), *path, SECRET_ITEM_NONE, nullptr, &error));
        if (!item)
            return error ? failed("update", error) : KeychainStatus::internalComponent;
        if (!secret_item_set_secret_sync(item.get(), value.get(), nullptr, &error))
            return error ? failed("update", error) : KeychainStatus::internalComponent;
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

    std::vector<const gchar *> paths;
    for (const Matches &found : matches) {
        if (found.status == KeychainStatus::success && found.hasUnlocked())
            paths.push_back(found.unlocked.get()[0]);
    }
    HashTablePtr secrets;
    if (!paths.empty()) {
        paths.push_back(nullptr);
        GError *error = nullptr;
        secrets.reset(secret_service_get_secrets_for_dbus_paths_sync(service.get(), paths.data(), nullptr, &error));
        if (!secrets) {
            // An item removed since the search can fail the whole call; one
            // read per item tells each answer apart.
            if (error)
                failed("copyDataBatch", error);
            return KeychainStore::copyDataBatch(queries);
        }
    }

    QList<KeychainCopyResult> results;
    results.reserve(queries.size());
    for (const Matches &found : matches) {
        if (found.status != KeychainStatus::success) {
            results.append({found.status, std::nullopt});
        } else if (!found.hasUnlocked()) {
            results.append({found.hasLocked() ? KeychainStatus::interactionNotAllowed : KeychainStatus::itemNotFound,
                            std::nullopt});
        } else if (auto *value = static_cast<SecretValue *>(g_hash_table_lookup(secrets.get(), found.unlocked.get()[0]))) {
            results.append({KeychainStatus::success, bytesOf(value)});
        } else {
            results.append({KeychainStatus::success, std::nullopt});
        }
    }
    return results;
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
