#!/bin/bash
# window_e2e.sh TRAMELLE CLI CLOSE_WINDOW WORKDIR [STUDIO]
#
# Starts Xvfb on a free display, starts the program as a user would, clicks
# "ディザリング" and then "Supercell dithering" with real pointer events,
# takes a screenshot of the screen and compares the canvas at client (10, 10)
# pixel for pixel with the command-line tool's rendering of the same presses.
# Then closes the window and expects exit code 0.
#
# With STUDIO (the program with its menu and status bars), it goes on: starts
# it with a picture file, clicks a method, zooms with Ctrl and the wheel,
# copies the replay command through the real clipboard, runs it, and compares
# the zoomed canvas on the screen with the tool's rendering. Then it turns
# the lens on with Ctrl+L and moves its pixel cursor with the arrow keys,
# following the cursor's outline on the screen. Between the two it chooses
# the gameboy palette from the Palette menu with real clicks, and resizes the
# picture through Image > Resize... with the keyboard, comparing the canvas
# with the copied command's after each.
set -euo pipefail

app=$1 cli=$2 close_window=$3 work=$4 studio=${5:-}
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
[ -n "$studio" ] || exit 0

convert -size 300x200 xc: -sparse-color bilinear '0,0 red 299,0 yellow 0,199 blue 299,199 lime' \
  -depth 8 photo.ppm
"$studio" "$work/photo.ppm" >studio.log 2>&1 &
app_pid=$!
window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^photo.ppm - Tramelle$' 2>/dev/null | head -n 1) || true
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "the studio ended at start: $(cat studio.log)"
  sleep 0.1
done
[ -n "$window" ] || fail "no window named after photo.ppm appeared"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$X,$Y,$WIDTH" = "0,0,850" ] && [ "$HEIGHT" -gt 460 ] ||
  fail "studio at $X,$Y size ${WIDTH}x$HEIGHT, expected 0,0 and 850 wide, taller than 460"

# The opened picture shows on the canvas; where it stands gives the menu
# bar's height.
convert photo.ppm -depth 8 rgb:photo.rgb
top=
for _ in $(seq 50); do
  xwd -root -silent >screen.xwd
  convert xwd:screen.xwd -depth 8 rgb:screen.rgb
  for bar in $(seq 0 60); do
    convert -size 1024x768 -depth 8 rgb:screen.rgb -crop "300x200+$((X + 10))+$((Y + 10 + bar))" \
      +repage -depth 8 rgb:shown.rgb
    if cmp -s shown.rgb photo.rgb; then top=$bar; break 2; fi
  done
  sleep 0.2
done
[ -n "$top" ] || fail "the opened picture is not on the canvas"

click 510 $((285 + top))  # Supercell dithering
# Ctrl and the wheel with the pointer on the canvas's corner: 2x about it.
xdotool mousemove --sync $((X + 10)) $((Y + 10 + top)) keydown ctrl click 4 keyup ctrl
sleep 0.3
xdotool key --clearmodifiers ctrl+shift+c
sleep 0.3
line=$(xclip -o -selection clipboard)
line=${line% --save *}  # saved below under a name of the test's own
case "$line" in
  "tramelle-cli "*"--picture $work/photo.ppm "*"--press supercell") ;;
  *) fail "unexpected command on the clipboard: $line" ;;
esac
sh -c "'$cli'${line#tramelle-cli} --save replay.ppm" || fail "the copied command failed: $line"
convert replay.ppm -crop 100x75+0+0 +repage -scale 200% -depth 8 rgb:zoomed.rgb

matched=no
for _ in $(seq 50); do
  xwd -root -silent >screen.xwd
  convert xwd:screen.xwd -crop "200x150+$((X + 10))+$((Y + 10 + top))" +repage -depth 8 rgb:canvas.rgb
  if cmp -s canvas.rgb zoomed.rgb; then matched=yes; break; fi
  sleep 0.2
done
if [ "$matched" != yes ]; then
  convert xwd:screen.xwd studio.png || true
  fail "the zoomed canvas differs from the replayed command's rendering; see $work/studio.png"
