#!/bin/sh
# The frame's folders are its layers, each using only those below it:
#   io, text < pipeline < run
# io and text are side by side: neither includes the other.
# Fails, naming the line, on an include of a folder the includer may not use.
# A program's folder may include any of them.
#
#   sh scripts/layers.sh [SOURCE_DIR]
cd "${1:-$(dirname "$0")/..}" || exit 2
# below LAYER: the layers LAYER may include, itself among them.
below() {
  case $1 in
  io) echo io ;;
  text) echo text ;;
  pipeline) echo io text pipeline ;;
  run) echo io text pipeline run ;;
  esac
}
status=0
for file in frame/*/*.h frame/*/*.cc; do
  mine=$(basename "$(dirname "$file")")
  allowed=" $(below "$mine") "
  for used in $(sed -n 's|^#include "frame/\([a-z]*\)/.*|\1|p' "$file" | sort -u); do
    case $allowed in
    *" $used "*) ;;
    *)
      grep -n "^#include \"frame/$used/" "$file" | sed "s|^|$file:|; s|\$|: frame/$mine may not use frame/$used|"
      status=1
      ;;
    esac
  done
done
[ "$status" -eq 0 ] && echo "layers: every include goes down, and io and text stay apart"
exit "$status"
