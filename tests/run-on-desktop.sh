#!/usr/bin/env bash
# Runs one test program on a desktop of its own: a private session bus (on
# which the accessibility bus starts on demand) with an unlocked throw-away
# keyring, an Xvfb display, and home, data and configuration folders in a
# temporary folder, never the user's own.
set -euo pipefail
if [ "${QUILL_ON_TEST_DESKTOP:-}" != 1 ]; then
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/quill-desktop.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/run"
  chmod 700 "$tmp/run"
  status=0
  HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" \
    XDG_RUNTIME_DIR="$tmp/run" QUILL_ON_TEST_DESKTOP=1 \
    dbus-run-session -- "$0" "$@" || status=$?
  exit "$status"
fi
# Inside the private bus: an X server on the first free display number,
# which it writes to the pipe once it accepts clients.
pipe="$XDG_RUNTIME_DIR/display"
mkfifo "$pipe"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$pipe" 2>"$XDG_RUNTIME_DIR/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT
read -r number <"$pipe" || { cat "$XDG_RUNTIME_DIR/xvfb.log" >&2; exit 1; }
# The accessibility bus, as a desktop session starts it at login (the input
# method never starts it; applications only join it once it runs), with the
# session's display: its registry sends the keys and clicks of assistive
# technologies there.
dbus-update-activation-environment DISPLAY=":$number"
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
# QUILL_DESKTOP_ACCESSIBILITY=1: accessibility switched on, as a screen
# reader or the desktop's accessibility settings do (browsers join the bus
# only then).
if [ "${QUILL_DESKTOP_ACCESSIBILITY:-}" = 1 ]; then
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
fi
# QUILL_DESKTOP_WINDOW_MANAGER=openbox: the windows placed, decorated and
# focused by openbox, as on a desktop outside GNOME, from the moment it has
# taken the screen (its start-up command runs then).
if [ "${QUILL_DESKTOP_WINDOW_MANAGER:-}" = openbox ]; then
  DISPLAY=":$number" openbox --sm-disable --startup "touch $XDG_RUNTIME_DIR/openbox-ready" \
    >"$XDG_RUNTIME_DIR/openbox.log" 2>&1 &
  openbox=$!
  trap 'kill "$openbox" "$xvfb" 2>/dev/null || true; wait "$openbox" "$xvfb" 2>/dev/null || true' EXIT
  for _ in $(seq 300); do
    [ -e "$XDG_RUNTIME_DIR/openbox-ready" ] && break
    kill -0 "$openbox" 2>/dev/null || { cat "$XDG_RUNTIME_DIR/openbox.log" >&2; exit 1; }
    sleep 0.1
  done
fi
# A login keyring with a throw-away password, unlocked, for programs that keep keys.
printf 'quill-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
status=0
DISPLAY=":$number" "$@" || status=$?
exit "$status"
