#!/usr/bin/python3
"""Selecting Quillvane as scripts/run does, in GNOME Shell on Wayland inside
tests/acceptance/wayland/session.sh: the input method installed, the US layout
the only input source and the current one, then scripts/run.d/select. GNOME
Shell's current source (its top-bar indicator) and IBus's engine must both be
Quillvane once it ends, with the layout still a source. Prints one table row
and exits non-zero when they do not agree on Quillvane.

Environment: QUILL_RUN_SELECT (the script), QUILL_PREFIX (where it finds
quillvane-setup)."""
import os
import subprocess
import sys

from gi.repository import Gio

from run import Desktop, wait_for  # noqa: E402


def ibus_engine():
    done = subprocess.run(["ibus", "engine"], capture_output=True, text=True)
    return done.stdout.strip() if done.returncode == 0 else None


def sources():
    return Gio.Settings.new("org.gnome.desktop.input-sources").get_value("sources").unpack()


def main():
    desktop = Desktop()
    # The shell has started IBus and selected the layout, as at login.
    if not wait_for(lambda: desktop.current_source() == "us" and ibus_engine(), 30):
        print("the session never selected the layout: shell %s, IBus %s" % (desktop.current_source(), ibus_engine()),
              file=sys.stderr)
        return 1
    before = sources()
    selected = subprocess.run([os.environ["QUILL_RUN_SELECT"]])
    # The shell's indicator and the daemon, read until they agree (or 10 s).
    wait_for(lambda: desktop.current_source() == "quillvane" and ibus_engine() == "quillvane", 10)
    shell, engine, after = desktop.current_source(), ibus_engine(), sources()
    agreed = selected.returncode == 0 and shell == engine == "quillvane" and ("xkb", "us") in after
    print("%-22s %-6s %-14s %-14s %s" % ("case", "exit", "GNOME Shell", "IBus", "sources before -> after"))
    print("%-22s %-6d %-14s %-14s %s -> %s" % ("scripts/run.d/select", selected.returncode, shell, engine, before,
                                                after))
    return 0 if agreed else 1


if __name__ == "__main__":
    sys.exit(main())
