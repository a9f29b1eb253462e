#!/usr/bin/env bash
# Fails when a file of a layer includes a header of a layer it does not build
# on or another layer's internal/ headers, or when a layer's build target is
# not declared as a layer or names a layer it may not build on. The build
# refuses the wrong includes of layers already; this names every one at once,
# and keeps the declarations to the order below.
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

  # The declaration: tramelle_layer(LAYER ... DEPENDS lower... ...), which
  # gives the layer's files the headers of the layers it names, and no more.
  declaration=$(tr '\n' ' ' <"$src/$layer/CMakeLists.txt" |
                grep -oE "tramelle_layer\( *$layer [^)]*\)" || true)
  if [ -z "$declaration" ]; then
    echo "$src/$layer/CMakeLists.txt: layer $layer is not declared with tramelle_layer($layer ...)"
    status=1
  else
    depends=$(sed -E 's/.*DEPENDS(( +[a-z_]+)*).*/\1/; t; s/.*//' <<<"${declaration%)}")
    for lower in $depends; do
      case $lower in SOURCES | LIBRARIES) break ;; esac
      case " ${allowed[$layer]} " in
        *" $lower "*) ;;
        *) echo "$src/$layer/CMakeLists.txt: layer $layer depends on $lower (it builds on: ${allowed[$layer]:-nothing})"; status=1 ;;
      esac
    done
  fi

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
