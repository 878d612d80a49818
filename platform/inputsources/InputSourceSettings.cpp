/*
 * Computes edited copies of input-source lists and picks engines or a layout out of them, without
 * touching any stored setting. The edits leave their arguments alone and return none when nothing
 * would change, which lets the caller skip the write. An entry counts as an engine's only when
 * both its type and its identifier match, so a layout of the same name is left in place.
 */
#include "platform/inputsources/InputSourceSettings.h"

namespace quill::inputsources {

bool isGnomeDesktop(const QString &currentDesktop)
{
    // Whole parts are compared: "ubuntu:GNOME" matches by its second part, while "GNOME-Classic"
    // alone does not.
    const QStringList desktops = currentDesktop.split(u':');
    return std::any_of(desktops.begin(), desktops.end(),
                       [](const QString &desktop) { return desktop.compare(u"GNOME", Qt::CaseInsensitive) == 0; });
}

namespace {

bool isEngineEntry(const QPair<QString, QString> &entry, const QString &engine)
{
    return entry.first == kIbusSourceType && entry.second == engine;
}

} // namespace

QStringList ibusEngines(const InputSourceEntries &entries)
{
    QStringList engines;
    for (const auto &[type, identifier] : entries) {
        if (type == kIbusSourceType)
            engines.append(identifier);
    }
    return engines;
}

QString firstLayout(const InputSourceEntries &entries)
{
    for (const auto &[type, identifier] : entries) {
        // A layout source with an empty identifier is passed over in favour of a later one.
        if (type == kLayoutSourceType && !identifier.isEmpty())
            return identifier;
    }
    return kGnomeDefaultLayout;
}

std::optional<InputSourceEntries> withEngine(const InputSourceEntries &entries, const QString &engine)
{
    if (std::any_of(entries.begin(), entries.end(), [&](const auto &entry) { return isEngineEntry(entry, engine); }))
        return std::nullopt;
    InputSourceEntries result = entries;
    // Adding "anthy" to an empty list gives ('xkb', 'us'), ('ibus', 'anthy').
    if (result.isEmpty())
        result.append({kLayoutSourceType, kGnomeDefaultLayout});
    result.append({kIbusSourceType, engine});
    return result;
}

std::optional<InputSourceEntries> withoutEngine(const InputSourceEntries &entries, const QString &engine)
{
    InputSourceEntries result = entries;
    if (result.removeIf([&](const auto &entry) { return isEngineEntry(entry, engine); }) == 0)
        return std::nullopt;
    return result;
}

std::optional<InputSourceEntries> withEngineFirst(const InputSourceEntries &recent, const InputSourceEntries &sources,
                                                  const QString &engine)
{
    // With "anthy", recent sources de, anthy and sources de, anthy, fr give anthy, de, fr. The
    // `contains` test keeps the engine from returning at its old place and drops repeated entries.
    InputSourceEntries result{{kIbusSourceType, engine}};
    for (const InputSourceEntries *list : {&recent, &sources}) {
        for (const auto &entry : *list) {
            if (!result.contains(entry))
                result.append(entry);
        }
    }
    // The order counts in this comparison, so moving the engine to the front is a change even when
    // no entry is new.
    if (result == recent)
        return std::nullopt;
    return result;
}

std::optional<QStringList> withEngine(const QStringList &engines, const QString &engine)
{
    if (engines.contains(engine))
        return std::nullopt;
    return engines + QStringList{engine};
}

std::optional<QStringList> withoutEngine(const QStringList &engines, const QString &engine)
{
    // `removeAll` takes out repeated names too, and its count tells whether anything changed.
    QStringList result = engines;
    if (result.removeAll(engine) == 0)
        return std::nullopt;
    return result;
}

} // namespace quill::inputsources
