#pragma once

#include <QString>
#include <QStringList>

// The keys of the conversion triggers as a PC keyboard labels them, the same
// in both interface languages: the key badges of the shortcut rows and the
// keys a text names.
namespace quill::ShortcutKeys {

inline const QString capsLock = QStringLiteral("Caps Lock");
inline const QString altReturn = QStringLiteral("Alt+Return");
inline const QString actionMenu = QStringLiteral("Alt+Caps Lock / Alt+Shift+Return");
inline const QString actionMenuByReturn = QStringLiteral("Alt+Shift+Return");

// The Convert keys that work on this desktop, in the order the pages name
// them: Caps Lock where its switch is on and the Caps key converts here
// (capsKeyConverts, platform/keyboard), Alt+Return where its switch is on.
inline QStringList convertKeys(bool capsLockOn, bool altReturnOn, bool capsKeyConverts)
{
    QStringList keys;
    if (capsLockOn && capsKeyConverts)
        keys.append(capsLock);
    if (altReturnOn)
        keys.append(altReturn);
    return keys;
}

// The action menu's keys on this desktop: Alt+Caps Lock only where the Caps
// key converts.
inline const QString &actionMenuKeys(bool capsKeyConverts)
{
    return capsKeyConverts ? actionMenu : actionMenuByReturn;
}

} // namespace quill::ShortcutKeys
