// GIO before any Qt header: Qt's `signals` keyword would clash with its declarations.
#include <gio/gio.h>
// The backend's class: whether it has writes to wait for.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

#include "platform/keyboard/GnomeKeyboardOptionStore.h"

#include "platform/log/Loggers.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quill {

namespace {

// "keyboardOptions status=<status> reason=<reason> ..."
void logStore(LogLevel level, const QString &status, const QString &reason, const LogFields &more = {})
{
    const LogFields fields{{QStringLiteral("status"), status}, {QStringLiteral("reason"), reason}};
    logs::keyboardOptions().log(level, QStringLiteral("keyboardOptions"), fields + more);
}

// The schema of `source`, or null when it is missing or its key is not a
// list of texts.
GSettingsSchema *lookUpSchema(GSettingsSchemaSource *source)
{
    GSettingsSchema *schema =
        source ? g_settings_schema_source_lookup(source, GnomeKeyboardOptionStore::kSchemaId, TRUE) : nullptr;
    if (!schema)
        return nullptr;
    bool usable = false;
    if (g_settings_schema_has_key(schema, GnomeKeyboardOptionStore::kOptionsKey)) {
        GSettingsSchemaKey *key = g_settings_schema_get_key(schema, GnomeKeyboardOptionStore::kOptionsKey);
        usable = g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_STRING_ARRAY);
        g_settings_schema_key_unref(key);
    }
    if (!usable) {
        g_settings_schema_unref(schema);
        return nullptr;
    }
    return schema;
}

// The backend's sync (g_settings_sync) waits for the settings service's
// answers as long as D-Bus lets a call wait (25 s): it runs on a thread of its
// own, and callers wait for it no longer than they ask.
struct BackendSync : std::enable_shared_from_this<BackendSync> {
    std::mutex mutex;
    std::condition_variable answered;
    quint64 requested = 0; // the writes callers wait for
    quint64 synced = 0;    // the writes the backend has answered
    bool running = false;

    static void run(std::shared_ptr<BackendSync> sync)
    {
        std::unique_lock lock(sync->mutex);
        while (sync->synced < sync->requested) {
            const quint64 target = sync->requested;
            lock.unlock();
            g_settings_sync();
            lock.lock();
            sync->synced = target;
            sync->answered.notify_all();
        }
        sync->running = false;
    }

    // Whether the first `writes` writes were answered within `wait`.
    bool await(quint64 writes, std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex);
        requested = std::max(requested, writes);
        if (synced >= writes)
            return true;
        if (!std::exchange(running, true))
            std::thread(run, shared_from_this()).detach();
        return answered.wait_for(lock, wait, [&] { return synced >= writes; });
    }
};

} // namespace

// The settings are opened at the first call, not when the store is made:
// the first GSettings of a process loads the settings backend, which a
// program's start need not wait for.
struct GnomeKeyboardOptionStore::Impl {
    // Without a source: the schemas installed on the system.
    Impl() : systemSchemas(true) {}
    // Owns `source`, which may be null (no schemas).
    explicit Impl(GSettingsSchemaSource *source) : source(source) {}
    ~Impl()
    {
        if (settings)
            g_object_unref(settings);
        if (source)
            g_settings_schema_source_unref(source);
    }

    GSettings *opened()
    {
        if (triedToOpen)
            return settings;
        triedToOpen = true;
        if (GSettingsSchema *schema = lookUpSchema(systemSchemas ? g_settings_schema_source_get_default() : source)) {
            settings = g_settings_new_full(schema, nullptr, nullptr);
            g_settings_schema_unref(schema);
            // A backend without a sync of its own (memory, key file) has
            // saved a write by the time it returns.
            GSettingsBackend *backend = nullptr;
            g_object_get(settings, "backend", &backend, nullptr);
            savesAtOnce = !backend || !G_SETTINGS_BACKEND_GET_CLASS(backend)->sync;
            if (backend)
                g_object_unref(backend);
        } else {
            logStore(LogLevel::notice, QStringLiteral("unsupported"), QStringLiteral("schemaMissing"),
                     {{QStringLiteral("schema"), QString::fromLatin1(kSchemaId)}});
        }
        return settings;
    }

    bool systemSchemas = false;
    GSettingsSchemaSource *source = nullptr;
    bool triedToOpen = false;
    GSettings *settings = nullptr;
    bool savesAtOnce = false;
    // Writes made, and the last list written.
    quint64 writes = 0;
    std::optional<QStringList> lastWritten;
    std::shared_ptr<BackendSync> sync = std::make_shared<BackendSync>();
};

GnomeKeyboardOptionStore::GnomeKeyboardOptionStore() : m_impl(std::make_unique<Impl>()) {}

GnomeKeyboardOptionStore::GnomeKeyboardOptionStore(const QString &schemaFolder)
    : m_impl(std::make_unique<Impl>(g_settings_schema_source_new_from_directory(schemaFolder.toLocal8Bit().constData(),
                                                                                nullptr, FALSE, nullptr)))
{
}

GnomeKeyboardOptionStore::~GnomeKeyboardOptionStore() = default;

std::expected<QStringList, KeyboardOptionError> GnomeKeyboardOptionStore::options()
{
    GSettings *settings = m_impl->opened();
    if (!settings)
        return std::unexpected(KeyboardOptionError::unsupported);
    GVariant *value = g_settings_get_value(settings, kOptionsKey);
    QStringList stored;
    gsize count = 0;
    const gchar **entries = g_variant_get_strv(value, &count);
    for (gsize i = 0; i < count; ++i)
        stored.append(QString::fromUtf8(entries[i]));
    g_free(entries);
    g_variant_unref(value);
    const std::expected<QStringList, KeyboardOptionError> checked = checkedKeyboardOptions(stored);
    if (!checked)
        logStore(LogLevel::error, QStringLiteral("unreadable"), QStringLiteral("notAnOptionList"),
                 {{QStringLiteral("count"), QString::number(stored.size())}});
    return checked;
}

std::expected<void, KeyboardOptionError> GnomeKeyboardOptionStore::setOptions(const QStringList &options)
{
    GSettings *settings = m_impl->opened();
    if (!settings)
        return std::unexpected(KeyboardOptionError::unsupported);
    std::vector<QByteArray> utf8;
    std::vector<const gchar *> entries;
    utf8.reserve(options.size());
    for (const QString &option : options)
        entries.push_back(utf8.emplace_back(option.toUtf8()).constData());
    GVariant *value = g_variant_new_strv(entries.data(), gssize(entries.size()));
    // Consumes the floating value.
    if (!g_settings_set_value(settings, kOptionsKey, value)) {
        logStore(LogLevel::error, QStringLiteral("notWritten"), QStringLiteral("keyNotWritable"));
        return std::unexpected(KeyboardOptionError::notWritten);
    }
    ++m_impl->writes;
    m_impl->lastWritten = options;
    return {};
}

OptionListSave GnomeKeyboardOptionStore::flush(std::chrono::milliseconds wait)
{
    Impl &impl = *m_impl;
    if (!impl.lastWritten)
        return OptionListSave::saved;
    if (!impl.savesAtOnce && !impl.sync->await(impl.writes, wait))
        return OptionListSave::unanswered;
    return options() == *impl.lastWritten ? OptionListSave::saved : OptionListSave::notSaved;
}

} // namespace quill
