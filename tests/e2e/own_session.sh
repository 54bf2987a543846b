#!/bin/sh
# Runs a command with a home, a runtime folder and a D-Bus session bus of its own, with an unlocked
# Secret Service on that bus: what it starts there (tray hosts, their settings daemons, the program)
# is seen by no other test. Everything goes when the command ends.
set -eu
dir=$(mktemp -d /tmp/tallyfern-own-session.XXXXXX)
trap 'rm -rf "$dir"' EXIT
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- sh -c '
  eval "$(printf %s test | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL
  exec "$@"' sh "$@"
