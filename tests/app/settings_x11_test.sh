#!/usr/bin/env bash
# The kept settings with the real program on a private X server, with a window manager or
# without: a panel the user moved is where it was at the next start; one kept off every screen
# comes back onto the screen; a damaged settings file costs one line on stderr and nothing
# else; --reset-settings puts the first start's place back.
#   settings_x11_test.sh MURVANE [WINDOW_MANAGER]
source "$(dirname "$0")/x11_session.sh" "$@"
settings=$XDG_CONFIG_HOME/murvane/murvane.conf

panel() { xdotool search --name '^編集トラック$' | head -n 1; }
# The panel's place on the screen: "X Y".
place() {
  eval "$(xdotool getwindowgeometry --shell "$(panel)")"
  echo "$X $Y"
}
settings_lines() { grep -c '^murvane: .*murvane.conf' "$work/program.log" || true; }

start_program
first=$(place)
# The user moves the panel out of the editor's way.
xdotool windowmove --sync "$(panel)" 900 560 || xdotool windowmove "$(panel)" 900 560
sleep 0.5
moved=$(place)
[ "$moved" != "$first" ] || fail "the panel did not move"
end_program
grep -q '^TRACK_x=' "$settings" || fail "no place kept: $(cat "$settings" 2>&1)"

start_program
[ "$(place)" = "$moved" ] || fail "the moved panel came back at $(place), not at $moved"
[ "$(settings_lines)" = 0 ] || fail "it complained about its own settings"
end_program

# Kept off every screen: back on it.
printf '[windows]\nTRACK_x=-5000\nTRACK_y=-5000\n' >"$settings"
start_program
read -r x y <<<"$(place)"
{ [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ "$x" -lt 1280 ] && [ "$y" -lt 800 ]; } ||
  fail "a panel kept at -5000,-5000 is at $x,$y"
end_program

# Damaged: one line, and the first start's place.
printf '\x00\xff\xfe[[=\x01\x02garbage\x7f\n[windows]\nTRACK_x=abc\nTRACK_y=\x80\x81\n' >"$settings"
start_program
[ "$(settings_lines)" = 1 ] || fail "a damaged file gave $(settings_lines) lines on stderr"
[ "$(place)" = "$first" ] || fail "with a damaged file the panel is at $(place), not $first"
end_program

# Moved again, then forgotten.
start_program
xdotool windowmove "$(panel)" 700 600
sleep 0.5
end_program
start_program --reset-settings
[ "$(place)" = "$first" ] || fail "after --reset-settings the panel is at $(place), not $first"
end_program
# Left where the program put it, nothing is kept (the frame's own shift is no move).
! grep -q '_x=' "$settings" 2>/dev/null || fail "places kept without a move: $(cat "$settings")"
# Not moved: where it was, start after start (a window manager's frame makes it creep nowhere).
for _ in 1 2; do
  start_program
  [ "$(place)" = "$first" ] || fail "a panel left alone came back at $(place), not $first"
  end_program
done
echo "settings checked${wm:+ under $wm}"
