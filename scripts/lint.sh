#!/usr/bin/env bash
# The style and static checks: every relative link of the Markdown pages and
# manual pages resolves (scripts/links.py), then clang-format (the committed
# .clang-format), clang-tidy (the committed .clang-tidy) and cppcheck, both
# over the dev build's compile commands. Any finding fails, with its message
# shown.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 scripts/links.py
[ -f build/dev/compile_commands.json ] || cmake --preset dev >/dev/null
clang-format --dry-run -Werror $(git ls-files '*.cc' '*.h')
# The programs' own sources, the frame's and each program's folder; the
# tests are left to the compiler's warnings.
folders="frame|$(sh scripts/programs.sh | paste -sd '|')"
export LINEWRIGHT_OWN="/($folders)/([a-z_]+/)?[a-z_]+(?<!_test)\.cc\$"
run-clang-tidy -p build/dev -quiet "$LINEWRIGHT_OWN" \
  >build/dev/clang-tidy.log 2>&1 || {
  sed 's/\x1b\[[0-9;]*m//g' build/dev/clang-tidy.log | grep -v 'warnings generated\.$\|^clang-tidy' | tail -n 60
  echo "lint: clang-tidy found the above"
  exit 1
}
# cppcheck over the same sources' compile commands.
python3 - <<'PY'
import json, os, re
commands = json.load(open("build/dev/compile_commands.json"))
own = re.compile(os.environ["LINEWRIGHT_OWN"])
json.dump([c for c in commands if own.search(c["file"])],
          open("build/dev/lint_commands.json", "w"))
PY
cppcheck --quiet --error-exitcode=1 --enable=warning,performance,portability --std=c++20 \
  --inline-suppr --project=build/dev/lint_commands.json
echo "lint: clean"
