#!/bin/sh
# The suite's programs, one name a line, from the one list of them: the
# line `set(LINEWRIGHT_PROGRAMS ...)` of CMakeLists.txt, which the build
# reads too. The scripts take the programs from here.
#
#   sh scripts/programs.sh
names=$(sed -n 's/^set(LINEWRIGHT_PROGRAMS \([a-z0-9_ ]*\))$/\1/p' "$(dirname "$0")/../CMakeLists.txt")
if [ -z "$names" ]; then
  echo "programs.sh: no line set(LINEWRIGHT_PROGRAMS name ...) in CMakeLists.txt" >&2
  exit 1
fi
printf '%s\n' $names
