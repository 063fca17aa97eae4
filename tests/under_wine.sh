#!/bin/sh
# Runs one of the Windows build's test programs under Wine:
#   under_wine.sh LOG WINE PROGRAM [ARGUMENT...]
#
# Now and then Wine, started beside other Wine programs, fails before the
# program it starts has printed a byte. A test program prints, and flushes,
# a line before its first test runs and another as each test starts, so a
# failed run that printed nothing at all never ran a test of ours: it is
# started once more, and the restart is added to LOG (CI prints that file),
# so that a restart is never silent. Any other failure stands.
set -u
log=$1
wine=$2
shift 2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT

"$wine" "$@" >"$dir/out" 2>"$dir/err"
status=$?
if [ "$status" -ne 0 ] && [ ! -s "$dir/out" ] && [ ! -s "$dir/err" ]; then
  note="under_wine.sh: Wine exited with status $status before $* printed anything; started again"
  printf '%s\n' "$note" >>"$log"
  printf '%s\n' "$note" >&2
  "$wine" "$@" >"$dir/out" 2>"$dir/err"
  status=$?
fi
cat "$dir/out"
cat "$dir/err" >&2
exit "$status"
