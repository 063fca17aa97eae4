#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a bounded time, starting from the
# seed corpus (copied, so the tree is left as it is). Any crash, sanitizer
# report or difference from a model fails the run.
#
#   bash fuzz/run.sh [SECONDS_EACH] [TARGET ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
# By default every program's target (scripts/programs.sh) and the command line's.
[ "${#targets[@]}" -gt 0 ] || targets=($(sh scripts/programs.sh) command)

cmake --workflow --preset fuzz >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  cp fuzz/corpus/"$target"/* "$work/$target"/
  echo "fuzzing $target for $seconds s"
  if ! (cd "$work" && "$OLDPWD/build/fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" \
      -timeout=10 -print_final_stats=1 "$work/$target" >"$work/$target.log" 2>&1); then
    tail -n 60 "$work/$target.log"
    echo "fuzz target $target: FINDING (the input that failed is shown above)"
    exit 1
  fi
  grep -E '^Done|stat::number_of_executed_units' "$work/$target.log" | head -1
done
echo "fuzzing: no finding"
