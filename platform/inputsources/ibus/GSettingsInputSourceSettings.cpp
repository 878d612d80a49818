// GIO comes before any Qt header: Qt's `signals` keyword would clash with its
// declarations.
#include <gio/gio.h>

#include "platform/inputsources/ibus/GSettingsInputSourceSettings.h"

#include "platform/log/Log.h"
#include "platform/log/Loggers.h"

#include <memory>

namespace quill {

namespace {

// Gives back the one reference a `Settings` owns. `unique_ptr` does not call its deleter for null,
// so no check is needed here.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
// The same for a `Variant`. It must hold a full reference, not a floating one that another call
// will take over.
struct VariantUnref {
    void operator()(GVariant *variant) const { g_variant_unref(variant); }
};
using Settings = std::unique_ptr<GSettings, ObjectUnref>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// The schema's settings; none, logged, when the schema is not installed
// (GSettings would abort the process for a missing one).
Settings open(const QString &schemaName)
{
    // The default source is borrowed and must not be released; it is null when no schemas are
    // installed at all. TRUE makes the lookup search the parent sources as well.
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    GSettingsSchema *schema = source ? g_settings_schema_source_lookup(source, schemaName.toUtf8().constData(), TRUE) : nullptr;
    if (!schema) {
        logs::inputSources().error(QStringLiteral("inputSourceSchemaMissing"), {{QStringLiteral("schema"), schemaName}});
        return nullptr;
    }
    // The two nulls choose the default backend and the schema's own path. The settings object
    // holds its own reference to the schema, so the one from the lookup is released right after.
    Settings settings(g_settings_new_full(schema, nullptr, nullptr));
    g_settings_schema_unref(schema);
    return settings;
}

// Reads the key when it holds the expected type.
Variant read(GSettings *settings, const QString &key, const char *type)
{
    // The key must exist in the schema: GSettings treats an unknown one as a programming error,
    // not as a null result.
    Variant value(g_settings_get_value(settings, key.toUtf8().constData()));
    // The decoders walk the value with fixed format strings, so a value of another type must not
    // reach them.
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE(type))) {
        logs::inputSources().error(QStringLiteral("inputSourcesUnreadable"), {{QStringLiteral("key"), key}});
        return nullptr;
    }
    return value;
}

// Takes over the floating reference that `variantOf` returns: `g_settings_set_value` consumes it,
// so neither this function nor its callers release `value`.
bool write(GSettings *settings, const QString &key, GVariant *value)
{
    const bool stored = g_settings_set_value(settings, key.toUtf8().constData(), value);
    // The backend writes in the background; wait until it has.
    g_settings_sync();
    // `stored` is false when the key is not writable, for example when an administrator has locked
    // it.
    if (!stored)
        logs::inputSources().error(QStringLiteral("inputSourcesNotStored"), {{QStringLiteral("key"), key}});
    return stored;
}

InputSourceEntries entriesOf(GVariant *value)
{
    InputSourceEntries entries;
    GVariantIter iter;
    g_variant_iter_init(&iter, value);
    const gchar *type = nullptr;
    const gchar *identifier = nullptr;
    // "&s" lends pointers into `value` instead of copying, so nothing is freed here. `fromUtf8`
    // makes the copies that outlive the variant.
    while (g_variant_iter_next(&iter, "(&s&s)", &type, &identifier))
        entries.append({QString::fromUtf8(type), QString::fromUtf8(identifier)});
    return entries;
}

GVariant *variantOf(const InputSourceEntries &entries)
{
    GVariantBuilder builder;
    // The full array type is given up front so that an empty list can be built too; there would be
    // no element to infer the type from.
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ss)"));
    // The temporary UTF-8 buffers last until the end of the call, and the builder copies the
    // strings within it.
    for (const auto &[type, identifier] : entries)
        g_variant_builder_add(&builder, "(ss)", type.toUtf8().constData(), identifier.toUtf8().constData());
    // Ends the builder, which lives on the stack and needs no further clearing, and returns a
    // floating reference for `write` to hand on.
    return g_variant_builder_end(&builder);
}

QStringList namesOf(GVariant *value)
{
    QStringList names;
    GVariantIter iter;
    g_variant_iter_init(&iter, value);
    const gchar *name = nullptr;
    // As in `entriesOf`, the name is only borrowed from `value` and is copied before the next
    // step.
    while (g_variant_iter_next(&iter, "&s", &name))
        names.append(QString::fromUtf8(name));
    return names;
}

GVariant *variantOf(const QStringList &names)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const QString &name : names)
        g_variant_builder_add(&builder, "s", name.toUtf8().constData());
    return g_variant_builder_end(&builder);
}

// Reads the list, lets `edit` change it, and writes it back only when it changed.
template<class List, class Edit>
bool update(const QString &schema, const QString &key, const char *type, List (*decode)(GVariant *), Edit edit)
{
    // `List` is deduced from `decode` and also selects the `variantOf` overload, so `type` has to
    // describe the same shape: "a(ss)" with `entriesOf`, "as" with `namesOf`.
    const Settings settings = open(schema);
    if (!settings)
        return false;
    const Variant value = read(settings.get(), key, type);
    if (!value)
        return false;
    // None from `edit` means the list already is as wanted. That counts as success, which makes
    // repeating an enable or disable harmless.
    const std::optional<List> changed = edit(decode(value.get()));
    return !changed || write(settings.get(), key, variantOf(*changed));
}

} // namespace

