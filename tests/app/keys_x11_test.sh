#!/usr/bin/env bash
# The main window's keys as a user's keyboard gives them, on a private X server, with a window
# manager or without: Ctrl+S saves, Space plays (and then Ctrl+S does nothing, the menu being off
# while the song plays) and stops, and while Ctrl+O's file dialog is open no key reaches the
# main window.
#   keys_x11_test.sh MURVANE [WINDOW_MANAGER]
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
# Waits up to five seconds for a command to succeed.
wait_for() {
  for _ in $(seq 100); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}

# A private X server on a display number of its own choosing (free, whatever else runs).
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for grep -q . "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n 1 "$work/display")

if [ -n "$wm" ]; then
  "$wm" >"$work/wm.log" 2>&1 &
  pids+=($!)
  wait_for xdotool get_desktop || fail "$wm did not start"
fi

export XDG_RUNTIME_DIR=$work/runtime XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$work/songs"
cd "$work/songs"
QT_QPA_PLATFORM=xcb "$program" >"$work/program.log" 2>&1 &
pids+=($!)
wait_for xdotool search --name '^Murvane$' || fail "no main window"
window=$(xdotool search --name '^Murvane$' | head -n 1)
sleep 0.5  # the panels shown after the window hand the keyboard back to it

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
saved() { [ -f NewData.mrv ]; }
key() {
  xdotool key --clearmodifiers "$1"
  sleep 0.3
}

activate "$window"
key ctrl+s
wait_for saved || fail "Ctrl+S wrote no NewData.mrv"
rm NewData.mrv

key space
key ctrl+s
! saved || fail "Ctrl+S saved while Space had started the song (or Space did not play)"
key space
key ctrl+s
wait_for saved || fail "Ctrl+S after Space stopped the song wrote nothing"
rm NewData.mrv

key ctrl+o
wait_for xdotool search --name '曲データの読み込み' || fail "Ctrl+O opened no file dialog"
dialog=$(xdotool search --name '曲データの読み込み' | head -n 1)
# Aimed at the main window: the dialog keeps the keyboard, the window takes none of it.
xdotool windowfocus "$window" 2>/dev/null || true
key space
key ctrl+s
! saved || fail "a key reached the main window while the file dialog was open"
xdotool windowfocus "$dialog" 2>/dev/null || true
key Escape
wait_for bash -c "! xdotool search --name '曲データの読み込み'" || fail "Escape left the dialog open"
activate "$window"
key ctrl+s
wait_for saved || fail "after the dialog, Ctrl+S wrote nothing (was the song left playing?)"
echo "keys checked${wm:+ under $wm}"
