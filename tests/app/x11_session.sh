# Sourced by the tests that drive the real program on a private X server:
#   source x11_session.sh PROGRAM [WINDOW_MANAGER]
# starts Xvfb (and the window manager), makes private runtime, state and configuration folders
# under $work, and gives start_program, wait_for, activate, fail and the cleanup at exit.
set -euo pipefail
program=$1 wm=${2:-}
work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL${wm:+ (under $wm)}: $*" >&2
  [ -f "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log" >&2
  exit 1
}
# Waits up to ten seconds for a command to succeed.
wait_for() {
  for _ in $(seq 200); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}

# A private X server on a display number of its own choosing (free, whatever else runs), kept
# as it is when its last client goes (the next start must find it).
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for grep -q . "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n 1 "$work/display")
if [ -n "$wm" ]; then
  "$wm" >"$work/wm.log" 2>&1 &
  pids+=($!)
  wait_for xdotool get_desktop || fail "$wm did not start"
fi

export XDG_RUNTIME_DIR=$work/runtime XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config
# No session bus: under X, libdbus would start one for Qt and leave it running (and Qt never
# frees its connection); no sound server: the song plays silently at its pace.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/murvane-no-bus
export PULSE_SERVER=unix:/nonexistent/murvane-no-sound-server
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$work/songs"
cd "$work/songs"

# Starts the program with these arguments (its output in $work/program.log) and waits for its
# window: $program_pid and $window.
start_program() {
  QT_QPA_PLATFORM=xcb "$program" "$@" >"$work/program.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
  wait_for xdotool search --name '^Murvane$' || fail "no main window"
  window=$(xdotool search --name '^Murvane$' | head -n 1)
  sleep 0.5  # the panels shown after the window hand the keyboard back to it
}
# Ends it as a logout does (SIGTERM: in order) and waits for it.
end_program() {
  kill -TERM "$program_pid"
  wait "$program_pid" || fail "the program ended with status $?"
}

# The keyboard to a window: a window manager is asked to activate it (unless it is active
# already: xdotool's wait for a change would then run out), bare X gives it the focus.
activate() {
  if [ -n "$wm" ]; then
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] || xdotool windowactivate "$1"
  else
    xdotool windowfocus --sync "$1"
  fi
  sleep 0.3
}
