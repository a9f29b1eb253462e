#!/usr/bin/env bash
# Fails when a file of a layer includes a header of a layer it does not build
# on, or another layer's internal/ headers. The build refuses the first kind
# already; this names every one at once.
set -euo pipefail
src=${1:?usage: check_layers.sh SRC_DIR}

# What each layer may include besides itself.
declare -A allowed=(
  [base]=""
  [surface]="base"
  [matrix]="base surface"
  [dither]="base surface matrix"
  [inspect]="base surface matrix"
  [picture]="base surface"
  [app]="base surface matrix dither inspect picture"
  [cli]="base surface matrix dither inspect picture app"
  [web]="base surface matrix dither inspect app"
)

status=0
for layer in "${!allowed[@]}"; do
  [ -d "$src/$layer" ] || continue
  while IFS= read -r line; do
    file=${line%%:*}
    included=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$line")
    [ "$included" = "$layer" ] && continue
    case " ${allowed[$layer]} " in
      *" $included "*) ;;
      *) echo "$file: layer $layer includes $included/ (it builds on: ${allowed[$layer]:-nothing})"; status=1 ;;
    esac
  done < <(grep -rnE '^#include "[a-z_]+/' "$src/$layer" --include='*.h' --include='*.cpp' |
           grep -v "^$src/app/qt/" || true)
done

# A layer's internal/ headers are for that layer alone.
while IFS= read -r line; do
  file=${line%%:*}
  owner=$(sed -E "s|^$src/([a-z_]+)/.*|\1|" <<<"$file")
  included=$(sed -E 's/.*#include "([a-z_]+)\/internal\/.*/\1/' <<<"$line")
  [ "$included" = "$owner" ] && continue
  echo "$file: includes $included/internal/, which only layer $included may use"
  status=1
done < <(grep -rnE '^#include "[a-z_]+/internal/' "$src" --include='*.h' --include='*.cpp' || true)
exit $status
