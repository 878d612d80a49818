#!/usr/bin/python3
"""The settings application's sheets in GNOME Shell on Wayland, inside
tests/acceptance/wayland/session.sh: the program as a session starts it
(QuillvaneMac, no platform asked for), its guide as a first start opens it,
then the provider sheet of an own key, reached with the keyboard (mutter's
remote-desktop keys, the focus read over AT-SPI). Each must be a modal dialog
of the settings window, centred over it, as GNOME places its own dialogs.
Prints one table row per sheet and exits non-zero when one is not.

Environment: QUILL_SETTINGS_APP (the program), QUILL_ACCEPTANCE_SETTINGS (the
settings tool)."""
import os
import subprocess
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from run import Desktop, wait_for  # noqa: E402

TAB, DOWN, SPACE, ESCAPE = 15, 108, 57, 1
# Meta.WindowType
MODAL_DIALOG = 4

# The program's windows, by its process.
WINDOWS = ("global.get_window_actors().map(a => a.meta_window).filter(w => w.get_pid() == %d)"
           ".map(w => { const r = w.get_frame_rect(); const p = w.get_transient_for();"
           " return {type: w.get_window_type(), attached: w.is_attached_dialog(), parent: p ? p.get_id() : null,"
           " frame: [r.x, r.y, r.width, r.height]}; })")


# Activates the program's window, then whether the keyboard went to a dialog
# of it.
PICK_WINDOW = ("(() => { const ws = global.get_window_actors().map(a => a.meta_window)"
               ".filter(w => w.get_pid() == %d); const main = ws.find(w => !w.get_transient_for());"
               " main.activate(global.get_current_time()); const f = global.display.focus_window;"
               " return !!f && !!f.get_transient_for(); })()")


def application():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(i)
        if child is not None and child.get_name() == "QuillvaneMac":
            return child
    return None


def focused_name():
    """The name of the control with the keyboard focus (a list's current item
    counts only with its list, as Qt marks it focused either way)."""
    def walk(node, parent_focused):
        states = node.get_state_set()
        focused = states.contains(Atspi.StateType.FOCUSED) and states.contains(Atspi.StateType.SHOWING)
        if focused and (node.get_role() != Atspi.Role.LIST_ITEM or parent_focused):
            return node.get_name()
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            found = child is not None and walk(child, focused)
            if found:
                return found
        return None
    app = application()
    return walk(app, False) if app else None


def sheet_row(desktop, pid, name):
    query = WINDOWS % pid
    windows = wait_for(lambda: [w for w in desktop.eval(query) or [] if w["parent"] is not None], 30)
    main = [w for w in desktop.eval(query) or [] if w["parent"] is None]
    if not windows or len(main) != 1:
        return (name, "not shown", "", "", False)
    sheet, window = windows[0], main[0]
    x, y, width, height = sheet["frame"]
    wx, wy, wwidth, wheight = window["frame"]
    centred = abs((x + width / 2) - (wx + wwidth / 2)) <= 2 and wy <= y and y + height <= wy + wheight
    ok = sheet["type"] == MODAL_DIALOG and centred
    where = "(%d, %d) over (%d, %d) %dx%d" % (x, y, wx, wy, wwidth, wheight)
    return (name, "modal dialog" if sheet["type"] == MODAL_DIALOG else "type %d" % sheet["type"],
            "yes" if sheet["attached"] else "no", where, ok)


def tab_to(desktop, prefix, keys=40):
    for _ in range(keys):
        if (focused_name() or "").startswith(prefix):
            return True
        desktop.tap(TAB, pause=0.2)
    return (focused_name() or "").startswith(prefix)


def main():
    subprocess.run([os.environ["QUILL_ACCEPTANCE_SETTINGS"], "http://127.0.0.1:9/v1", "acceptance-model",
                    "sk-acceptance-key"], check=True)
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    log = open(os.path.join(os.environ["QUILL_SESSION_DIR"], "settings-app.log"), "w")
    program = subprocess.Popen([os.environ["QUILL_SETTINGS_APP"]], env=env, stdout=log, stderr=log)
    desktop = Desktop()
    rows = []
    try:
        # A first start opens the guide over the window.
        rows.append(sheet_row(desktop, program.pid, "setup guide"))
        # The settings window picked (its entry in the overview): the
        # keyboard stays in the guide, which the window's controls wait for.
        picked = desktop.eval(PICK_WINDOW % program.pid)
        rows.append(("setup guide, the window picked", "keyboard in the guide" if picked else "keyboard in the window",
                     "", "", bool(picked)))
        desktop.tap(ESCAPE, pause=0.5)
        if not wait_for(lambda: len(desktop.eval(WINDOWS % program.pid) or []) == 1, 10):
            print("the guide did not close with Escape", file=sys.stderr)
        else:
            # The sidebar has the keyboard: down to Account & Credits, then
            # to the provider's Change (named with the provider it shows).
            for _ in range(4):
                desktop.tap(DOWN, pause=0.3)
            if tab_to(desktop, "Change Provider: "):
                desktop.tap(SPACE, pause=0.5)
                rows.append(sheet_row(desktop, program.pid, "provider sheet"))
            else:
                print("no provider row to reach (focus on %r)" % focused_name(), file=sys.stderr)
    finally:
        program.terminate()
        program.wait(10)
    print("| sheet | window type | attached | where | as GNOME's dialogs |")
    print("|---|---|---|---|---|")
    for name, kind, attached, where, ok in rows:
        print("| %s | %s | %s | %s | %s |" % (name, kind, attached, where, "yes" if ok else "no"))
    return 0 if len(rows) == 3 and all(row[4] for row in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
