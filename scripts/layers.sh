#!/bin/sh
# The frame's folders are its layers, each using only those below it:
#   io, text < pipeline < run
# Fails, naming the line, on an include of a folder above the includer's.
# A program's folder may include any of them.
#
#   sh scripts/layers.sh [SOURCE_DIR]
cd "${1:-$(dirname "$0")/..}" || exit 2
rank() {
  case $1 in
  io | text) echo 0 ;;
  pipeline) echo 1 ;;
  run) echo 2 ;;
  *) echo 9 ;;
  esac
}
status=0
for file in frame/*/*.h frame/*/*.cc; do
  mine=$(rank "$(basename "$(dirname "$file")")")
  for used in $(sed -n 's|^#include "frame/\([a-z]*\)/.*|\1|p' "$file" | sort -u); do
    if [ "$(rank "$used")" -gt "$mine" ]; then
      grep -n "^#include \"frame/$used/" "$file" | sed "s|^|$file:|; s|\$|: a layer above|"
      status=1
    fi
  done
done
[ "$status" -eq 0 ] && echo "layers: every include goes down"
exit "$status"
