#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace quill {

// The Qt platform the program's windows run on, chosen once before the
// application object is made.
//
// Under GNOME on Wayland, mutter makes a Wayland client's window a dialog of
// its parent only through GTK's own protocol (gtk_shell1's set_modal; the
// xdg-dialog protocol only from mutter 46), neither of which Qt 6.4's
// Wayland client speaks: a sheet there is a new window of the normal type,
// placed at the screen's corner with a title bar of its own. Through
// Xwayland the same sheet is a modal dialog of its window
// (_NET_WM_WINDOW_TYPE_DIALOG, WM_TRANSIENT_FOR, _NET_WM_STATE_MODAL),
// which mutter centres over the window and attaches to it.
namespace WindowPlatform {

// "xcb" in a GNOME session on Wayland that offers Xwayland (DISPLAY) where
// nobody asked for a platform (QT_QPA_PLATFORM); else empty: Qt's own choice.
QString choose(const QProcessEnvironment &environment);

} // namespace WindowPlatform
} // namespace quill
