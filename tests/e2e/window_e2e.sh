#!/bin/bash
# window_e2e.sh TRAMELLE CLI CLOSE_WINDOW WORKDIR
#
# Starts Xvfb on a free display, starts the program as a user would, clicks
# "ディザリング" and then "Supercell dithering" with real pointer events,
# takes a screenshot of the screen and compares the canvas at client (10, 10)
# pixel for pixel with the command-line tool's rendering of the same presses.
# Then closes the window and expects exit code 0.
set -euo pipefail

app=$1 cli=$2 close_window=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"

fail() {
  echo "window_e2e: $*" >&2
  exit 1
}

xvfb_pid= app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  # Wait for the server to go: on its way out it removes its socket, which
  # must not hit the next server on the same display.
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# Xvfb chooses a free display and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>display.txt 2>xvfb.log &
xvfb_pid=$!
for _ in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done
[ -s display.txt ] || fail "Xvfb did not start: $(cat xvfb.log)"
export DISPLAY=":$(head -n 1 display.txt)"

"$app" >app.log 2>&1 &
app_pid=$!

window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^Tramelle$' 2>/dev/null | head -n 1) || true
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended at start: $(cat app.log xvfb.log)"
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled Tramelle appeared"

eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$X,$Y,$WIDTH,$HEIGHT" = "0,0,850,460" ] ||
  fail "window at $X,$Y size ${WIDTH}x$HEIGHT, expected 0,0 size 850x460"

click() {  # client x, client y
  xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1
  sleep 0.3
}
click 510 165  # ディザリング (420, 150, 180 x 30)
click 510 285  # Supercell dithering (420, 270, 180 x 30)

"$cli" --press ordered --press supercell --save reference.ppm
convert reference.ppm -depth 8 rgb:reference.rgb

# The program renders within the click; allow the screen a moment to follow.
matched=no
for _ in $(seq 50); do
  xwd -root -silent >screen.xwd
  convert xwd:screen.xwd -crop "400x400+$((X + 10))+$((Y + 10))" +repage -depth 8 rgb:canvas.rgb
  if cmp -s canvas.rgb reference.rgb; then matched=yes; break; fi
  sleep 0.2
done
if [ "$matched" != yes ]; then
  convert xwd:screen.xwd screen.png || true
  fail "the canvas differs from tramelle-cli's rendering; see $work/screen.png"
fi

"$close_window" "$window"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after its window was closed"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "exit code $status after closing, expected 0"
echo "window_e2e: canvas matches tramelle-cli, exit code 0"
