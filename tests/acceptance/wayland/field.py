#!/usr/bin/python3
"""A real application for the Wayland acceptance run: one window with a plain
field and a password field, in GTK 3, GTK 4 or Qt 6 (first argument). It says
"ready <pid>" on standard output once its window is shown and active, then
takes commands on standard input, one a line, and answers each with "ok" and
what was asked:
  focus plain|secret       moves the keyboard focus to that field
  text plain|secret TEXT   sets a field's text, the cursor at its end
  get plain|secret         answers "ok <the field's text, JSON-quoted>"
  active                   answers "ok 1" while the window is the active one
  quit
"""
import json
import os
import sys

TOOLKIT = sys.argv[1]


def answer(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def handle(line, fields, focus, set_text, get_text, is_active, quit):
    command, _, rest = line.partition(" ")
    target, _, value = rest.partition(" ")
    field = fields.get(target)
    if command == "focus" and field is not None:
        focus(field)
        answer("ok")
    elif command == "text" and field is not None:
        set_text(field, value)
        answer("ok")
    elif command == "get" and field is not None:
        answer("ok " + json.dumps(get_text(field), ensure_ascii=False))
    elif command == "active":
        answer("ok " + ("1" if is_active() else "0"))
    elif command == "quit":
        answer("ok")
        quit()
    else:
        answer("error")


def run_gtk(version):
    import gi
    gi.require_version("Gtk", version)
    from gi.repository import GLib, Gtk

    # Each toolkit's window is an application of its own.
    GLib.set_prgname("quill-field-" + TOOLKIT)
    ready = []
    if version == "3.0":
        window = Gtk.Window(title="quill field")
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
        window.add(box)
        add = box.pack_start
    else:
        window = Gtk.Window(title="quill field")
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
        window.set_child(box)
        add = lambda widget, *args: box.append(widget)
    plain = Gtk.Entry()
    secret = Gtk.Entry()
    secret.set_visibility(False)
    secret.set_input_purpose(Gtk.InputPurpose.PASSWORD)
    if version == "3.0":
        add(plain, False, False, 4)
        add(secret, False, False, 4)
    else:
        add(plain)
        add(secret)
    window.set_default_size(320, 120)
    fields = {"plain": plain, "secret": secret}

    def set_text(field, value):
        field.set_text(value)
        field.set_position(-1)

    def on_line(channel, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        handle(line.rstrip("\n"), fields, lambda f: f.grab_focus(), set_text, lambda f: f.get_text(),
               lambda: window.is_active(), loop.quit)
        return True

    def on_active(*_):
        if window.is_active() and not ready:
            ready.append(True)
            plain.grab_focus()
            answer("ready %d" % os.getpid())

    window.connect("notify::is-active", on_active)
    if version == "3.0":
        window.connect("destroy", lambda *_: loop.quit())
        window.show_all()
    else:
        window.connect("close-request", lambda *_: loop.quit() or False)
        window.present()
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_line)
    loop = GLib.MainLoop()
    loop.run()


def run_qt():
    from PyQt6.QtCore import QSocketNotifier, Qt
    from PyQt6.QtWidgets import QApplication, QLineEdit, QVBoxLayout, QWidget

    application = QApplication(sys.argv[:1])
    application.setApplicationName("quill-field-" + TOOLKIT)
    window = QWidget()
    window.setWindowTitle("quill field")
    layout = QVBoxLayout(window)
    plain = QLineEdit(window)
    secret = QLineEdit(window)
    secret.setEchoMode(QLineEdit.EchoMode.Password)
    layout.addWidget(plain)
    layout.addWidget(secret)
    window.resize(320, 120)
    fields = {"plain": plain, "secret": secret}
    ready = []

    def set_text(field, value):
        field.setText(value)
        field.end(False)

    def on_line():
        line = sys.stdin.readline()
        if not line:
            application.quit()
            return
        handle(line.rstrip("\n"), fields, lambda f: f.setFocus(), set_text, lambda f: f.text(),
               window.isActiveWindow, application.quit)

    def on_focus_window(*_):
        if window.isActiveWindow() and not ready:
            ready.append(True)
            plain.setFocus()
            answer("ready %d" % os.getpid())

    application.focusWindowChanged.connect(on_focus_window)
    notifier = QSocketNotifier(sys.stdin.fileno(), QSocketNotifier.Type.Read)
    notifier.activated.connect(on_line)
    window.show()
    application.exec()


if TOOLKIT == "gtk3":
    run_gtk("3.0")
elif TOOLKIT == "gtk4":
    run_gtk("4.0")
elif TOOLKIT == "qt6":
    run_qt()
else:
    sys.exit("usage: field.py gtk3|gtk4|qt6")
