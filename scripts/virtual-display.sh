# Sourced by scripts/harness and scripts/run: a virtual X display with a tray host.
# start_virtual_display DIR: starts Xvfb and trayer, exports DISPLAY, writes their pids into DIR.

start_virtual_display() {
  local dir=$1 n display=""
  for n in $(seq 90 199); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
  done
  [ -n "$display" ] || { echo "no free X display number" >&2; return 1; }
  # -s 0: never blank the screen (the default blanks it after 600 s).
  Xvfb ":$display" -screen 0 1920x1080x24 -s 0 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
  [ -e "/tmp/.X11-unix/X$display" ] || { echo "Xvfb did not start: $(cat "$dir/xvfb.log")" >&2; return 1; }
  export DISPLAY=":$display"
  trayer --edge top --align right --widthtype request --height 24 --SetDockType true >"$dir/trayer.log" 2>&1 &
  echo $! >"$dir/trayer.pid"
  # The tray host owns the system-tray selection once it is ready.
  for _ in $(seq 100); do
    xdotool search --class trayer >/dev/null 2>&1 && break
    sleep 0.05
  done
}

stop_pids_in() {
  local f
  for f in "$1"/*.pid; do
    [ -e "$f" ] || continue
    kill "$(cat "$f")" 2>/dev/null || true
  done
}