GSettingsInputSourceSettings::Desktop GSettingsInputSourceSettings::desktopOf(const QString &currentDesktop)
{
    return inputsources::isGnomeDesktop(currentDesktop) ? Desktop::gnome : Desktop::other;
}

std::optional<QStringList> GSettingsInputSourceSettings::enabledEngines()
{
    // This one flag picks schema, key, type and decoder; the four must stay in step.
    const bool gnome = m_desktop == Desktop::gnome;
    const Settings settings = open(gnome ? kGnomeSchema : kIbusSchema);
    if (!settings)
        return std::nullopt;
    const Variant value = read(settings.get(), gnome ? kGnomeKey : kIbusKey, gnome ? "a(ss)" : "as");
    if (!value)
        return std::nullopt;
    return gnome ? inputsources::ibusEngines(entriesOf(value.get())) : namesOf(value.get());
}

std::optional<QString> GSettingsInputSourceSettings::keyboardLayout()
{
    if (m_desktop != Desktop::gnome)
        return std::nullopt;
    const Settings settings = open(kGnomeSchema);
    if (!settings)
        return std::nullopt;
    const Variant value = read(settings.get(), kGnomeKey, "a(ss)");
    if (!value)
        return std::nullopt;
    return inputsources::firstLayout(entriesOf(value.get()));
}

bool GSettingsInputSourceSettings::enableEngine(const QString &engine)
{
    // The lambdas may capture `engine` by reference because `update` calls them before it returns.
    // Their list type decides which `withEngine` overload runs.
    if (m_desktop == Desktop::gnome)
        return update(kGnomeSchema, kGnomeKey, "a(ss)", entriesOf,
                      [&](const InputSourceEntries &entries) { return inputsources::withEngine(entries, engine); });
    return update(kIbusSchema, kIbusKey, "as", namesOf,
                  [&](const QStringList &names) { return inputsources::withEngine(names, engine); });
}

bool GSettingsInputSourceSettings::disableEngine(const QString &engine)
{
    if (m_desktop == Desktop::gnome) {
        // Used for both lists below, the enabled sources first. If that update fails, the recent
        // ones are not touched. If only the second fails, the result is false with the first
        // already stored; a repeated call finds the first unchanged and goes on to the second.
        const auto without = [&](const InputSourceEntries &entries) {
            return inputsources::withoutEngine(entries, engine);
        };
        // Left among the recent sources, it is what the shell selects first.
        return update(kGnomeSchema, kGnomeKey, "a(ss)", entriesOf, without)
            && update(kGnomeSchema, kGnomeRecentKey, "a(ss)", entriesOf, without);
    }
    return update(kIbusSchema, kIbusKey, "as", namesOf,
                  [&](const QStringList &names) { return inputsources::withoutEngine(names, engine); });
}

bool GSettingsInputSourceSettings::selectEngine(const QString &engine)
{
    if (m_desktop != Desktop::gnome)
        return true;
    const Settings settings = open(kGnomeSchema);
    if (!settings)
        return false;
    const Variant sources = read(settings.get(), kGnomeKey, "a(ss)");
    const Variant recent = read(settings.get(), kGnomeRecentKey, "a(ss)");
    // Both lists are needed: an order built from one alone could leave out sources that only the
    // other names.
    if (!sources || !recent)
        return false;
    const std::optional<InputSourceEntries> changed =
        inputsources::withEngineFirst(entriesOf(recent.get()), entriesOf(sources.get()), engine);
    // Only the recent list is written; the enabled sources, and whether the engine is among them,
    // stay as they were.
    return !changed || write(settings.get(), kGnomeRecentKey, variantOf(*changed));
}

GSettingsInputSourceWatch::GSettingsInputSourceWatch(GSettingsInputSourceSettings::Desktop desktop)
{
    const bool gnome = desktop == GSettingsInputSourceSettings::Desktop::gnome;
    // Without the schema `m_settings` stays null: listeners can still be added, but nothing calls
    // them.
    Settings settings = open(gnome ? GSettingsInputSourceSettings::kGnomeSchema : GSettingsInputSourceSettings::kIbusSchema);
    if (!settings)
        return;
    const QByteArray key = (gnome ? GSettingsInputSourceSettings::kGnomeKey : GSettingsInputSourceSettings::kIbusKey).toUtf8();
    // From here the destructor owns the reference, since the member is a plain pointer.
    m_settings = settings.release();
    // The detail after "changed::" limits the signal to this one key, such as "changed::sources".
    // GLib keeps the bare `this`, so the object must stay at its address until the handler is
    // disconnected.
    g_signal_connect(m_settings, ("changed::" + key).constData(), G_CALLBACK(&GSettingsInputSourceWatch::changed), this);
    // GSettings tells of a key's changes only once it has been read with a handler connected.
    g_variant_unref(g_settings_get_value(m_settings, key.constData()));
}

GSettingsInputSourceWatch::~GSettingsInputSourceWatch()
{
    if (m_settings) {
        // Disconnected before the reference is given up: if something else still held the settings
        // object, its signal would otherwise call into a destroyed watch.
        g_signal_handlers_disconnect_by_data(m_settings, this);
        g_object_unref(m_settings);
    }
}

void GSettingsInputSourceWatch::onChanged(QObject *context, std::function<void()> changed)
{
    m_listeners.add(context, std::move(changed));
}

// Static because GLib calls it as a plain C function; the pointer given at connection arrives as
// the last argument.
void GSettingsInputSourceWatch::changed(GSettings *, const char *, void *self)
{
    static_cast<GSettingsInputSourceWatch *>(self)->m_listeners.tell();
}

} // namespace quill
