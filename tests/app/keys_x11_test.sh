#!/usr/bin/env bash
# The main window's keys as a user's keyboard gives them, on a private X server, with a window
# manager or without: Ctrl+S saves, Space plays (and then Ctrl+S does nothing, the menu being off
# while the song plays) and stops, and while Ctrl+O's file dialog is open no key reaches the
# main window.
#   keys_x11_test.sh MURVANE [WINDOW_MANAGER]
source "$(dirname "$0")/x11_session.sh" "$@"
start_program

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
