#!/usr/bin/env bash
# Screenshots of the main window, both panels and every dialog on a private X server, to look
# at the layout as a user sees it:
#   scripts/window_shots.sh DISPLAY OUTDIR [WINDOW_MANAGER]
# e.g. `scripts/window_shots.sh :94 /tmp/shots openbox`. Without a window manager the windows
# have no title bars. Each dialog is opened from the menu with the mouse (the WAV export after
# its file dialog, with a name in a temporary folder) and closed with the key
# it answers to. OUTDIR gets NAME.png (the whole screen), NAME_zoom.png (the window at 300 %)
# and windows.txt (each window's client geometry, frame extents and window-manager hints).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
display=${1:?display, e.g. :94}
out=${2:?output folder}
wm=${3:-}
bash "$root/scripts/setup.sh" xvfb xauth x11-utils xdotool imagemagick ${wm:+"$wm"} || exit 1
program=${MURVANE_PROGRAM:-$root/build/murvane}
[ -x "$program" ] || { echo "no program at $program (run scripts/build.sh)"; exit 1; }
mkdir -p "$out"
: > "$out/windows.txt"
export DISPLAY=$display
XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR

# A recovery folder of its own, with two kept copies for the "復元" list.
export XDG_STATE_HOME=$XDG_RUNTIME_DIR/state
kept=$XDG_STATE_HOME/murvane/recovery
mkdir -p "$kept"
now_ms=$(($(date +%s) * 1000))
for copy in "夏の歌~shots~1:/home/user/曲/夏の歌.mrv:$((now_ms - 90000)):412" \
  "NewData~shots~2:NewData.mrv:$now_ms:37"; do
  IFS=: read -r base song time notes <<<"$copy"
  # An empty song: the magic, a wait of 100 ms, 4 x 4 steps, no loop, sixteen empty tracks.
  { printf 'Mrv-01\x64\x00\x04\x04'; head -c 8 /dev/zero
    for _ in $(seq 16); do printf '\xe8\x03\x00\x00\x00\x00'; done; } >"$kept/$base.mrv"
  printf 'murvane kept copy 1\nsession=shots\ntime_ms=%s\nnotes=%s\nsong=%s' "$time" "$notes" \
    "$song" >"$kept/$base.mrv.info"
done

pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
if [ -n "$wm" ]; then
  "$wm" >/dev/null 2>&1 &
  pids+=($!)
  sleep 1.5
fi
QT_QPA_PLATFORM=xcb "$program" >"$out/program.log" 2>&1 &
pids+=($!)

# The window with this exact name that is shown.
find_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
# Sets X, Y, WIDTH, HEIGHT to a window's client area on the screen.
client_geometry() {
  eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF}
    /Absolute upper-left Y/ {y = $NF} /Width:/ {w = $NF} /Height:/ {h = $NF}
    END {print "X=" x " Y=" y " WIDTH=" w " HEIGHT=" h}')"
}
# Records a window and crops it, with its frame, out of the screenshot `shot`.
record() {
  local name=$1 id=$2 shot=$3 l=0 r=0 t=0 b=0 extents hints
  client_geometry "$id"
  extents=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
  [ -n "$extents" ] && IFS=, read -r l r t b <<<"$extents"
  hints=$(xprop -id "$id" _MOTIF_WM_HINTS | sed -n 's/.*= //p')
  echo "$name: client $X,$Y ${WIDTH}x$HEIGHT frame $l,$r,$t,$b motif hints $hints" >>"$out/windows.txt"
  /usr/bin/convert "$shot" -crop "$((WIDTH + l + r + 16))x$((HEIGHT + t + b + 16))+$((X - l - 8))+$((Y - t - 8))" \
    +repage -scale 300% "$out/${name}_zoom.png"
}

for _ in $(seq 100); do [ -n "$(find_window 編集トラック)" ] && break; sleep 0.1; done
sleep 1.5
main=$(find_window Murvane)
[ -n "$main" ] || { echo "the main window did not appear"; exit 1; }
client_geometry "$main"
MX=$X MY=$Y
/usr/bin/import -window root "$out/main.png"
record main "$main" "$out/main.png"
record player "$(find_window プレイヤー)" "$out/main.png"
record track "$(find_window 編集トラック)" "$out/main.png"

# name, menu title's x in the client area, item (-1: the title is the command), caption, key;
# with a sixth argument, the file name typed into the file dialog that comes first (the name
# that does not exist yet is confirmed with Enter)
shot() {
  local name=$1 menu_x=$2 item=$3 caption=$4 key=$5 file=${6:-} id=
  for _ in 1 2 3; do
    xdotool mousemove $((MX + menu_x)) $((MY + 8)) click 1
    sleep 0.5
    if [ "$item" -ge 0 ]; then
      xdotool mousemove $((MX + menu_x + 20)) $((MY + 29 + 22 * item)) click 1
    fi
    if [ -n "$file" ]; then
      sleep 1.5
      xdotool key ctrl+a
      xdotool type --delay 20 "$file"
      xdotool key Return
      sleep 1
      xdotool key Return
      sleep 1
    fi
    for _ in $(seq 20); do
      id=$(find_window "$caption")
      [ -n "$id" ] && break
      sleep 0.1
    done
    [ -n "$id" ] && break
    xdotool key Escape
    sleep 0.3
  done
  if [ -z "$id" ]; then
    echo "$name: did not open" >>"$out/windows.txt"
    return
  fi
  sleep 0.6
  /usr/bin/import -window root "$out/$name.png"
  record "$name" "$id" "$out/$name.png"
  xdotool key "$key"
  sleep 0.6
}
shot export 33 4 音声書き出し Escape "$XDG_RUNTIME_DIR/shot.wav"
shot setting 84 0 曲設定 Escape
shot wave 84 1 波形選択 Return
shot copy 134 0 コピー Escape
shot pan 134 1 範囲パンポット変更 Escape
shot volume 134 2 範囲ボリューム変更 Escape
shot trans 134 3 トランスポート変更 Escape
shot delete 134 4 範囲消去 Escape
shot used 196 0 使用音譜数 Return
shot memo 246 -1 メモ Return
shot restore 33 5 復元 Escape
cat "$out/windows.txt"
