#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quill {

// The input sources the desktop offers the user to switch between: on GNOME
// its input-source list (entries such as ('xkb', 'de') and ('ibus', 'anthy')),
// elsewhere IBus's preloaded engines. Every call reads the setting afresh.
class InputSourceSettings {
public:
    virtual ~InputSourceSettings() = default;

    // The IBus engines among the sources, in the desktop's order; none when
    // the setting cannot be read.
    virtual std::optional<QStringList> enabledEngines() = 0;
    // Adds the engine after every other source, which all stay as they are;
    // true when it is stored (also when it was there already).
    virtual bool enableEngine(const QString &engine) = 0;
    // Removes every entry of the engine, leaving the others in their places,
    // on GNOME from its most recently used sources too (see selectEngine);
    // true when it is stored (also when it was not there).
    virtual bool disableEngine(const QString &engine) = 0;
    // Makes the engine, once enabled, the source the desktop selects itself
    // the next time IBus becomes ready to it: on GNOME the first of its most
    // recently used sources, which GNOME Shell reads at login and after each
    // restart of the daemon (setting the daemon's engine behind its back
    // leaves its indicator on another source). Where the desktop keeps no
    // such list (IBus's own panel follows the daemon's engine) nothing is
    // written. True when stored (also when it was so already).
    virtual bool selectEngine(const QString &engine) = 0;
    // The keyboard layout an engine declares so that the desktop applies its
    // keyboard options along with it (GNOME applies them only together with a
    // layout it knows): GNOME's first layout source ("de+nodeadkeys"), or the
    // one GNOME falls back to when it lists none. None where the desktop keeps
    // no layouts of its own (IBus's list) or the setting cannot be read.
    virtual std::optional<QString> keyboardLayout() = 0;
};

// Tells when the desktop's input sources change: the user adds or removes
// one in the desktop's settings, or another program does. Main thread.
class InputSourceWatch {
public:
    virtual ~InputSourceWatch() = default;
    // Calls `changed` at each change while `context` lives.
    virtual void onChanged(QObject *context, std::function<void()> changed) = 0;
};

// GNOME's input-source list: (type, identifier) pairs.
using InputSourceEntries = QList<QPair<QString, QString>>;

namespace inputsources {

inline const QString kIbusSourceType = QStringLiteral("ibus");
inline const QString kLayoutSourceType = QStringLiteral("xkb");
// GNOME's layout when its list names none.
inline const QString kGnomeDefaultLayout = QStringLiteral("us");

// Whether the desktop named by XDG_CURRENT_DESKTOP (a colon-separated list,
// "ubuntu:GNOME") keeps its input sources in GNOME's setting.
bool isGnomeDesktop(const QString &currentDesktop);

QStringList ibusEngines(const InputSourceEntries &entries);
// The first layout source's identifier, else GNOME's default layout.
QString firstLayout(const InputSourceEntries &entries);
// The list with the engine appended unless it is there; none when unchanged.
// An empty list stands for GNOME's default layout, which stays a source.
std::optional<InputSourceEntries> withEngine(const InputSourceEntries &entries, const QString &engine);
// The list without any entry of the engine; none when unchanged.
std::optional<InputSourceEntries> withoutEngine(const InputSourceEntries &entries, const QString &engine);
// GNOME's most recently used sources with the engine first, then the others
// the list names in their order, then the sources it does not name in theirs:
// GNOME Shell reads a list of one entry as no order at all. None when unchanged.
std::optional<InputSourceEntries> withEngineFirst(const InputSourceEntries &recent, const InputSourceEntries &sources,
                                                  const QString &engine);
// The same for IBus's list of engine names.
std::optional<QStringList> withEngine(const QStringList &engines, const QString &engine);
std::optional<QStringList> withoutEngine(const QStringList &engines, const QString &engine);

} // namespace inputsources

} // namespace quill
