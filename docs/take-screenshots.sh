#!/bin/bash
# take-screenshots.sh [BUILD_DIR]
#
# Renders the README's pictures under Xvfb: the window after "ディザリング"
# with matrix size 8, its threshold view, and the supercell view after
# "Supercell dithering"; then the studio's lens over the same method at four
# levels, and its Help page on the methods. Needs Xvfb, xdotool, xwininfo, xprop, xwd and
# ImageMagick's convert; with openbox installed the pictures show the title
# bars with their captions.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
app=$build/bin/tramelle
[ -x "$app" ] || { echo "take-screenshots: no program at $app; build first" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid= wm_pid= app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  # Wait for the server to go: on its way out it removes its socket, which
  # must not hit the next server on the same display.
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  sleep 1
fi

wait_for_window() {  # title pattern; prints the window id
  for _ in $(seq 100); do
    local id
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "take-screenshots: no window matching $1" >&2
  exit 1
}

client_origin() {  # window id; sets X and Y, the screen position of its client area
  X=$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print $4}')
  Y=$(xwininfo -id "$1" | awk '/Absolute upper-left Y/ {print $4}')
}

start() {  # the classic window: the clicks below are its client positions
  "$app" --classic >/dev/null 2>&1 &
  app_pid=$!
  client_origin "$(wait_for_window '^Tramelle$')"
  sleep 0.5
}

stop() {
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=
}

click() {  # client x, y of the main window
  xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1
  sleep 0.5
}

shoot() {  # window id, output file: the window with its frame, if it has one
  local left=0 right=0 top=0 bottom=0 x y width height
  read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS |
    sed -n 's/.* = \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\)$/\1 \2 \3 \4/p') || true
  x=$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xwininfo -id "$1" | awk '/Absolute upper-left Y/ {print $4}')
  width=$(xwininfo -id "$1" | awk '/Width:/ {print $2}')
  height=$(xwininfo -id "$1" | awk '/Height:/ {print $2}')
  xwd -root -silent | convert xwd:- -crop \
    "$((width + ${left:-0} + ${right:-0}))x$((height + ${top:-0} + ${bottom:-0}))+$((x - ${left:-0}))+$((y - ${top:-0}))" \
    +repage "$2"
  echo "wrote $2"
}

start
click 785 100  # the matrix size box
xdotool key ctrl+a type 8
click 510 165  # ディザリング
shoot "$(wait_for_window '^Tramelle$')" "$here/screenshot-window.png"
click 490 315  # 行列確認
shoot "$(wait_for_window 'Dither Matrix')" "$here/screenshot-matrix-dialog.png"
stop

start
click 510 285  # Supercell dithering
click 630 345  # Supercell確認
shoot "$(wait_for_window 'Dither Matrix')" "$here/screenshot-supercell-dialog.png"
stop

# The studio: its classic area starts below the menu bar, the first white row.
"$app" >/dev/null 2>&1 &
app_pid=$!
window=$(wait_for_window '^Tramelle$')
client_origin "$window"
sleep 0.5
bar=$(xwd -root -silent | convert xwd:- -crop "1x80+$((X + 5))+$Y" +repage -depth 8 txt:- |
  awk -F'[,:]' '/#FFFFFF/ {print $2; exit}')
Y=$((Y + bar))
for box in 525 575 625; do  # the three level boxes
  click "$box" 40
  xdotool key ctrl+a type 4
done
click 785 100  # the matrix size box
xdotool key ctrl+a type 8
click 510 165  # ディザリング
xdotool key ctrl+l
sleep 0.5
xdotool key Left Left Up
sleep 0.3
# The pointer on a pixel beside the cursor, so that both outlines show.
xdotool mousemove --sync $((X + 10 + 200 + 24)) $((Y + 10 + 200 - 8))
sleep 0.3
shoot "$window" "$here/screenshot-lens.png"
xdotool key alt+h m
help=$(wait_for_window '^Methods explained$')
# Grown by hand, as a reader would; the text wraps to the new width.
xdotool windowsize "$help" 760 560
sleep 0.5
shoot "$help" "$here/screenshot-help.png"
stop
