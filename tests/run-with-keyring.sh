#!/usr/bin/env bash
# Runs one test program on a private session bus with a freshly created,
# unlocked Secret Service keyring in a temporary folder, never the user's own.
set -euo pipefail
if [ "${QUILL_IN_TEST_KEYRING:-}" != 1 ]; then
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/quill-keyring.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/run"
  chmod 700 "$tmp/run"
  HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" \
    XDG_RUNTIME_DIR="$tmp/run" QUILL_IN_TEST_KEYRING=1 \
    dbus-run-session -- "$0" "$@"
  exit $?
fi
# Inside the private bus: create the login keyring with a throw-away password, unlocked.
printf 'quill-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
exec "$@"
