#pragma once

#include <QString>

// The keys of the conversion triggers as a PC keyboard labels them, the same
// in both interface languages: the key badges of the shortcut rows and the
// keys a text names.
namespace quill::ShortcutKeys {

inline const QString capsLock = QStringLiteral("Caps Lock");
inline const QString altReturn = QStringLiteral("Alt+Return");
inline const QString actionMenu = QStringLiteral("Alt+Caps Lock / Alt+Shift+Return");

} // namespace quill::ShortcutKeys