fi

# The Palette menu by real clicks. Its title is found on the screen: each
# title of the menu bar is opened until the menu listing the level boxes,
# every built-in palette, the file and the picture entries and the mix
# shows. Its gameboy entry renders the canvas again, which the copied line
# must rebuild with --palette gameboy.
text_spans() {  # PICTURE rows|columns: first and last pixel of each run of dark text
  local scale
  if [ "$2" = rows ]; then scale="1x$(identify -format %h "$1")!"; else scale="$(identify -format %w "$1")x1!"; fi
  convert "$1" -colorspace gray -threshold 50% -negate -scale "$scale" -depth 8 txt:- |
    awk -F'[,: ()]+' -v rows="$2" 'NR > 1 && $4 > 0 { print (rows == "rows" ? $2 : $1) }' |
    awk 'BEGIN { s = -1 } { if (s < 0) s = $1; else if ($1 - e > 4) { print s, e; s = $1 } e = $1 }
         END { if (s >= 0) print s, e }'
}
popup_window() { xdotool search --onlyvisible --class tramelle 2>/dev/null | grep -vx "$window" | head -n 1 || true; }
palettes=$("$cli" --list-palettes | wc -l)
gameboy_row=$("$cli" --list-palettes | awk '$1 == "gameboy" { print NR }')
xwd -id "$window" -silent >bar.xwd
convert xwd:bar.xwd -crop "${WIDTH}x${top}+0+0" +repage bar.png
popup= popup_rows=
while read -r left right; do
  xdotool mousemove --sync $((X + (left + right) / 2)) $((Y + top / 2)) click 1
  for _ in $(seq 50); do popup=$(popup_window); [ -n "$popup" ] && break; sleep 0.1; done
  [ -n "$popup" ] || continue
  sleep 0.3
  xwd -id "$popup" -silent >popup.xwd
  convert xwd:popup.xwd popup.png
  popup_rows=$(text_spans popup.png rows)
  [ "$(wc -l <<<"$popup_rows")" -eq $((palettes + 4)) ] && break
  xdotool key Escape
  for _ in $(seq 50); do [ -z "$(popup_window)" ] && break; sleep 0.1; done
  popup=
done < <(text_spans bar.png columns)
[ -n "$popup" ] || fail "no menu of the menu bar lists the $palettes built-in palettes"
eval "$(xdotool getwindowgeometry --shell "$popup" | sed 's/^/POPUP_/')"
read -r first last <<<"$(sed -n "$((gameboy_row + 1))p" <<<"$popup_rows")"
xdotool mousemove --sync $((POPUP_X + 40)) $((POPUP_Y + (first + last) / 2)) click 1
for _ in $(seq 50); do
  xdotool search --onlyvisible --class tramelle 2>/dev/null | grep -x "$popup" >/dev/null || break
  sleep 0.1
done
xdotool search --onlyvisible --class tramelle 2>/dev/null | grep -x "$popup" >/dev/null &&
  fail "the Palette menu stayed open after a click on gameboy"
xdotool key --clearmodifiers ctrl+shift+c
sleep 0.3
line=$(xclip -o -selection clipboard)
line=${line% --save *}
case "$line" in
  "tramelle-cli "*"--palette gameboy "*"--press supercell") ;;
  *) fail "unexpected command on the clipboard after choosing gameboy: $line" ;;
esac
sh -c "'$cli'${line#tramelle-cli} --save gameboy.ppm" || fail "the copied command failed: $line"
convert gameboy.ppm -crop 100x75+0+0 +repage -scale 200% -depth 8 rgb:zoomed.rgb
matched=no
for _ in $(seq 50); do
  xwd -root -silent >screen.xwd
  convert xwd:screen.xwd -crop "200x150+$((X + 10))+$((Y + 10 + top))" +repage -depth 8 rgb:canvas.rgb
  if cmp -s canvas.rgb zoomed.rgb; then matched=yes; break; fi
  sleep 0.2
done
if [ "$matched" != yes ]; then
  convert xwd:screen.xwd palette.png || true
  fail "the canvas after choosing gameboy differs from the copied command's; see $work/palette.png"
