#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a bounded time, starting from the
# seed corpus (copied, so the tree is left as it is). Any crash, sanitizer
# report or difference from a model fails the run. Says what is missing
# (clang, its libFuzzer runtime) before it configures anything.
#
#   bash fuzz/run.sh [SECONDS_EACH] [TARGET ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
# By default every program's target (scripts/programs.sh) and the command line's.
[ "${#targets[@]}" -gt 0 ] || targets=($(sh scripts/programs.sh) command)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the fuzz preset needs, said before anything is configured.
missing=()
for tool in cmake ninja clang++; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ "${#missing[@]}" -eq 0 ]; then
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$work/probe.cc"
  clang++ -fsanitize=address,undefined,fuzzer "$work/probe.cc" -o "$work/probe" 2>/dev/null ||
    missing+=("clang's libFuzzer and sanitizer runtimes")
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "fuzz/run.sh: missing: ${missing[*]}" >&2
  echo "  on Debian: apt-get install -y clang libclang-rt-dev cmake ninja-build" >&2
  exit 1
fi

# A configure that failed leaves a cache that the next one would trip on:
# such a folder (no build.ninja) is started afresh, and so is one whose
# configure fails now.
[ -f build/fuzz/build.ninja ] || rm -rf build/fuzz
if ! cmake --workflow --preset fuzz >"$work/build.log" 2>&1; then
  tail -n 30 "$work/build.log" >&2
  rm -rf build/fuzz
  echo "fuzz/run.sh: the fuzz preset did not build (shown above); build/fuzz removed" >&2
  exit 1
fi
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
