#!/usr/bin/env bash
# "MIDI読み込み..." in the real window on a private X server, driven by a real keyboard and
# mouse: the entry in the ファイル menu opens its file dialog, the import's report is shown, the
# first 上書き保存 goes through the save dialog and writes what murvane-render's import writes,
# and undo brings the old song back, whose 上書き保存 then asks nothing.
#   midi_import_x11_test.sh MURVANE MURVANE_RENDER WRITE_MIDI_PY
set -euo pipefail
program=$1 render=$2 writer=$3
source "$(dirname "$0")/x11_session.sh" "$program"
window_named() { xdotool search --onlyvisible --name "$1" | head -n 1; }
key() {
  xdotool key --clearmodifiers "$1"
  sleep 0.3
}
focus() {
  xdotool windowfocus --sync "$1"
  sleep 0.3
}

# A MIDI file written by mido: a chord and a melody, drums on channel 10.
/usr/bin/python3 "$writer" tune.mid <<'JSON'
{"type": 1, "ticks_per_beat": 480, "tracks": [
  [[0, "set_tempo", {"tempo": 500000}]],
  [[0, "note_on", {"channel": 0, "note": 60, "velocity": 100}],
   [0, "note_on", {"channel": 0, "note": 64, "velocity": 90}],
   [480, "note_off", {"channel": 0, "note": 60, "velocity": 0}],
   [480, "note_off", {"channel": 0, "note": 64, "velocity": 0}],
   [480, "note_on", {"channel": 0, "note": 67, "velocity": 80}],
   [720, "note_off", {"channel": 0, "note": 67, "velocity": 0}],
   [0, "note_on", {"channel": 9, "note": 36, "velocity": 127}],
   [60, "note_off", {"channel": 9, "note": 36, "velocity": 0}]]]}
JSON
"$render" tune.mid "$work/expected.mrv" 2>/dev/null || fail "murvane-render could not import tune.mid"

start_program
eval "$(xdotool getwindowgeometry --shell "$window")"

# ファイル is the first entry of the menu bar; MIDI読み込み... its seventh item.
focus "$window"
xdotool mousemove $((X + 20)) $((Y + 9)) click 1
sleep 0.5
for _ in 1 2 3 4 5 6 7; do key Down; done
key Return
wait_for window_named '^MIDI読み込み$' || fail "the menu entry opened no file dialog"
focus "$(window_named '^MIDI読み込み$')"
key ctrl+a
xdotool type --delay 20 tune.mid
key Return
wait_for window_named '^Message$' || fail "no report after the import"
focus "$(window_named '^Message$')"
key Return
wait_for bash -c "! xdotool search --onlyvisible --name '^Message$'" || fail "the report stayed open"

# The first 上書き保存 asks for the name (tune.mrv offered), then whether to create it.
focus "$window"
key ctrl+s
wait_for window_named '^別名で保存$' || fail "the first 上書き保存 asked nothing"
dialog=$(window_named '^別名で保存$')
focus "$dialog"
key Return
# The question, titled like the dialog, in a window of its own.
question() { xdotool search --onlyvisible --name '^別名で保存$' | grep -vx "$dialog" | head -n 1; }
wait_for bash -c "[ -n \"\$(xdotool search --onlyvisible --name '^別名で保存$' | grep -vx $dialog)\" ]" ||
  fail "no question before creating tune.mrv"
focus "$(question)"
key Return
wait_for test -f tune.mrv || fail "the save dialog wrote no tune.mrv"
cmp -s tune.mrv "$work/expected.mrv" || fail "tune.mrv is not what murvane-render imports"

# Undo: the new song again, saved as NewData.mrv without a question.
focus "$window"
key ctrl+z
key ctrl+s
wait_for test -f NewData.mrv || fail "after undo 上書き保存 wrote no NewData.mrv"
[ "$(stat -c %s NewData.mrv)" = 114 ] || fail "undo did not bring back the empty song"
! xdotool search --onlyvisible --name '^別名で保存$' >/dev/null 2>&1 || fail "上書き保存 of the old song asked"
echo "the MIDI import checked in the real window"
