#!/usr/bin/env bash
# Runs a command inside a headless GNOME Shell session on Wayland of its own:
# a virtual monitor, a private session bus, a stand-in system bus, home,
# data, configuration and cache folders in a temporary folder (never the
# user's own), an unlocked keyring, and IBus as GNOME Shell starts it at
# login. Before the shell starts, `QUILL_SESSION_SETUP` (a command) runs in
# the session's environment, as a login would find things after an install.
# The command then runs with WAYLAND_DISPLAY and DISPLAY of the session.
set -euo pipefail
if [ "${QUILL_IN_WAYLAND_SESSION:-}" != 1 ]; then
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/quill-wayland.XXXXXX")
  keep="${QUILL_KEEP_SESSION:-}"
  cleanup() {
    [ -n "${system_bus:-}" ] && kill "$system_bus" 2>/dev/null || true
    # What the session started may end after it (the input method gives the keyboard back in a
    # process of its own, which writes its record there): the folder goes once none is left.
    for _ in $(seq 300); do
      grep -qsxz "QUILL_SESSION_DIR=$tmp" /proc/[0-9]*/environ || break
      sleep 0.1
    done
    if [ -n "$keep" ]; then echo "session files kept in $tmp" >&2; else rm -rf "$tmp"; fi
  }
  trap cleanup EXIT
  mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/cache" "$tmp/run" "$tmp/system"
  chmod 700 "$tmp/run"
  # The stand-in system bus: GNOME Shell asks it for logind, accounts and
  # the like, and carries on without them.
  cat >"$tmp/system/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$tmp/system/socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
  dbus-daemon --config-file="$tmp/system/bus.conf" --nofork --nopidfile 2>"$tmp/system/log" &
  system_bus=$!
  for _ in $(seq 50); do [ -S "$tmp/system/socket" ] && break; sleep 0.1; done
  status=0
  # The session's services talk on standard error; only the command's own
  # output reaches the caller's, the rest goes to a file.
  env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u IBUS_ADDRESS -u GTK_IM_MODULE -u XMODIFIERS \
    HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" \
    XDG_RUNTIME_DIR="$tmp/run" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$tmp/system/socket" \
    QUILL_SESSION_DIR="$tmp" QUILL_IN_WAYLAND_SESSION=1 QUILL_SESSION_STDERR="/proc/$$/fd/2" \
    dbus-run-session -- "$0" "$@" 2>>"$tmp/session.log" || status=$?
  [ "$status" -eq 0 ] || echo "session log: $tmp/session.log" >&2
  exit "$status"
fi

export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome GSETTINGS_BACKEND=dconf
# The keyring the programs keep their keys in, unlocked as at login.
eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
# The accessibility bus, as a desktop session starts it.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null

if [ -n "${QUILL_SESSION_SETUP:-}" ]; then
  bash -c "$QUILL_SESSION_SETUP"
fi
# What environment.d gives the next login.
for file in "$XDG_CONFIG_HOME"/environment.d/*.conf; do
  [ -f "$file" ] || continue
  set -a; . "$file"; set +a
done

# The input method logs where the run can read it.
export QUILL_LOG_FILE="${QUILL_LOG_FILE:-$QUILL_SESSION_DIR/engine.log}"
log="$QUILL_SESSION_DIR/gnome-shell.log"
gnome-shell --headless --wayland --virtual-monitor 1280x800 --unsafe-mode >"$log" 2>&1 &
shell=$!
shell_alive() { kill -0 "$shell" 2>/dev/null; }
stop_shell() {
  kill "$shell" 2>/dev/null || true
  for _ in $(seq 50); do shell_alive || break; sleep 0.1; done
  kill -9 "$shell" 2>/dev/null || true
  wait "$shell" 2>/dev/null || true
}
trap stop_shell EXIT
# The shell is up once it answers on the bus and its Wayland socket exists.
for _ in $(seq 300); do
  shell_alive || { cat "$log" >&2; exit 1; }
  if gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
       --method org.freedesktop.DBus.Properties.Get org.gnome.Shell ShellVersion >/dev/null 2>&1 \
     && [ -S "$XDG_RUNTIME_DIR/wayland-0" ]; then
    break
  fi
  sleep 0.1
done
# A login ends in the overview; the applications of the run open on the
# desktop instead.
shell_eval() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell --method org.gnome.Shell.Eval "$1" 2>/dev/null
}
for _ in $(seq 100); do
  shell_eval 'const m = imports.ui.main; m.overview.hide(); m.layoutManager._startingUp || m.overview.visible' \
    | grep -q "'false'" && break
  sleep 0.2
done
export WAYLAND_DISPLAY=wayland-0
display=$(grep -ao 'Using public X11 display :[0-9]*' "$log" | tail -1 | sed 's/.*display //' || true)
export DISPLAY="${display:-:0}"
# Xwayland's clients authenticate as a login's find it: with mutter's file.
for file in "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.*; do
  [ -f "$file" ] && export XAUTHORITY="$file"
done
status=0
"$@" 2>>"$QUILL_SESSION_STDERR" || status=$?
exit "$status"