fi
echo "window_e2e: the Palette menu's gameboy entry, clicked, renders what --palette gameboy does"

# Image > Resize... by the keyboard: the menu's and the item's mnemonics,
# the two sides typed into the dialog, Return for OK. The canvas then shows
# the method again on the resized picture, as the copied command makes it.
xdotool key --clearmodifiers alt+i
sleep 0.3
xdotool key r
dialog=
for _ in $(seq 50); do
  dialog=$(xdotool search --onlyvisible --name '^Resize$' 2>/dev/null | head -n 1) || true
  [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || fail "Image > Resize... opened no dialog"
# Without a window manager a new window takes the keyboard only when given
# it, and with the pointer over it.
eval "$(xdotool getwindowgeometry --shell "$dialog" | sed 's/^/DIALOG_/')"
xdotool mousemove --sync $((DIALOG_X + DIALOG_WIDTH / 2)) $((DIALOG_Y + DIALOG_HEIGHT / 2))
xdotool windowfocus --sync "$dialog"
sleep 1
xdotool type --delay 50 150
xdotool key Tab
xdotool type --delay 50 100
xdotool key Return
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^Resize$' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+shift+c
sleep 0.3
line=$(xclip -o -selection clipboard)
line=${line% --save *}
case "$line" in
  "tramelle-cli "*"--picture $work/photo.ppm --resize 150x100 --palette gameboy "*"--press supercell") ;;
  *) fail "unexpected command on the clipboard after Resize: $line" ;;
esac
sh -c "'$cli'${line#tramelle-cli} --save resized.ppm" || fail "the copied command failed: $line"
convert resized.ppm -crop 100x75+0+0 +repage -scale 200% -depth 8 rgb:zoomed.rgb
matched=no
for _ in $(seq 50); do
  xwd -root -silent >screen.xwd
  convert xwd:screen.xwd -crop "200x150+$((X + 10))+$((Y + 10 + top))" +repage -depth 8 rgb:canvas.rgb
  if cmp -s canvas.rgb zoomed.rgb; then matched=yes; break; fi
  sleep 0.2
done
if [ "$matched" != yes ]; then
  convert xwd:screen.xwd resized.png || true
  fail "the resized canvas differs from the replayed command's rendering; see $work/resized.png"
fi
echo "window_e2e: Image > Resize... resized the picture as the command line does"

# The lens's cursor is outlined in orange (255, 170, 0), a colour no pixel of
# a two-level or a Game Boy canvas has; prints the outline's top-left screen
# corner.
cursor_corner() {
  xwd -root -silent >screen.xwd
  convert xwd:screen.xwd -crop "400x400+$((X + 10))+$((Y + 10 + top))" +repage -depth 8 txt:- |
    awk -F'[,: ]+' '/#FFAA00/ { if (n == 0 || $1 < x) x = $1; if (n == 0 || $2 < y) y = $2; n++ }
                    END { if (n) print x, y }'
}
xdotool key --clearmodifiers ctrl+l
corner=
for _ in $(seq 50); do corner=$(cursor_corner); [ -n "$corner" ] && break; sleep 0.2; done
[ -n "$corner" ] || fail "no lens cursor on the canvas after Ctrl+L"
read -r x0 y0 <<<"$corner"
# At 16x: Right moves the cursor one pixel, Shift+Down one tile of the
# supercell screen (5 rows).
xdotool key --clearmodifiers Right
sleep 0.3
xdotool key shift+Down
want="$((x0 + 16)) $((y0 + 80))"
for _ in $(seq 50); do corner=$(cursor_corner); [ "$corner" = "$want" ] && break; sleep 0.2; done
[ "$corner" = "$want" ] ||
  { convert xwd:screen.xwd lens.png || true; fail "lens cursor at $corner, expected $want; see $work/lens.png"; }
echo "window_e2e: the lens cursor follows the arrow keys"

"$close_window" "$window"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "studio exit code $status after closing, expected 0"
echo "window_e2e: studio opened the picture, zoomed, and its copied command replays the canvas"
