#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a user gets: the
# tree, both programs run from there, the validators of the desktop entry and
# the metainfo, the manual pages (rendered without warnings and naming every
# step of tramelle-cli --help) and the bash completion.
# Usage: install_test.sh BUILD_DIR VERSION APP_ID WITH_WINDOW(0|1)
# Exits 77 (skipped) when a validator is not installed.
set -euo pipefail
build=$1 version=$2 app_id=$3 with_window=$4

for tool in desktop-file-validate appstreamcli man gzip; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/install-deps test installs it)"
    exit 77
  fi
done

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

prefix=$(mktemp -d "${TMPDIR:-/tmp}/tramelle-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >"$prefix/install.log"
cli=$prefix/bin/tramelle-cli
share=$prefix/share

# ---- the tree ----
expected=(bin/tramelle-cli share/man/man1/tramelle-cli.1.gz
  share/bash-completion/completions/tramelle-cli
  share/doc/tramelle/copyright share/doc/tramelle/changelog.gz)
sizes=(16 22 24 32 48 64 128 256 512)
if [ "$with_window" = 1 ]; then
  expected+=(bin/tramelle share/man/man1/tramelle.1.gz
    "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$app_id.svg")
  for size in "${sizes[@]}"; do expected+=("share/icons/hicolor/${size}x$size/apps/$app_id.png"); done
fi
for file in "${expected[@]}"; do
  [ -s "$prefix/$file" ] || fail "$file is not installed"
done

# ---- the programs, from the prefix, without a display ----
run_bare() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$@"; }
[ "$(run_bare "$cli" --version)" = "tramelle-cli $version" ] ||
  fail "tramelle-cli --version does not print 'tramelle-cli $version'"
if [ "$with_window" = 1 ]; then
  [ "$(run_bare "$prefix/bin/tramelle" --version)" = "tramelle $version" ] ||
    fail "tramelle --version does not print 'tramelle $version'"
fi
"$cli" --levels 4,4,4 --size 8 --press ordered --save "$prefix/out.ppm" ||
  fail "tramelle-cli could not render and save"
[ "$(head -c 15 "$prefix/out.ppm" 2>/dev/null | tr '\n' ' ')" = "P6 400 400 255 " ] ||
  fail "the saved picture is not a 400x400 PPM"
"$cli" --size 4 --press ordered --press index-view | grep -q '[0-9]' ||
  fail "the matrix view printed no matrix"

# ---- tramelle-cli's steps, as its --help names them ----
help=$("$cli" --help)
steps=$(grep '^  --' <<<"$help" | grep -o -- '--[a-z-]*' | sort -u)
methods=$(sed -n 's/^ *[0-9]\{4\} \+\([a-z0-9-]\+\).*/\1/p' <<<"$help" | sort)
[ "$(wc -l <<<"$steps")" -gt 10 ] && [ "$(wc -l <<<"$methods")" -gt 10 ] ||
  fail "could not read the steps and methods from tramelle-cli --help"

# ---- manual pages ----
render() { LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$1" 2>"$prefix/man.err"; }
pages=(tramelle-cli)
[ "$with_window" = 1 ] && pages+=(tramelle)
for page in "${pages[@]}"; do
  text=$(render "$share/man/man1/$page.1.gz") || fail "man cannot render $page(1)"
  [ -s "$prefix/man.err" ] && fail "man warns about $page(1): $(cat "$prefix/man.err")"
  grep -q "Tramelle $version" <<<"$text" || fail "$page(1) does not carry version $version"
  grep -q '^EXIT STATUS' <<<"$text" || fail "$page(1) has no EXIT STATUS"
  grep -q '^EXAMPLES' <<<"$text" || fail "$page(1) has no EXAMPLES"
done
cli_page=$(render "$share/man/man1/tramelle-cli.1.gz" | sed 's/‐//g')
for word in $steps $methods; do
  grep -q -- "$word" <<<"$cli_page" || fail "tramelle-cli(1) does not describe $word"
done

# ---- bash completion ----
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tramelle_cli
           printf "%s\n" "${COMPREPLY[@]}"' _ "$share/bash-completion/completions/tramelle-cli" "$@" |
    sort
}
[ "$(complete_words "$cli" "")" = "$steps" ] || fail "completion does not offer every step"
[ "$(complete_words "$cli" --press "")" = "$methods" ] ||
  fail "completion does not offer every method after --press"
[ "$(complete_words "$cli" --press super | tr '\n' ' ')" = "supercell supercell-view " ] ||
  fail "completion does not narrow the methods by what is typed"
[ "$(complete_words "$cli" --weights "" | tr '\n' ' ')" = "equal green " ] ||
  fail "completion does not offer the weights"
[ "$(complete_words "$cli" --light "" | tr '\n' ' ')" = "linear srgb " ] ||
  fail "completion does not offer the lights"
mkdir -p "$prefix/files/folder"
touch "$prefix/files/"{a.png,b.JPEG,c.txt,d.ppm}
[ "$(cd "$prefix/files" && complete_words "$cli" --picture "" | tr '\n' ' ')" = "a.png b.JPEG d.ppm folder " ] ||
  fail "completion after --picture does not offer just pictures and folders"
[ -z "$(complete_words "$cli" --size "")" ] || fail "completion offers words for a box text"

# ---- changelog ----
[ "$(gzip -dc "$share/doc/tramelle/changelog.gz" | head -1)" = \
  "tramelle ($version) unstable; urgency=medium" ] ||
  fail "the changelog's first entry is not version $version"

# ---- desktop entry, metainfo, icon ----
if [ "$with_window" = 1 ]; then
  desktop=$share/applications/$app_id.desktop
  metainfo=$share/metainfo/$app_id.metainfo.xml
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
  grep -qx 'Exec=tramelle %f' "$desktop" || fail "the desktop entry does not start tramelle %f"
  grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry names another icon"
  appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli rejects the metainfo"
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch the desktop entry"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"
  for size in "${sizes[@]}"; do
    png=$share/icons/hicolor/${size}x$size/apps/$app_id.png
    # The width and the height, big-endian, at bytes 16..23 of a PNG.
    header=$(od -An -tx1 -j 12 -N 12 "$png" 2>/dev/null | tr -d ' \n')
    printf -v want '49484452%08x%08x' "$size" "$size"
    [ "$header" = "$want" ] || fail "icon $png is not $size x $size"
  done
  grep -q '<svg' "$share/icons/hicolor/scalable/apps/$app_id.svg" || fail "the SVG icon is no SVG"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the installed tree is complete and valid"
