#!/usr/bin/env bash
# Checks the installed package's program as a user meets it; run inside scripts/harness (virtual
# display with tray host, a session bus whose services include the installed ones). Each check
# prints one line; the first failure ends the script with status 1.
set -euo pipefail
id=com.tallyfern.desktop
work=$(mktemp -d)
pid=""
finish() { [ -z "$pid" ] || kill "$pid" 2>/dev/null || true; rm -rf "$work"; }
trap finish EXIT
fail() { echo "installed program: FAILED: $*" >&2; exit 1; }
ok() { echo "installed program: $*"; }

has_owner() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$id" | grep -q true
}
owner_pid() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID "$id" | sed -n 's/^(uint32 \([0-9]*\),)$/\1/p'
}
wait_for() {  # wait_for SECONDS COMMAND...: true once COMMAND succeeds
  local until=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $until ] || return 1; sleep 0.2; done
}
tray_items() {
  local panel
  panel=$(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "panel": ("panel" "trayer").*/\1/p' | head -n 1)
  [ -n "$panel" ] || { echo 0; return; }
  xwininfo -tree -id "$panel" | grep -c '("tallyfern" "Tallyfern")' || true
}
tray_item_shown() { [ "$(tray_items)" -ge 1 ]; }
panel_shown() {
  local window
  for window in $(xdotool search --onlyvisible --class tallyfern 2>/dev/null); do
    xdotool getwindowgeometry --shell "$window" | grep -q '^WIDTH=660$' && return 0
  done
  return 1
}
# Ends the program that owns the name, by its process id, and waits until the name is free.
stop_owner() {
  pid=$(owner_pid)
  [ -n "$pid" ] || fail "no process owns $id"
  [ "$(readlink "/proc/$pid/exe")" = /usr/bin/tallyfern ] || fail "$id is owned by $(readlink "/proc/$pid/exe"), not /usr/bin/tallyfern"
  kill "$pid"
  wait_for 15 sh -c "! kill -0 $pid 2>/dev/null" || fail "the program did not end on SIGTERM"
  pid=""
  wait_for 5 sh -c "! gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner $id | grep -q true" \
    || fail "$id is still owned"
}

[ "$(command -v tallyfern)" = /usr/bin/tallyfern ] || fail "tallyfern on PATH is $(command -v tallyfern), not /usr/bin/tallyfern"
version=$(dpkg-query -W -f='${Version}' tallyfern)
[ "$(tallyfern --version)" = "tallyfern $version" ] || fail "tallyfern --version says \"$(tallyfern --version)\", the package is $version"
ok "tallyfern --version: $(tallyfern --version)"

# Nothing running: a command says so and starts nothing, although the bus could start it.
set +e
tallyfern status >"$work/status.out" 2>&1
status=$?
set -e
[ $status = 1 ] || fail "tallyfern status exited $status with nothing running"
grep -q "Tallyfern is not running" "$work/status.out" || fail "tallyfern status said: $(cat "$work/status.out")"
sleep 1
! has_owner || fail "tallyfern status started the program"
ok "tallyfern status with nothing running: exit 1, \"$(cat "$work/status.out")\", nothing started"

# Started by hand, with launch at login switched on in its stored preferences: the tray item, the
# one line saying where updates come from, and a launch-at-login entry that starts the installed
# program.
store="${XDG_DATA_HOME:-$HOME/.local/share}/com.tallyfern.desktop/local-store"
entry="${XDG_CONFIG_HOME:-$HOME/.config}/autostart/tallyfern.desktop"
mkdir -p -m 700 "$(dirname "$store")" "$store"
(umask 077 && printf '{"state":{"launchAtLogin":true},"version":0}' >"$store/brightloom-preferences")
tallyfern >"$work/program.log" 2>&1 &
pid=$!
wait_for 20 tray_item_shown || fail "no tray item within 20 s; the program wrote: $(cat "$work/program.log")"
ok "tray item shown ($(tray_items) item in the tray host)"
wait_for 20 grep -q "updates come from the system's packages" "$work/program.log" \
  || fail "no word on updates within 20 s; the program wrote: $(cat "$work/program.log")"
[ "$(grep -c "does not update itself" "$work/program.log")" = 1 ] || fail "the update line was logged more than once"
ok "update check: $(grep "does not update itself" "$work/program.log")"
grep -qE "update to|Downloading" "$work/program.log" && fail "the installed program tried to update itself"
wait_for 20 test -f "$entry" || fail "no launch-at-login entry within 20 s; the program wrote: $(cat "$work/program.log")"
grep -qx 'Exec="/usr/bin/tallyfern"' "$entry" || fail "the launch-at-login entry runs $(grep '^Exec=' "$entry")"
ok "launch at login: $entry has $(grep '^Exec=' "$entry")"
stop_owner

# Started by the session bus for a call to its name: the call is delivered and opens the panel.
gdbus call --session --dest "$id" --object-path / --method "$id.Control.ShowPanel" >/dev/null \
  || fail "the call to $id did not start the program"
has_owner || fail "$id has no owner after the call"
wait_for 20 panel_shown || fail "the panel did not open after ShowPanel"
ok "gdbus call ... ShowPanel with nothing running: started $(readlink "/proc/$(owner_pid)/exe"), panel shown"
stop_owner

# Started from the application menu's entry.
gio launch "/usr/share/applications/$id.desktop"
wait_for 20 has_owner || fail "gio launch of the desktop entry started nothing"
ok "gio launch $id.desktop: started $(readlink "/proc/$(owner_pid)/exe")"
stop_owner

# The icon theme's cache knows the icon; the manual page renders; bash completes the commands.
for size in scalable 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256; do
  ls "/usr/share/icons/hicolor/$size/apps/$id."* >/dev/null 2>&1 || fail "no $size icon"
done
grep -q "$id" /usr/share/icons/hicolor/icon-theme.cache || fail "the hicolor icon cache does not list $id"
ok "icon: hicolor scalable and 8 sizes, listed in icon-theme.cache"
MANWIDTH=80 man -P cat tallyfern 2>/dev/null | grep -q "tallyfern - time tracker in the system tray" || fail "man tallyfern does not render"
ok "man tallyfern: $(MANWIDTH=80 man -P cat tallyfern 2>/dev/null | wc -l) lines"
completed=$(bash -c 'source /usr/share/bash-completion/bash_completion
  __load_completion tallyfern || exit 1
  COMP_WORDS=(tallyfern st); COMP_CWORD=1; COMP_LINE="tallyfern st"; COMP_POINT=${#COMP_LINE}
  _tallyfern tallyfern st tallyfern; echo "${COMPREPLY[*]}"')
[ "$completed" = "start stop status" ] || fail "bash completes \"tallyfern st\" as \"$completed\""
ok "bash completion: tallyfern st<TAB> -> $completed"
