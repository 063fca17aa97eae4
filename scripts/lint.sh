#!/usr/bin/env bash
# The style and static checks: clang-format (the committed .clang-format),
# clang-tidy (the committed .clang-tidy, on the programs' sources) and
# cppcheck. Needs a configured dev build for the compile commands.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/dev/compile_commands.json ] || cmake --preset dev >/dev/null
sources=$(git ls-files '*.cc' '*.h')
clang-format --dry-run -Werror $sources
programs=$(git ls-files 'frame/*.cc' 'tarvin/*.cc' 'mosket/*.cc' 'prunel/*.cc' 'wendar/*.cc' |
  grep -v _test)
# shellcheck disable=SC2086
echo $programs | xargs -n 1 -P "$(nproc)" clang-tidy -p build/dev --quiet 2>/dev/null
cppcheck --quiet --error-exitcode=1 --enable=warning,performance,portability --std=c++20 \
  --inline-suppr -I frame -I tarvin $programs
echo "lint: clean"
